#pragma once
// The read journal of the open race, <race>.journal in the race folder. Every block that a
// device row takes from its device is appended before it is processed, so a read that was
// taken survives the program's crash. A save that wrote every changed event starts a fresh
// journal that holds only what the device rows have not finished (a line still arriving), so
// the journal always holds the reads that are not in the result files yet. A clean close
// removes it; a journal found when the race opens was left by an unclean end, and its reads
// are put back (journal_recovery.h).
//
// Each record is handed to the kernel with one write: it survives the end of the program,
// whatever kills it. It is not forced to the disk; after a power failure the reads since the
// last save (whose files are forced to the disk) may be gone.
//
// The file: the line "Quoravel read journal 1", then the records, each 'R', the payload's
// length (32-bit little-endian), the payload and its FNV-1a checksum (32-bit little-endian).
// The payload is the device rows' business (timing/journal_block.h). A record cut short or
// failing its checksum ends the journal: the write that a crash cut off.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kJournalExtension = "journal";
// The longest payload a record may have.
inline constexpr size_t kLongestJournalRecord = 1 << 20;

class ReadJournal {
public:
    ReadJournal() = default;
    ~ReadJournal();
    ReadJournal(const ReadJournal&) = delete;
    ReadJournal& operator=(const ReadJournal&) = delete;

    // Starts the journal at path afresh, holding `kept` first (records put back but not saved).
    // False (logged) when it cannot be written; reads are then not journalled until a save
    // starts it again.
    [[nodiscard]] bool start(const std::string& path, const std::vector<std::string>& kept = {});
    // Appends one record; false when no journal is open or the write failed (logged once).
    bool append(std::string_view payload);
    // Runs save, which writes the results; when it returns true (every changed event was
    // written) and nothing was appended meanwhile, the journal starts afresh with the records
    // that carry gives. Returns what save returned.
    bool saveThenStartFresh(const std::function<bool()>& save);
    // The race closes: with saved (every changed event written) the file is removed, else it
    // stays for the next opening to put back.
    void end(bool saved);

    bool isOpen() const;
    std::string path() const;
    // Records appended since the journal started.
    long appended() const;

    // What the device rows have taken but not finished, as records; a fresh journal starts
    // with them. Set at start-up; empty carries nothing.
    std::function<std::vector<std::string>()> carry;

private:
    // oldSaved: what the file held is in the result files (removed when no fresh file can
    // be written).
    bool startLocked(const std::string& path, const std::vector<std::string>& records, bool oldSaved);
    void closeLocked();

    mutable std::mutex mutex_;
    std::string path_;
    int fd_ = -1;
    long appended_ = 0;
    bool failureLogged_ = false;
};

// The journal of the open race.
ReadJournal& readJournal();

// The journal file of the open race: <race folder><race>.journal.
std::string readJournalPath();

// The records of a journal's bytes, up to the first that is cut short or damaged; none when
// the header is not a journal's.
std::vector<std::string> parseJournal(std::string_view bytes);
// The records of the journal file; none when there is no file.
std::vector<std::string> readJournalRecords(const std::string& path);
// One record as the file holds it.
std::string journalRecord(std::string_view payload);
