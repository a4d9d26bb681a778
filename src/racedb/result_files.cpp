#include "racedb/result_files.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/protocol/wire_ints.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"
#include "racedb/places_edit_journal.h"
#include "racedb/places_file.h"
#include "racedb/places_written.h"
#include "racedb/read_journal.h"
#include "racedb/results_database_interface.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <strings.h>
#include <string>
#include <vector>

using Lock = std::lock_guard<EventMutex>;

namespace {

constexpr int kLargestFn2Record = 65535;

// The entries 1 .. count of a view of the places (the finish order or the times).
std::vector<int> entriesOf(const std::vector<int>& view) {
    if (view.empty()) return {};
    return std::vector<int>(view.begin() + 1, view.begin() + 1 + view[0]);
}

const PlaceList& placesOf(EventResults& event) { return localEvent(event).placeList(); }

// Takes a copy of the finish order (or times) when its change bit is set; with clear, clears
// the bit. False when nothing is due.
bool takeDue(EventResults& event, unsigned bit, bool clear, std::vector<int>& entries) {
    auto lock = event.hold();
    if (!(event.changed & bit)) return false;
    WrittenPlaces written = localEvent(event).writtenPlaces();
    entries = std::move(bit == kFinishOrderChanged ? written.fins : written.times);
    if (clear) event.changed &= ~bit;
    return true;
}

void setChanged(EventResults& event, unsigned bit) {
    auto lock = event.hold();
    event.changed |= bit;
}

// The places file of the event's places as they are now.
std::string placesBytesNow(EventResults& event) {
    const WrittenPlaces written = localEvent(event).writtenPlaces();
    return placesFileBytes(written.fins, written.times, written.marks);
}

// What the timer is told of a result file a save could not write (`opened`: it could be
// created), with errno of the failure: a full disk is named as one.
std::string notWrittenText(const std::string& path, bool opened, int error) {
    if (platform::diskFull(error)) return "Can't write file " + path + ": the disk is full. Make room on it and save again.";
    return (opened ? "Can't write file " : "Can't open file ") + path;
}

// With `quiet`, a file that cannot be written is logged, not shown: the places file goes
// with the others, whose failure the timer is told of.
bool writeAtomically(const std::string& path, const std::string& bytes, bool quiet = false) {
    platform::AtomicFileWriter writer(platform::resolveExistingPath(path));
    const bool open = writer.isOpen();
    if (open && writer.write(bytes) && writer.commit()) return true;
    const std::string text = notWrittenText(path, open, errno);
    if (quiet) logWrite(LOG_ERROR, QV_HERE, __LINE__, text);
    else warningBox("%s", text.c_str());
    return false;
}

std::string pathOrLog(const std::string& folder, const EventResults& event, const char* extension, const char* method) {
    std::string path = eventResultPath(folder, event, extension);
    if (path.empty()) logWrite(LOG_ERROR, method, __LINE__, "Event name is not usable in a file name: " + event.name);
    return path;
}

// Entries little-endian, `size` bytes each.
std::string entryBytes(std::span<const int> entries, int size) {
    std::string bytes(entries.size() * static_cast<size_t>(size), '\0');
    for (size_t i = 0; i < entries.size(); ++i) {
        auto v = static_cast<uint32_t>(entries[i]);
        for (int b = 0; b < size; ++b)
            bytes[static_cast<size_t>(size) * i + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
    }
    return bytes;
}

// An event's finish order or times as a file: where it goes, its bytes and, for a .FN4, the
// .FN2 that it replaces. No path when the event's name makes no file name.
struct ResultFile {
    std::string path;
    std::string bytes;
    std::string replaced;
};

// A finish order whose record numbers all fit in 16 bits goes to .FN2. One that holds a
// larger record number goes to .FN4, and so does every later one in that folder, so that the
// file read first (.FN4) is never the older one; the .FN2 beside it would name other runners
// and is removed.
ResultFile finishOrderFile(const EventResults& event, const std::string& folder, std::span<const int> fins) {
    ResultFile file;
    const std::string fn2 = pathOrLog(folder, event, "FN2", __func__);
    if (fn2.empty()) return file;
    const std::string fn4 = eventResultPath(folder, event, "FN4");
    const bool wide =
        platform::fileExists(fn4) || std::any_of(fins.begin(), fins.end(), [](int r) { return r > kLargestFn2Record; });
    if (!wide) return {fn2, entryBytes(fins, 2), ""};
    return {fn4, entryBytes(fins, 4), fn2};
}

ResultFile timesFile(const EventResults& event, const std::string& folder, std::span<const int> times) {
    std::string path = pathOrLog(folder, event, "TM4", __func__);
    if (path.empty()) return {};
    return {path, entryBytes(times, 4), ""};
}

void removeReplaced(const ResultFile& file) {
    if (file.replaced.empty()) return;
    const std::string replaced = platform::resolveExistingPath(file.replaced);
    std::error_code error;
    if (std::filesystem::remove(replaced, error), error)
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "Can't remove " + replaced + ", which " + file.path + " replaces");
}

// Writes the file in place; false (after a message) when it cannot be.
bool writeNow(const ResultFile& file) {
    if (file.path.empty() || !writeAtomically(file.path, file.bytes)) return false;
    removeReplaced(file);
    return true;
}

bool writeFinishOrderFile(EventResults& event, const std::string& folder, std::span<const int> fins) {
    return writeNow(finishOrderFile(event, folder, fins));
}

bool writeTimesFile(const EventResults& event, const std::string& folder, std::span<const int> times) {
    return writeNow(timesFile(event, folder, times));
}

bool writeBibsFile(const EventResults& event, const std::string& folder, std::span<const int> fins) {
    std::string path = pathOrLog(folder, event, "FNA", __func__);
    if (path.empty()) return false;
    ResultsDatabaseView* db = resultsDatabase();
    const int records = db ? db->recordCount() : 0;
    const size_t length = db ? static_cast<size_t>(std::max(0, db->bibLength())) : 0;
    std::string text;
    text.reserve(fins.size() * (length + 2));
    for (int record : fins) {
        if (record < 0 || record >= records) continue;
        text.append(db->bibKey(record).substr(0, length));
        text.append("\r\n");
    }
    return writeAtomically(path, text);
}

// Entry i of a file of little-endian entries: 2 bytes unsigned, 4 bytes signed.
int entryAt(const std::vector<unsigned char>& bytes, int i, int size) {
    const unsigned char* p = &bytes[static_cast<size_t>(size) * static_cast<size_t>(i)];
    if (size == 2) return p[0] | (p[1] << 8);
    return static_cast<int>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                            (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// The whole file, or false when it cannot be opened.
bool readFileBytes(const std::string& path, std::vector<unsigned char>& bytes) {
    FILE* f = platform::openFile(path, "rb");
    if (!f) return false;
    bytes.clear();
    unsigned char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + got);
    std::fclose(f);
    return true;
}

}  // namespace

std::string eventResultPath(const std::string& folder, const EventResults& event, const char* extension) {
    if (!isSafeEventName(event.name)) return {};
    return folder + event.name + "." + extension;
}

std::string saveResultsFolder() {
    std::string dir = Settings.saveResultsDir;
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// ---- Writers ----

bool writeresascii(EventResults& event, const std::string& folder) {
    std::vector<int> fins;
    if (!takeDue(event, kFinishOrderChanged, false, fins)) return true;
    return writeBibsFile(event, folder, fins);
}

bool writeresnumbers(EventResults& event, const std::string& folder, bool clear) {
    std::vector<int> fins;
    if (!takeDue(event, kFinishOrderChanged, clear, fins)) return true;
    if (writeFinishOrderFile(event, folder, fins)) return true;
    if (clear) setChanged(event, kFinishOrderChanged);
    return false;
}

bool writerestimes(EventResults& event, const std::string& folder, bool clear) {
    std::vector<int> times;
    if (!takeDue(event, kTimesChanged, clear, times)) return true;
    if (writeTimesFile(event, folder, times)) return true;
    if (clear) setChanged(event, kTimesChanged);
    return false;
}

bool writeres(EventResults& event, const std::string& folder, bool clear) {
    bool due;
    {
        auto lock = event.hold();
        due = event.changed & kResultsChanged;
    }
    bool numbers = writeresnumbers(event, folder, clear);
    bool times = writerestimes(event, folder, clear);
    if (due) writePlacesFile(event, folder, clear);
    return numbers && times;
}

bool writePlacesFile(EventResults& event, const std::string& folder, bool clear) {
    const std::string path = pathOrLog(folder, event, "PLC", __func__);
    std::string bytes;
    {
        auto lock = event.hold();
        bytes = placesBytesNow(event);
        if (clear) event.changed &= ~kPlacesChanged;
    }
    if (!path.empty() && writeAtomically(path, bytes, true)) return true;
    if (clear) setChanged(event, kPlacesChanged);
    return false;
}

namespace {

// The marks of the event's .PLC in the folder, when it was written with exactly the lists the
// files hold (the finish order as filed, before the runners the race no longer holds became 0):
// a place whose runner became 0 loses its marks, every other keeps its own.
std::optional<std::vector<unsigned char>> placesFileMarks(EventResults& event, const std::string& folder,
                                                          const std::vector<int>& fins, const std::vector<int>& asFiled,
                                                          const std::vector<int>& times) {
    const std::string path = eventResultPath(folder, event, "PLC");
    std::vector<unsigned char> bytes;
    if (path.empty() || !readFileBytes(path, bytes)) return std::nullopt;
    std::optional<PlacesFile> file =
        parsePlacesFile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Marks written with other lists than these name other places: the lists pair by place.
    if (!file || !placesFileMatches(*file, asFiled, times)) return std::nullopt;
    for (size_t i = 0; i < fins.size() && i < asFiled.size() && i < file->flags.size(); ++i)
        if (fins[i] != asFiled[i]) file->flags[i] = 0;
    return std::move(file->flags);
}

bool hasFinishOrder(EventResults& event) {
    auto lock = event.hold();
    return placesOf(event).allocated();
}

constexpr const char* kStagedSuffix = ".saving";
// The first byte of a snapshot: the two lists of each event, or the lists and the places' flags.
constexpr char kSnapshotLists = '\1';
constexpr char kSnapshotWithPlaces = '\2';
constexpr char kRenameNote = 'M';
constexpr char kCheckedRenameNote = 'C';
constexpr char kRemoveNote = 'D';

void putU32(std::string& out, uint32_t v) { protocol::appendInt(out, static_cast<int32_t>(v)); }

uint32_t getU32(std::string_view bytes, size_t at) { return static_cast<uint32_t>(protocol::readInt(bytes.data() + at)); }

void putName(std::string& out, char action, const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    out.push_back(action);
    putU32(out, static_cast<uint32_t>(name.size()));
    out += name;
}

// A rename whose staged file must still hold these bytes.
void putCheckedName(std::string& out, const std::string& path, std::string_view bytes) {
    putName(out, kCheckedRenameNote, path);
    putU32(out, static_cast<uint32_t>(bytes.size()));
    putU32(out, journalChecksum(bytes));
}

// Whether the file holds exactly `size` bytes with that checksum.
bool holdsBytes(const std::string& path, uint32_t size, uint32_t sum) {
    std::error_code error;
    if (std::filesystem::file_size(path, error) != size || error) return false;
    std::vector<unsigned char> bytes;
    FILE* f = platform::openFile(path, "rb");
    if (!f) return false;
    unsigned char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0) bytes.insert(bytes.end(), block, block + got);
    std::fclose(f);
    return bytes.size() == size &&
           journalChecksum(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) == sum;
}

// One save of the race folder's result files that takes effect as a whole: each file is first
// written beside its target ("<file>.saving"); once every one is there, the read journal notes
// the renames (forced to the disk) and they are made. A crash before the note leaves the old
// files and the journal's reads; one after it is finished by the next opening. The files it
// could not write are kept for its caller to tell once no save waits for it (a box may wait
// for a person).
class StagedSave {
public:
    StagedSave() = default;
    StagedSave(const StagedSave&) = delete;
    StagedSave& operator=(const StagedSave&) = delete;
    ~StagedSave() { drop(); }

    // Takes the event's arrays and places (all at one moment) when a change is due and writes
    // the files due beside their targets, the places file with them; false (the bits set again)
    // when that cannot be done.
    bool stage(EventResults& event) {
        std::vector<int> fins, times;
        std::string places;
        unsigned due;
        {
            auto lock = event.hold();
            due = event.changed & kResultsChanged;
            if (!due) return true;
            WrittenPlaces written = localEvent(event).writtenPlaces();
            places = placesFileBytes(written.fins, written.times, written.marks);
            fins = std::move(written.fins);
            times = std::move(written.times);
            event.changed &= ~kResultsChanged;
            // What the files hold from now on (a reload tells their halves by it).
            localEvent(event).placeList().tagFiled(due & kFinishOrderChanged, due & kTimesChanged);
        }
        bool staged = true;
        if (due & kFinishOrderChanged)
            staged = stageFile(finishOrderFile(event, raceFolder, fins), event, kFinishOrderChanged) && staged;
        if (due & kTimesChanged)
            staged = stageFile(timesFile(event, raceFolder, times), event, kTimesChanged) && staged;
        const std::string placesPath = pathOrLog(raceFolder, event, "PLC", QV_HERE);
        staged = stageFile({placesPath, std::move(places), ""}, event, kPlacesChanged) && staged;
        return staged;
    }

    bool stageFile(ResultFile file, EventResults& event, unsigned bit) {
        if (!file.path.empty()) file.path = platform::resolveExistingPath(file.path);
        if (file.path.empty() || !platform::writeFileSynced(file.path + kStagedSuffix, file.bytes)) {
            if (!file.path.empty()) {
                const std::string text = notWrittenText(file.path, false, errno);
                // A staged file cut short is never taken for the results.
                std::error_code error;
                std::filesystem::remove(file.path + kStagedSuffix, error);
                // The places file goes with the others, whose failure the timer is told of.
                if (bit == kPlacesChanged) logWrite(LOG_ERROR, QV_HERE, __LINE__, text);
                else failed_.push_back(text);
            }
            setChanged(event, bit);
            return false;
        }
        staged_.push_back({std::move(file), &event, bit});
        return true;
    }

    // Renames the staged files into place, the journal noting them first when `note`; false
    // when one could not be renamed (its bit is set again).
    bool commit(bool note) {
        if (staged_.empty()) return true;
        bool noted = false;
        if (note) {
            // The staged files are on the disk before the note that names them.
            platform::syncFolder(raceFolder);
            noted = readJournal().noteSave(renames());
        }
        return renameAll(noted);
    }

    // The save of one event's lists: the journal notes it (`note`, the event's save as
    // encodeEventSave gives it, without its renames) before the renames are made. False, with
    // nothing renamed, when the open journal cannot note it: the files would then hold reads
    // that the journal puts back again.
    bool commitEvent(EventSaveNote note, JournalPosition at) {
        if (staged_.empty()) return true;
        platform::syncFolder(raceFolder);
        note.renames = renames();
        const bool noted = readJournal().noteEventSave(encodeEventSave(note), at);
        if (!noted && at.start >= 0) {
            for (const Staged& s : staged_) setChanged(*s.event, s.bit);
            drop();
            return false;
        }
        return renameAll(noted);
    }

    // Removes what was staged and not renamed.
    void drop() {
        for (const Staged& s : staged_) {
            std::error_code error;
            std::filesystem::remove(s.file.path + kStagedSuffix, error);
        }
        staged_.clear();
    }

    // What could not be written, a line a file.
    const std::vector<std::string>& failed() const { return failed_; }

private:
    std::string renames() const {
        std::string renames;
        for (const Staged& s : staged_) {
            putCheckedName(renames, s.file.path, s.file.bytes);
            if (!s.file.replaced.empty()) putName(renames, kRemoveNote, s.file.replaced);
        }
        return renames;
    }

    bool renameAll(bool noted) {
        bool done = true;
        for (const Staged& s : staged_) {
            if (std::rename((s.file.path + kStagedSuffix).c_str(), s.file.path.c_str()) != 0) {
                failed_.push_back(notWrittenText(s.file.path, true, errno));
                setChanged(*s.event, s.bit);
                done = false;
                continue;
            }
            removeReplaced(s.file);
        }
        staged_.clear();
        platform::syncFolder(raceFolder);
        if (noted && !done) readJournal().noteSaveFailed();
        return done;
    }

    struct Staged {
        ResultFile file;
        EventResults* event;
        unsigned bit;
    };
    std::vector<Staged> staged_;
    std::vector<std::string> failed_;
};

// The race-folder files of the events from `first` on, as one save; with a copy folder, each
// changed file is written there first. Only a save of the whole race whose files could all be
// written stands for the journal's reads. The files it could not write join `failed`.
bool saveRaceFolder(LocalEventResults* first, const std::string& copyFolder, std::vector<std::string>& failed) {
    std::lock_guard serial(resultsSaveMutex());
    StagedSave staged;
    bool written = true;
    for (LocalEventResults* e = first; e; e = e->next()) {
        if (!hasFinishOrder(*e)) continue;
        if (!copyFolder.empty()) writeres(*e, copyFolder, false);
        written = staged.stage(*e) && written;
    }
    const bool saved = staged.commit(written && first == eventList) && written;
    failed.insert(failed.end(), staged.failed().begin(), staged.failed().end());
    // What the files could not take, the journal keeps (the device rows run on this thread).
    if (!saved) keepResultsInJournal(true);
    return saved;
}

// Tells the files a save could not write, once no save waits for it: a box may wait for a
// person.
void tellNotWritten(const std::vector<std::string>& failed) {
    for (const std::string& line : failed) warningBox("%s", line.c_str());
}

}  // namespace

std::recursive_timed_mutex& resultsSaveMutex() {
    static std::recursive_timed_mutex mutex;
    return mutex;
}

namespace {

// A name that a noted save may rename into place (or remove): a result file of the race folder.
bool notedName(const std::string& name, bool removal) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.front() == '.') return false;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string extension = name.substr(dot + 1);
    if (removal) return strcasecmp(extension.c_str(), "FN2") == 0;
    return strcasecmp(extension.c_str(), "FN2") == 0 || strcasecmp(extension.c_str(), "FN4") == 0 ||
           strcasecmp(extension.c_str(), "TM4") == 0 || strcasecmp(extension.c_str(), "PLC") == 0;
}

}  // namespace

bool saveAllResults(LocalEventResults* first) {
    std::vector<std::string> failed;
    auto save = [first, &failed] { return saveRaceFolder(first, saveResultsFolder(), failed); };
    bool saved;
    {
        // Every event's reads are in its files now: the journal need not keep them. No save of
        // one event comes between the files and the fresh journal.
        std::lock_guard serial(resultsSaveMutex());
        saved = first == eventList ? readJournal().saveThenStartFresh(save) : save();
    }
    tellNotWritten(failed);
    return saved;
}

bool saveRaceResults() {
    std::vector<std::string> failed;
    const bool saved = saveRaceFolder(eventList, "", failed);
    tellNotWritten(failed);
    return saved;
}

bool finishNotedSave(std::string_view renames, const std::string& folder) {
    bool whole = true;
    for (size_t at = 0; at < renames.size();) {
        if (renames.size() - at < 5) return false;
        const char action = renames[at];
        size_t length = 0;
        for (int b = 0; b < 4; ++b)
            length |= static_cast<size_t>(static_cast<unsigned char>(renames[at + 1 + b])) << (8 * b);
        if (length > renames.size() - at - 5) return false;
        const std::string name(renames.substr(at + 5, length));
        at += 5 + length;
        uint32_t size = 0, sum = 0;
        if (action == kCheckedRenameNote) {
            if (renames.size() - at < 8) return false;
            size = getU32(renames, at);
            sum = getU32(renames, at + 4);
            at += 8;
        }
        const bool rename = action == kRenameNote || action == kCheckedRenameNote;
        if ((!rename && action != kRemoveNote) || !notedName(name, action == kRemoveNote)) {
            logWrite(LOG_ERROR, __func__, __LINE__, "A noted save names a file it may not touch: " + name);
            whole = false;
            continue;
        }
        std::error_code error;
        const std::string staged = folder + name + kStagedSuffix;
        if (action == kRemoveNote) {
            std::filesystem::remove(folder + name, error);
        } else if (std::filesystem::exists(staged, error)) {
            // A staged file that no longer holds what the save wrote is another save's, cut short.
            if (action == kRenameNote || holdsBytes(staged, size, sum)) std::filesystem::rename(staged, folder + name, error);
        }
        if (error) {
            logWrite(LOG_ERROR, __func__, __LINE__,
                     "Can't finish the noted save of " + folder + name + ": " + error.message());
            whole = false;
        }
    }
    platform::syncFolder(folder);
    return whole;
}

void removeStagedFiles(LocalEventResults* first, const std::string& folder) {
    for (LocalEventResults* e = first; e; e = e->next())
        for (const char* extension : {"FN2", "FN4", "TM4", "PLC"}) {
            const std::string path = eventResultPath(folder, *e, extension);
            std::error_code error;
            if (!path.empty()) std::filesystem::remove(path + kStagedSuffix, error);
        }
}

void saveAllFna(LocalEventResults* first) {
    const std::string copyFolder = saveResultsFolder();
    for (LocalEventResults* e = first; e; e = e->next()) {
        if (!hasFinishOrder(*e)) continue;
        writeresascii(*e, raceFolder);
        if (!copyFolder.empty() && Settings.saveAsciiBibs) writeresascii(*e, copyFolder);
    }
}

// ---- Readers ----

namespace {

// The finish order the folder's files hold (.FN4, the newer form, else .FN2), entries that name
// no live record made 0, and in `asFiled` as the file holds them; nothing when neither file can
// be read.
std::optional<std::vector<int>> finishOrderInFiles(const EventResults& event, const std::string& folder,
                                                   std::vector<int>& asFiled) {
    std::string path = pathOrLog(folder, event, "FN2", "readresnumbers");
    if (path.empty()) return std::nullopt;
    std::vector<unsigned char> bytes;
    int size = 4;
    if (!readFileBytes(eventResultPath(folder, event, "FN4"), bytes)) {
        size = 2;
        if (!readFileBytes(path, bytes)) return std::nullopt;
    }
    const size_t entries = std::min<size_t>(bytes.size() / static_cast<size_t>(size), kMaxResultsCapacity);
    std::vector<int> fins(entries);
    ResultsDatabaseView* db = resultsDatabase();
    const int records = db ? db->recordCount() : 0;
    for (size_t i = 0; i < entries; ++i) fins[i] = entryAt(bytes, static_cast<int>(i), size);
    asFiled = fins;
    for (int& record : fins)
        if (record < 0 || record >= records) record = 0;
    if (db && !fins.empty()) db->zeroRecordsNotInUse(fins.data(), static_cast<int>(fins.size()));
    return fins;
}

// The times the folder's files hold: .TM4, else the older .TM2 (whole seconds, read up to the
// capacity); nothing when neither file can be read. `older` unless they came from a .TM4: the
// times then still differ from the files a save writes.
std::optional<std::vector<int>> timesInFiles(const EventResults& event, const std::string& folder, int capacity,
                                             bool& older) {
    older = true;
    std::string path = pathOrLog(folder, event, "TM4", "readrestimes");
    if (path.empty()) return std::nullopt;
    std::vector<unsigned char> bytes;
    if (readFileBytes(path, bytes)) {
        older = false;
        const size_t entries = std::min<size_t>(bytes.size() / 4, kMaxResultsCapacity);
        std::vector<int> times(entries);
        for (size_t i = 0; i < entries; ++i) times[i] = entryAt(bytes, static_cast<int>(i), 4);
        return times;
    }
    if (!readFileBytes(eventResultPath(folder, event, "TM2"), bytes)) return std::nullopt;
    const size_t entries = std::min<size_t>(bytes.size() / 2, static_cast<size_t>(std::max(capacity, 0)));
    std::vector<int> times(entries);
    for (size_t i = 0; i < entries; ++i) times[i] = entryAt(bytes, static_cast<int>(i), 2) * 100;
    return times;
}

// The marks of the places as they stand, kept only where the place still holds the runner and
// the time it holds now.
std::vector<unsigned char> marksThatHold(const PlaceList& places, const std::vector<int>& fins,
                                         const std::vector<int>& times) {
    std::vector<unsigned char> marks = places.marksOf(static_cast<int>(std::max(fins.size(), times.size())));
    for (size_t i = 0; i < marks.size(); ++i) {
        if (!places.at(static_cast<int>(i) + 1).holds(fins, times, i)) marks[i] = 0;
    }
    return marks;
}

// The places set whole from what was read; the marks from the .PLC where it was written with
// exactly these lists (the finish order as filed), else `otherwise`. The lists read are tagged
// as their files hold them, the other keeps its tags.
void setPlacesRead(LocalEventResults& event, const std::string& folder, const std::vector<int>& fins,
                   const std::vector<int>& asFiled, const std::vector<int>& times,
                   std::vector<unsigned char> otherwise, bool runnersRead, bool timesRead) {
    PlaceList& places = event.placeList();
    std::optional<std::vector<unsigned char>> marks = placesFileMarks(event, folder, fins, asFiled, times);
    const PlaceList::Tags tags = places.tags();
    places.setAll(fins, times, marks ? *marks : otherwise, &tags);
    places.tagFiled(runnersRead, timesRead);
    // Without a .PLC that describes the files, a waiting place's 0 is an older program's.
    event.olderZeroRunners.clear();
    for (int place = 1; !marks && place <= std::min(places.finishers(), places.timeCount()); ++place)
        if (places.waitsForTime(place)) event.olderZeroRunners.push_back(places.runnerAt(place));
    std::sort(event.olderZeroRunners.begin(), event.olderZeroRunners.end());
}

}  // namespace

ResultsInFiles resultsInFiles(EventResults& event, const std::string& folder) {
    ResultsInFiles files;
    std::vector<int> asFiled;
    files.fins = finishOrderInFiles(event, folder, asFiled);
    bool older = false;
    files.times = timesInFiles(event, folder, kMaxResultsCapacity, older);
    const std::vector<int> fins = files.fins.value_or(std::vector<int>());
    const std::vector<int> times = files.times.value_or(std::vector<int>());
    if (files.fins || files.times)
        files.marks = placesFileMarks(event, folder, fins, files.fins ? asFiled : fins, times)
                          .value_or(std::vector<unsigned char>());
    return files;
}

void readresnumbers(LocalEventResults& event, const std::string& folder) {
    std::vector<int> asFiled;
    std::optional<std::vector<int>> fins = finishOrderInFiles(event, folder, asFiled);
    if (!fins) return;
    auto lock = event.hold();
    const PlaceList& places = event.placeList();
    const std::vector<int> times = entriesOf(places.times());
    setPlacesRead(event, folder, *fins, asFiled, times, marksThatHold(places, *fins, times), true, false);
    event.changed &= ~kFinishOrderChanged;
}

void readrestimes(LocalEventResults& event, const std::string& folder) {
    auto lock = event.hold();
    const PlaceList& places = event.placeList();
    bool older = false;
    const std::vector<int> times = timesInFiles(event, folder, places.capacity(), older).value_or(std::vector<int>());
    const std::vector<int> fins = entriesOf(places.finishOrder());
    setPlacesRead(event, folder, fins, fins, times, marksThatHold(places, fins, times), false, true);
    if (!older) event.changed &= ~kTimesChanged;
}

void readres(LocalEventResults& event, const std::string& folder) {
    std::vector<int> asFiled;
    std::optional<std::vector<int>> fins = finishOrderInFiles(event, folder, asFiled);
    auto lock = event.hold();
    const PlaceList& places = event.placeList();
    bool older = false;
    const std::vector<int> times = timesInFiles(event, folder, places.capacity(), older).value_or(std::vector<int>());
    // A missing finish order stays as it was, and so do its marks where they still hold.
    std::vector<unsigned char> otherwise;
    const bool runnersRead = fins.has_value();
    if (!fins) {
        fins = entriesOf(places.finishOrder());
        asFiled = *fins;
        otherwise = marksThatHold(places, *fins, times);
    }
    setPlacesRead(event, folder, *fins, asFiled, times, std::move(otherwise), runnersRead, true);
    event.changed &= ~(kFinishOrderChanged | kPlacesChanged);
    if (!older) event.changed &= ~kTimesChanged;
}

namespace {

constexpr char kEventSaveVersion = '\1';

// The places of one event as the journal keeps them: the finish order, the times and the
// flags, each a 32-bit count and the entries (32-bit) or the flag bytes.
void putPlaces(std::string& out, const WrittenPlaces& places) {
    putU32(out, static_cast<uint32_t>(places.fins.size()));
    out += entryBytes(places.fins, 4);
    putU32(out, static_cast<uint32_t>(places.times.size()));
    out += entryBytes(places.times, 4);
    putU32(out, static_cast<uint32_t>(places.marks.size()));
    out.append(places.marks.begin(), places.marks.end());
}

// Reads what putPlaces wrote from `at` on (without the flags when withFlags is false: an older
// snapshot's); false when it is not whole.
bool takePlaces(std::string_view bytes, size_t& at, WrittenPlaces& places, bool withFlags = true) {
    auto count = [&](size_t entrySize) -> std::optional<size_t> {
        if (bytes.size() - at < 4) return std::nullopt;
        const size_t n = getU32(bytes, at);
        at += 4;
        if (n > kMaxResultsCapacity || (bytes.size() - at) / entrySize < n) return std::nullopt;
        return n;
    };
    auto entries = [&](std::vector<int>& out) {
        std::optional<size_t> n = count(4);
        if (!n) return false;
        out.resize(*n);
        for (size_t i = 0; i < *n; ++i) out[i] = static_cast<int>(getU32(bytes, at + 4 * i));
        at += *n * 4;
        return true;
    };
    if (!entries(places.fins) || !entries(places.times)) return false;
    if (!withFlags) return true;
    std::optional<size_t> n = count(1);
    if (!n) return false;
    places.marks.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + *n));
    at += *n;
    return true;
}

}  // namespace

// ---- Store operations on the race folder ----

bool LocalEventResults::load() {
    const PlacesEdit noted(*this, true);
    Lock lock(mutex);
    readres(*this, raceFolder);
    changed |= kFinishOrderChanged | kTimesChanged;
    return false;
}

// One list read back: the other keeps its halves, and the places their marks where they still
// hold (or as the .PLC says, where it was written with both lists as they are now).
bool LocalEventResults::loadBibs() {
    const PlacesEdit noted(*this, true);
    Lock lock(mutex);
    readresnumbers(*this, raceFolder);
    return false;
}

bool LocalEventResults::loadTimes() {
    const PlacesEdit noted(*this, true);
    Lock lock(mutex);
    readrestimes(*this, raceFolder);
    return false;
}

namespace {

// The event's lists as a save takes them: its places (all at one moment), and where the
// journal stood then.
struct TakenResults {
    WrittenPlaces places;
    JournalPosition at;
};

// Takes the event's places for a save of `lists` and clears their bits (the places file's too);
// between two blocks of the device rows and under the event's lock, so the journal's reads
// before `at` are in them and none after.
TakenResults takeForSave(EventResults& event, unsigned lists) {
    TakenResults taken;
    std::lock_guard blocks(journalledBlockMutex());
    auto lock = event.hold();
    // An insertion a desk has open is not written (places_written.h).
    taken.places = localEvent(event).writtenPlaces();
    taken.at = readJournal().position();
    // What the files hold from now on (a reload tells their halves by it).
    localEvent(event).placeList().tagFiled(lists & kWrittenFinishOrder, lists & kWrittenTimes);
    event.changed &= ~(((lists & kWrittenFinishOrder) ? kFinishOrderChanged : 0u) |
                       ((lists & kWrittenTimes) ? kTimesChanged : 0u) | kPlacesChanged);
    return taken;
}

// Whether a list is due: its change bit is set.
bool listDue(EventResults& event, unsigned bit) {
    auto lock = event.hold();
    return (event.changed & bit) != 0;
}

// The places file of a save: it names the lists the files will hold. A save of one list leaves
// the other's file as it is, so the file names that list as its file holds it (where there is
// one), and each place keeps its marks only where it holds the runner and the time the event's
// place holds: a load then finds every place whose halves the two files pair as the event did.
std::string placesFileOfSave(EventResults& event, unsigned lists, const WrittenPlaces& places) {
    if (lists == kWrittenBoth) return placesFileBytes(places.fins, places.times, places.marks);
    WrittenPlaces filed = places;
    if (lists == kWrittenTimes) {
        std::vector<int> asFiled;
        if (finishOrderInFiles(event, raceFolder, asFiled)) filed.fins = std::move(asFiled);
    } else {
        bool older = false;
        std::optional<std::vector<int>> times = timesInFiles(event, raceFolder, kMaxResultsCapacity, older);
        if (times && !older) filed.times = std::move(*times);
    }
    filed.marks.assign(std::max(filed.fins.size(), filed.times.size()), 0);
    for (size_t i = 0; i < filed.marks.size() && i < places.marks.size(); ++i) {
        const bool sameRunner = (i < filed.fins.size()) == (i < places.fins.size()) &&
                                (i >= filed.fins.size() || filed.fins[i] == places.fins[i]);
        const bool sameTime = (i < filed.times.size()) == (i < places.times.size()) &&
                              (i >= filed.times.size() || filed.times[i] == places.times[i]);
        if (sameRunner && sameTime) filed.marks[i] = places.marks[i];
    }
    return placesFileBytes(filed.fins, filed.times, filed.marks);
}

}  // namespace

bool saveEventFiles(EventResults& event, unsigned lists) {
    std::vector<std::string> failed;
    WrittenPlaces places;
    bool saved;
    {
        std::lock_guard serial(resultsSaveMutex());
        TakenResults taken = takeForSave(event, lists);
        StagedSave staged;
        bool ok = true;
        if (lists & kWrittenFinishOrder)
            ok = staged.stageFile(finishOrderFile(event, raceFolder, taken.places.fins), event, kFinishOrderChanged) && ok;
        if (lists & kWrittenTimes)
            ok = staged.stageFile(timesFile(event, raceFolder, taken.places.times), event, kTimesChanged) && ok;
        const std::string placesPath = pathOrLog(raceFolder, event, "PLC", QV_HERE);
        ok = staged.stageFile({placesPath, placesFileOfSave(event, lists, taken.places), ""}, event, kPlacesChanged) &&
             ok;
        if (!ok) {
            // Nothing goes in alone: the journal keeps the event's reads for the files that stay.
            staged.drop();
            setChanged(event, ((lists & kWrittenFinishOrder) ? kFinishOrderChanged : 0u) |
                                  ((lists & kWrittenTimes) ? kTimesChanged : 0u) | kPlacesChanged);
            saved = false;
        } else {
            EventSaveNote note;
            note.event = event.name;
            note.lists = lists;
            note.at = taken.at.length;
            // A save of one list leaves the other's file as it was: the note keeps the places
            // the save took, from which an opening goes on.
            if (lists != kWrittenBoth) note.places = taken.places;
            saved = staged.commitEvent(std::move(note), taken.at);
            if (saved) readJournal().eventWritten(event.name, lists, taken.at);
        }
        failed = staged.failed();
        places = std::move(taken.places);
    }
    tellNotWritten(failed);
    const std::string copyFolder = saveResultsFolder();
    const bool ascii = Settings.saveAsciiBibs && (lists & kWrittenFinishOrder);
    if (ascii) writeBibsFile(event, raceFolder, places.fins);
    if (!copyFolder.empty()) {
        if (ascii) writeBibsFile(event, copyFolder, places.fins);
        if (lists & kWrittenFinishOrder) writeFinishOrderFile(event, copyFolder, places.fins);
        if (lists & kWrittenTimes) writeTimesFile(event, copyFolder, places.times);
        const std::string copyPath = eventResultPath(copyFolder, event, "PLC");
        if (!copyPath.empty()) writeAtomically(copyPath, placesFileBytes(places.fins, places.times, places.marks), true);
    }
    // What the files could not take, the journal keeps.
    if (!saved) keepResultsInJournal(false);
    return saved;
}

bool LocalEventResults::save() { return !saveEventFiles(*this, kWrittenBoth); }

// One list, written when its change bit is set.
bool LocalEventResults::saveBibs() {
    return listDue(*this, kFinishOrderChanged) && !saveEventFiles(*this, kWrittenFinishOrder);
}

bool LocalEventResults::saveTimes() { return listDue(*this, kTimesChanged) && !saveEventFiles(*this, kWrittenTimes); }

// ---- A save of one event, as the read journal notes it ----


std::string encodeEventSave(const EventSaveNote& note) {
    std::string out(1, kEventSaveVersion);
    putU32(out, static_cast<uint32_t>(note.event.size()));
    out += note.event;
    out.push_back(static_cast<char>(note.lists));
    putU32(out, static_cast<uint32_t>(static_cast<uint64_t>(note.at) & 0xFFFFFFFFu));
    putU32(out, static_cast<uint32_t>(static_cast<uint64_t>(note.at) >> 32));
    putU32(out, static_cast<uint32_t>(note.renames.size()));
    out += note.renames;
    if (note.places) putPlaces(out, *note.places);
    return out;
}

std::optional<EventSaveNote> decodeEventSave(std::string_view bytes) {
    if (bytes.size() < 5 || bytes[0] != kEventSaveVersion) return std::nullopt;
    EventSaveNote note;
    size_t at = 1;
    const size_t name = getU32(bytes, at);
    at += 4;
    if (name > bytes.size() - at || bytes.size() - at - name < 1 + 8 + 4) return std::nullopt;
    note.event.assign(bytes.substr(at, name));
    at += name;
    note.lists = static_cast<unsigned char>(bytes[at++]);
    const uint64_t low = getU32(bytes, at), high = getU32(bytes, at + 4);
    at += 8;
    if (note.lists < kWrittenFinishOrder || note.lists > kWrittenBoth || high > 0x7FFFFFFFu) return std::nullopt;
    note.at = static_cast<long>(high << 32 | low);
    const size_t renames = getU32(bytes, at);
    at += 4;
    if (renames > bytes.size() - at) return std::nullopt;
    note.renames.assign(bytes.substr(at, renames));
    at += renames;
    if (at < bytes.size()) {
        WrittenPlaces places;
        if (!takePlaces(bytes, at, places) || at != bytes.size()) return std::nullopt;
        note.places = std::move(places);
    }
    // A save of one list keeps the places it took; one of both has its files.
    if (note.places.has_value() == (note.lists == kWrittenBoth)) return std::nullopt;
    return note;
}

// ---- Results kept in the read journal ----

std::string resultsSnapshot() {
    std::string out(1, kSnapshotWithPlaces);
    for (LocalEventResults* e = eventList; e; e = e->next()) {
        WrittenPlaces places;
        {
            auto lock = e->hold();
            if (!e->placeList().allocated()) continue;
            places = e->writtenPlaces();
        }
        putU32(out, static_cast<uint32_t>(e->name.size()));
        out += e->name;
        putPlaces(out, places);
    }
    return out;
}

namespace {

struct SnapshotEvent {
    std::string name;
    WrittenPlaces places;
};

// The events of a snapshot; nothing when it is not whole.
std::optional<std::vector<SnapshotEvent>> parseSnapshot(std::string_view bytes) {
    if (bytes.empty() || (bytes[0] != kSnapshotLists && bytes[0] != kSnapshotWithPlaces)) return std::nullopt;
    const bool withPlaces = bytes[0] == kSnapshotWithPlaces;
    std::vector<SnapshotEvent> events;
    size_t at = 1;
    while (at < bytes.size()) {
        SnapshotEvent e;
        if (bytes.size() - at < 4) return std::nullopt;
        const size_t length = getU32(bytes, at);
        at += 4;
        if (length > bytes.size() - at) return std::nullopt;
        e.name.assign(bytes.substr(at, length));
        at += length;
        if (!takePlaces(bytes, at, e.places, withPlaces)) return std::nullopt;
        events.push_back(std::move(e));
    }
    return events;
}

}  // namespace

bool takeSavedPlaces(LocalEventResults& event, WrittenPlaces places) {
    ResultsDatabaseView* db = resultsDatabase();
    const int records = db ? db->recordCount() : 0;
    const std::vector<int> kept = places.fins;
    for (int& r : places.fins)
        if (r < 0 || r >= records) r = 0;
    if (db && !places.fins.empty()) db->zeroRecordsNotInUse(places.fins.data(), static_cast<int>(places.fins.size()));
    // A record that is gone takes its place's marks along.
    places.marks.resize(std::max(places.fins.size(), places.times.size()), 0);
    for (size_t i = 0; i < places.fins.size(); ++i)
        if (places.fins[i] != kept[i]) places.marks[i] = 0;
    auto lock = event.hold();
    if (!event.placeList().allocated()) return false;
    // The places as they were taken, set whole over what the files gave: what the next save
    // writes.
    event.placeList().setAll(places.fins, places.times, places.marks);
    event.placeList().tagFiled(true, true);
    event.changed |= kResultsChanged;
    return true;
}

int takeResultsSnapshot(std::string_view snapshot) {
    std::optional<std::vector<SnapshotEvent>> events = parseSnapshot(snapshot);
    if (!events) return 0;
    int taken = 0;
    for (SnapshotEvent& s : *events) {
        LocalEventResults* e = eventList;
        while (e && e->name != s.name) e = e->next();
        if (e && takeSavedPlaces(*e, std::move(s.places))) ++taken;
    }
    return taken;
}

void keepResultsInJournal(bool withCarry) {
    // Taken between two blocks of the device rows: the snapshot holds every block before it.
    std::lock_guard hold(journalledBlockMutex());
    if (!readJournal().noteSnapshot(resultsSnapshot(), withCarry))
        logWrite(LOG_ERROR, __func__, __LINE__, "The results that could not be saved are not in the read journal either");
}

bool resultsWritten(EventResults& event) {
    auto lock = event.hold();
    return !placesOf(event).allocated() || !(event.changed & kResultsChanged);
}
