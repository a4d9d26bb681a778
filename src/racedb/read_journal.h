#pragma once
// The read journal of the open race, <race>.journal in the race folder. Every block that a
// device row takes from its device is appended before it is processed, so a read that was
// taken survives the program's crash. What each block's reads became follows it (the reads as
// stored in their events, timing/stored_reads.h), with the reads workstations sent and every
// other change of an event's places, as it was made (places_edit_journal.h).
//
// The journal and the result files are one record of each event's places: every write of
// result files notes in the journal, in the same step and forced to the disk, which reads the
// files hold. A save of the whole race notes its renames before it makes them (result_files.h),
// then starts a fresh journal that holds only what the device rows have taken and not stored
// (a line still arriving, a read that waits for the user's answer or that the user chose to
// ignore): the journal always holds the reads that are not in the result files yet, or the
// save that puts them there. A save that finds nothing new since the journal started leaves
// it as it is. A save of one event, or of one list of it, notes the event, the lists it wrote
// and where the journal stood when it took them (an 'E' record, with its renames): the files
// of that list hold every read of the event before that point, and none after it. A clean
// close removes the journal, unless reads still wait: it then keeps just those.
//
// A journal found when the race opens was left by an unclean end, or holds reads that waited:
// its noted saves are finished and the reads and changes after them are put back
// (journal_recovery.h), each event's only from the point its files were last written; the
// journal goes on as it was found (goOn) until the opening's own save holds them. A reload of one event's
// result files stores again the event's reads since its files were written (results_reload.h):
// the journal keeps, for the file it is open on, where each event's lists were last written
// and where each of the event's reads is, so a reload reads only the journal after that point.
//
// Each record is handed to the kernel with one write: it survives the end of the program,
// whatever kills it. A block is not forced to the disk (after a power failure the reads since
// the last save may be gone); a noted save is, before any of its files is renamed. A fresh
// journal that keeps no record reaches the disk with the first save it notes (before that the
// journal it replaced holds nothing the result files lack).
//
// A save that cannot write the result files (a full disk) notes the results instead ('W', a
// snapshot): the journal then holds what was entered, and the next opening takes the results
// from the last snapshot after the last noted save, then puts back the blocks after it. The
// journal keeps room on the disk ahead of its end (kJournalReserve), so that blocks and
// snapshots are still written once the disk is full.
//
// The file: the line "Quoravel read journal 1", then the records, each its kind ('R' a block,
// 'S' a save's renames, 'E' a save of one event or one list, 'X' the save noted last could not
// make them all, 'W' a snapshot of the results, 'K' what outlives the saves: it starts each
// fresh journal and follows each noted save), the payload's length (32-bit little-endian), the
// payload and its FNV-1a checksum (32-bit little-endian). A block's payload is the device
// rows' business (timing/journal_block.h), a save's, an event's save's and a snapshot's the
// result files' (result_files.h). A record cut short or failing its checksum ends the journal:
// the write that a crash cut off.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kJournalExtension = "journal";
inline constexpr char kJournalBlock = 'R';
inline constexpr char kJournalSave = 'S';
inline constexpr char kJournalEventSave = 'E';
inline constexpr char kJournalSaveFailed = 'X';
inline constexpr char kJournalSnapshot = 'W';
inline constexpr char kJournalLasting = 'K';
// The room the journal keeps on the disk ahead of its end.
inline constexpr long kJournalReserve = 4L * 1024 * 1024;
// The longest payload a record may have.
inline constexpr size_t kLongestJournalRecord = 1 << 20;

// Where the open journal stands: which start of it (each fresh start is another) and how many
// bytes it holds. No journal open: start -1.
struct JournalPosition {
    long start = -1;
    long length = 0;
};

// The lists of an event that a write of its result files holds.
inline constexpr unsigned kWrittenFinishOrder = 1;
inline constexpr unsigned kWrittenTimes = 2;
inline constexpr unsigned kWrittenBoth = 3;

// A read noted in the race's journal with the event it went to (a workstation's read as sent,
// what a block's read became as stored).
struct JournalRead {
    std::string event;
    std::string payload;
};

// What a reload of an event's result files takes from the journal: the event's reads after
// the point the older of its two files was written, oldest first, each with where it is in
// the journal; and where each list's file was last written (a read before one of them is in
// that list's file).
struct ReadsSinceWritten {
    std::vector<std::string> records;
    std::vector<long> at;
    long finishOrder = 0;
    long times = 0;
    bool journalled = false;  // a race's journal is open: it knows the reads since
};

class ReadJournal {
public:
    ReadJournal() = default;
    ~ReadJournal();
    ReadJournal(const ReadJournal&) = delete;
    ReadJournal& operator=(const ReadJournal&) = delete;

    // Starts the journal at path afresh: `keptLasting` (what outlives the saves, put back),
    // a snapshot when one is given, then `kept` (records put back but not saved). False
    // (logged) when it cannot be written; reads are then not journalled until a save starts it
    // again (a journal that held a snapshot or records is left as it was).
    [[nodiscard]] bool start(const std::string& path, const std::vector<std::string>& kept = {},
                             const std::vector<std::string>& keptLasting = {}, const std::string& snapshot = {});
    // Goes on with the journal an opening found at path, whose whole records end at `end` (a
    // record a crash cut off is cut away): what it notes (the saves, their write points, the
    // reads and changes after them) stays until a save holds it, so an opening cut short is
    // made again the same way. `keptUnsaved`: it holds reads or changes an opening put back,
    // which no reload may take until a save of the whole race holds them. False (logged) when
    // it cannot be written.
    [[nodiscard]] bool goOn(const std::string& path, long end, bool keptUnsaved);
    // Appends one block; false when no journal is open or the write failed (logged once).
    bool append(std::string_view payload);
    // Appends what a block's reads became (reads stored in events), in one write: to a race's
    // journal only, never a workstation's; false as append.
    bool appendToRace(const std::vector<JournalRead>& reads);
    // Appends a read a workstation sent (a block of its own) to a race's journal; false as
    // append.
    bool appendRead(const JournalRead& read);
    // Appends a change of an event's places that is not a read (places_edit_journal.h) to a
    // race's journal; false as append.
    bool appendChange(std::string_view payload);
    // Notes a save's renames and forces them to the disk; false when no journal is open or
    // they could not be written (the save then goes on without the note).
    [[nodiscard]] bool noteSave(std::string_view renames);
    // Notes a save of one event's files, or one list of them (the payload is the result
    // files', result_files.h), and forces it to the disk. False when no journal is open, it
    // could not be written, or the journal started afresh since `at`, where it stood when the
    // save took the event's lists.
    [[nodiscard]] bool noteEventSave(std::string_view payload, JournalPosition at);
    // The save noted last (of the race or of one event) could not make all its renames: it
    // holds the reads before it no more.
    void noteSaveFailed();
    // Notes the results a save could not write (result_files.h), then, withCarry, the records
    // that carry gives (call that only where the device rows run), and forces them to the
    // disk. A snapshot the same as the last one noted, with nothing appended since, is not
    // noted again. False when no journal is open or it could not be written.
    bool noteSnapshot(std::string_view snapshot, bool withCarry);
    // Runs save, which writes the results; when it returns true (every changed event was
    // written), something came since the journal started (a block, a noted save, a change of
    // what carry gives) and nothing came meanwhile, the journal starts afresh with the records
    // that carry gives. Returns what save returned.
    bool saveThenStartFresh(const std::function<bool()>& save);
    // What carry gives has changed (a read began or ended waiting); any thread.
    void noteCarryChanged();
    // A read appended on another thread than the one that saves (a workstation's read on the
    // server) must be in the files of a save or after its note, never between: such a store
    // waits, without holding its event, while a save of the whole race runs (false when none
    // ended within the time), and checks saving() again under its event's lock, since a save
    // begins before it takes any event's results.
    [[nodiscard]] bool waitWhileSaving(std::chrono::milliseconds limit);
    bool saving() const { return saving_; }
    // The race closes with these reads still not stored (they wait for an answer): the end
    // keeps them. False when no journal is open (the caller then tells what is lost).
    [[nodiscard]] bool keepAtEnd(const std::vector<std::string>& records);
    // The race closes: with saved (every changed event written) the file is removed, or holds
    // just the records kept at the end and what outlives the saves when there are any; else it
    // stays as it is for the next opening to put back.
    void end(bool saved);

    // A workstation's journal, which holds what its server has not stored yet (its work
    // folder, client/core/workstation_reads.h). It keeps every record in memory too, and the
    // file follows: a record the disk refuses (a full disk) waits in memory, with the records
    // after it, and the file is brought up to date as soon as the disk takes it again (tried
    // at most once a second). Ended (the race closes), what the file lacks stays in memory
    // for the journal's next resume; only the program's end loses it.
    // Goes on with the journal at path and the records it holds (a record a crash cut off is
    // dropped), or starts it when there is none. Open either way; false when the disk does not
    // hold it.
    bool resume(const std::string& path);
    // Appends a record that a workstation keeps (its reads on their way, their answers): not
    // counted as a change since the journal started.
    void keep(std::string_view payload);
    // Appends a record that stands for every block before it (a poll's end): the journal
    // counts as unchanged from here.
    void mark(std::string_view payload);
    // Starts the open journal afresh with these records, without forcing them to the disk;
    // when the fresh file cannot be written the journal goes on as it was (false).
    bool restartWith(const std::vector<std::string>& records);
    // Something was appended, or what carry gives changed, since the journal started.
    bool changedSinceStart() const;
    // The records of the open journal (a workstation's) from the index on, the records kept
    // in all, and the bytes a file of them takes.
    std::vector<std::string> records(size_t from) const;
    size_t recordCount() const;
    long recordBytes() const;
    // Whether the disk holds every record of the open journal; tryKeepingOnDisk brings the
    // file up to date when the disk takes it (at most one try a second).
    bool keptOnDisk() const;
    bool tryKeepingOnDisk();

    bool isOpen() const;
    std::string path() const;
    // Blocks appended since the journal started.
    long appended() const;

    // ---- A reload of one event's result files (results_reload.h) ----
    // Where the journal stands now (a race's journal; a workstation's stands nowhere).
    JournalPosition position() const;
    // The event's files of `lists` (kWritten...) hold every read of the event noted before `at`
    // (the event by name, without case; a position of an earlier start says nothing): its
    // noted save was made.
    void eventWritten(const std::string& event, unsigned lists, JournalPosition at);
    // The event's reads up to `end` after the point its older file was written, and where each
    // of its files was (ReadsSinceWritten), read from the journal after that point only. None
    // without a journal; nullopt when the journal started afresh since `end`, or still holds
    // the reads an opening put back (no save of the whole race has held them yet).
    std::optional<ReadsSinceWritten> readsSinceWritten(const std::string& event, JournalPosition end) const;

    // What the device rows have taken but not stored, as records; a fresh journal starts with
    // them. Set at start-up; empty carries nothing.
    std::function<std::vector<std::string>()> carry;
    // Records that outlive every save (the ids of the reads stored for workstations): a fresh
    // journal starts with them, and each noted save is followed by them. Set at start-up;
    // asked outside the journal's lock.
    std::function<std::vector<std::string>()> lasting;

private:
    // oldSaved: what the file held is in the result files (removed when no fresh file can
    // be written).
    bool startLocked(const std::string& path, const std::vector<std::string>& records,
                     const std::vector<std::string>& lastingRecords, bool oldSaved,
                     const std::string& snapshot = {});
    void closeLocked();
    // Writes the record, then keeps room ahead of the journal's end; false when it failed
    // (what a failed write left is cut off again).
    bool writeLocked(const std::string& record);
    // Writes the records of a race's journal, `count` blocks; false (logged once) when it failed.
    bool appendLocked(const std::string& records, long count);
    // Writes the reads' records in one write, each indexed under its event; false as
    // appendLocked.
    bool appendReadsLocked(const std::vector<JournalRead>& reads);
    // Writes a noted save (with what outlives the saves) and forces it to the disk; false
    // (logged) when it failed.
    bool noteLocked(const std::string& record, const char* what);
    void reserveLocked();
    // A workstation's journal: the record joins the records in memory, and the file follows.
    void keepLocked(std::string_view payload);
    // Brings the file up to the records in memory (right away: now; else not again within a
    // second of a failed try); true when it holds them all.
    bool catchUpLocked(bool now);
    bool keptOnDiskLocked() const;
    // Another file begins (a start, a resume, an end): no event's save is known in it.
    void newFileLocked();

    mutable std::mutex mutex_;
    std::string path_;
    int fd_ = -1;
    // The started journal is not on the disk yet: the first noted save forces it.
    bool forceDue_ = false;
    long appended_ = 0;
    long carryChanges_ = 0;   // since the journal started
    bool saveNoted_ = false;  // since the journal started
    std::vector<std::string> keptAtEnd_;
    bool failureLogged_ = false;
    // Where the file ends and up to where the disk holds room for it.
    long size_ = 0;
    long reservedTo_ = 0;
    // The snapshot noted last (its checksum), with the appends and carry changes then.
    uint32_t snapshotSum_ = 0;
    long snapshotAppended_ = -1;
    long snapshotCarryChanges_ = -1;
    std::atomic<bool> saving_{false};
    std::mutex savingMutex_;
    std::condition_variable saved_;
    // A workstation's journal (resume): every record in memory, the first `written_` of them
    // in the file, which is written whole again when rewriteDue_.
    struct Kept {
        std::vector<std::string> records;
        long bytes = 0;  // the size of a file of them
        size_t written = 0;
        bool rewriteDue = true;
    };
    bool mirrored_ = false;
    Kept kept_;
    bool lagging_ = false;  // a write failed and the file does not hold every record
    std::chrono::steady_clock::time_point lastTry_{};
    // Journals ended with records in memory, by path, for their next resume.
    std::vector<std::pair<std::string, Kept>> parked_;
    // The starts so far; where the last save of the whole race noted in this file took the
    // events (0: none), and the one before it, which a failed save's note brings back.
    long starts_ = 0;
    long savedAt_ = 0;
    long savedBefore_ = 0;
    char lastNote_ = 0;  // the kind of the save noted last
    bool keptUnsaved_ = false;  // started with records put back, not saved since
    // Of each event (by name in lower case), in this file: where its lists were last written
    // alone, and where each of its reads is.
    struct EventMarks {
        long finishOrder = 0;
        long times = 0;
        std::vector<long> reads;
    };
    std::map<std::string, EventMarks> events_;
};

// The journal of the open race, used inside the race database; the device rows and the
// start-up wiring reach it through the calls below.
ReadJournal& readJournal();
// Appends a device row's block to the open race's journal; false as ReadJournal::append.
bool journalReadBlock(std::string_view payload);
// Appends what a block's reads became to the open race's journal (ReadJournal::appendToRace).
bool journalStoredReads(const std::vector<JournalRead>& reads);
// Appends a read a workstation sent to the open race's journal (ReadJournal::appendRead).
bool journalSentRead(const JournalRead& read);
// The device rows' reads that wait for an answer have changed (ReadJournal::noteCarryChanged).
void journalCarryChanged();
// The race closes with these reads waiting: the journal keeps them (ReadJournal::keepAtEnd).
[[nodiscard]] bool keepInJournalAtEnd(const std::vector<std::string>& records);
// What a fresh journal of the open race starts with (ReadJournal::carry). Set at start-up.
void setJournalCarry(std::function<std::vector<std::string>()> carry);
// What outlives the saves in the open race's journal (ReadJournal::lasting). Set at start-up.
void setJournalLasting(std::function<std::vector<std::string>()> lasting);
// A store of another thread than the one that saves waits while a save of the whole race runs
// (ReadJournal::waitWhileSaving, saving).
[[nodiscard]] bool waitWhileRaceSaving(std::chrono::milliseconds limit);
bool raceSaving();
// A workstation's journal (client/core/workstation_reads.h): goes on with the journal at path
// (ReadJournal::resume); the path of the journal open, empty for none; starts it afresh with
// these records (ReadJournal::restartWith); whether it changed since it started. It ends as the
// race's does (endReadJournal, journal_recovery.h).
[[nodiscard]] bool resumeReadJournal(const std::string& path);
std::string openReadJournalPath();
bool restartReadJournal(const std::vector<std::string>& records);
bool readJournalChanged();
// A workstation's record that does not count as a change (ReadJournal::keep); a poll's end
// (ReadJournal::mark); the records from the index on and the bytes of them all
// (ReadJournal::records, recordBytes); whether the disk holds them, tried again at most once a
// second (ReadJournal::tryKeepingOnDisk).
void keepInReadJournal(std::string_view payload);
void markReadJournal(std::string_view payload);
std::vector<std::string> readJournalRecords(size_t from);
long readJournalBytes();
bool readJournalOnDisk();

// The journal file of the open race: <race folder><race>.journal.
std::string readJournalPath();

struct JournalEntry {
    char kind = kJournalBlock;
    std::string payload;
    // Where the record begins in the file (parseJournal); not compared.
    size_t at = 0;
    bool operator==(const JournalEntry& other) const { return kind == other.kind && payload == other.payload; }
};

// The records of a journal's bytes, up to the first that is cut short or damaged; none when
// the header is not a journal's.
std::vector<JournalEntry> parseJournal(std::string_view bytes);
// The record after the save that holds every read before it (0 when none does).
size_t afterLastSave(const std::vector<JournalEntry>& entries);
// Where the whole records of the journal file at path end (its entries as read from it);
// nothing when the file is no journal.
std::optional<long> wholeJournalEnd(const std::string& path, const std::vector<JournalEntry>& entries);

// What an opening takes from a journal: the noted save to finish, the snapshot of the results
// after it, the saves of one event after both, the blocks after the save and the snapshot
// (with where each begins in the file), and what outlives the saves after the save.
struct RecoveryPlan {
    size_t save = 0;      // the record after the noted save (0: none)
    size_t snapshot = 0;  // the record after the snapshot that follows it (0: none)
    std::vector<size_t> eventSaves;  // the records of the saves of one event after both, in order
    std::vector<std::string> blocks;
    std::vector<size_t> blockStarts;
    std::vector<std::string> lasting;  // what outlives the saves, noted after the save
};
RecoveryPlan recoveryPlan(const std::vector<JournalEntry>& entries);

// Held while a device row's block is journalled and stored, and while the results are taken
// for a snapshot: a snapshot holds every block noted before it.
std::recursive_timed_mutex& journalledBlockMutex();
// The records of the journal file; none when there is no file.
std::vector<JournalEntry> readJournalEntries(const std::string& path);
// One record as the file holds it.
std::string journalRecord(std::string_view payload, char kind = kJournalBlock);
// The checksum of the journal's records (FNV-1a, 32 bits).
uint32_t journalChecksum(std::string_view bytes);
