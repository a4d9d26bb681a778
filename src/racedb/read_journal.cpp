#include "racedb/read_journal.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/paths.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace {

constexpr std::string_view kHeader = "Quoravel read journal 1\n";
constexpr size_t kFraming = 1 + 4 + 4;

void putU32(std::string& out, uint32_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
}

uint32_t getU32(std::string_view bytes, size_t at) {
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + b])) << (8 * b);
    return v;
}

// Writes all of it; false on an error.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

uint32_t journalChecksum(std::string_view bytes) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

std::string journalRecord(std::string_view payload, char kind) {
    std::string out;
    out.reserve(payload.size() + kFraming);
    out.push_back(kind);
    putU32(out, static_cast<uint32_t>(payload.size()));
    out.append(payload);
    putU32(out, journalChecksum(payload));
    return out;
}

namespace {

bool recordKind(char kind) {
    return kind == kJournalBlock || kind == kJournalSave || kind == kJournalEventSave || kind == kJournalSaveFailed ||
           kind == kJournalSnapshot || kind == kJournalLasting;
}

// The records of a journal's bytes from `at` (where a record begins, at or after the header)
// up to the first that is cut short or damaged, each with where it begins. With `wanted`, only
// the payloads of the records that begin at those places (sorted) are kept.
std::vector<JournalEntry> recordsFrom(std::string_view bytes, size_t at, const std::vector<long>* wanted = nullptr) {
    std::vector<JournalEntry> records;
    auto next = wanted ? wanted->begin() : std::vector<long>::const_iterator{};
    while (bytes.size() > at && bytes.size() - at >= kFraming && recordKind(bytes[at])) {
        const size_t length = getU32(bytes, at + 1);
        if (length > kLongestJournalRecord || bytes.size() - at - kFraming < length) break;
        std::string_view payload = bytes.substr(at + 5, length);
        bool keep = true;
        if (wanted) {
            while (next != wanted->end() && static_cast<size_t>(*next) < at) ++next;
            keep = next != wanted->end() && static_cast<size_t>(*next) == at;
        }
        if (keep) {
            if (getU32(bytes, at + 5 + length) != journalChecksum(payload)) break;
            records.push_back({bytes[at], std::string(payload), at});
        }
        at += kFraming + length;
    }
    return records;
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::vector<JournalEntry> parseJournal(std::string_view bytes) {
    if (!bytes.starts_with(kHeader)) return {};
    return recordsFrom(bytes, kHeader.size());
}

namespace {

// The noted saves (of the race, 'S', or of one event, 'E') that no 'X' undid, as the records
// after them (an 'X' undoes the save noted last).
std::vector<size_t> savesMade(const std::vector<JournalEntry>& entries) {
    std::vector<size_t> saves;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kind == kJournalSave || entries[i].kind == kJournalEventSave) saves.push_back(i + 1);
        else if (entries[i].kind == kJournalSaveFailed && !saves.empty()) saves.pop_back();
    }
    return saves;
}

}  // namespace

size_t afterLastSave(const std::vector<JournalEntry>& entries) {
    size_t after = 0;
    for (size_t save : savesMade(entries))
        if (entries[save - 1].kind == kJournalSave) after = save;
    return after;
}

RecoveryPlan recoveryPlan(const std::vector<JournalEntry>& entries) {
    RecoveryPlan r;
    const std::vector<size_t> saves = savesMade(entries);
    for (size_t save : saves)
        if (entries[save - 1].kind == kJournalSave) r.save = save;
    for (size_t i = r.save; i < entries.size(); ++i)
        if (entries[i].kind == kJournalSnapshot) r.snapshot = i + 1;
    const size_t from = std::max(r.save, r.snapshot);
    for (size_t save : saves)
        if (save > from && entries[save - 1].kind == kJournalEventSave) r.eventSaves.push_back(save - 1);
    for (size_t i = from; i < entries.size(); ++i)
        if (entries[i].kind == kJournalBlock) {
            r.blocks.push_back(entries[i].payload);
            r.blockStarts.push_back(entries[i].at);
        }
    for (size_t i = r.save; i < entries.size(); ++i)
        if (entries[i].kind == kJournalLasting) r.lasting.push_back(entries[i].payload);
    return r;
}

std::recursive_timed_mutex& journalledBlockMutex() {
    static std::recursive_timed_mutex mutex;
    return mutex;
}

std::vector<JournalEntry> readJournalEntries(const std::string& path) {
    FILE* file = platform::openFile(path, "rb");
    if (!file) return {};
    std::string bytes;
    char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
    std::fclose(file);
    return parseJournal(bytes);
}

std::optional<long> wholeJournalEnd(const std::string& path, const std::vector<JournalEntry>& entries) {
    if (!entries.empty()) return static_cast<long>(entries.back().at + kFraming + entries.back().payload.size());
    FILE* file = platform::openFile(path, "rb");
    if (!file) return std::nullopt;
    std::string header(kHeader.size(), '\0');
    header.resize(std::fread(header.data(), 1, header.size(), file));
    std::fclose(file);
    if (header != kHeader) return std::nullopt;
    return static_cast<long>(kHeader.size());
}

std::string readJournalPath() { return raceFilePath(kJournalExtension); }

ReadJournal& readJournal() {
    static ReadJournal journal;
    return journal;
}

bool journalReadBlock(std::string_view payload) { return readJournal().append(payload); }

bool journalStoredReads(const std::vector<JournalRead>& reads) { return readJournal().appendToRace(reads); }

bool journalSentRead(const JournalRead& read) { return readJournal().appendRead(read); }

void journalCarryChanged() { readJournal().noteCarryChanged(); }

bool keepInJournalAtEnd(const std::vector<std::string>& records) { return readJournal().keepAtEnd(records); }

void setJournalCarry(std::function<std::vector<std::string>()> carry) { readJournal().carry = std::move(carry); }

void setJournalLasting(std::function<std::vector<std::string>()> lasting) {
    readJournal().lasting = std::move(lasting);
}

bool waitWhileRaceSaving(std::chrono::milliseconds limit) { return readJournal().waitWhileSaving(limit); }

bool raceSaving() { return readJournal().saving(); }

bool resumeReadJournal(const std::string& path) { return readJournal().resume(path); }

std::string openReadJournalPath() { return readJournal().isOpen() ? readJournal().path() : std::string(); }

bool restartReadJournal(const std::vector<std::string>& records) { return readJournal().restartWith(records); }

bool readJournalChanged() { return readJournal().changedSinceStart(); }

void keepInReadJournal(std::string_view payload) { readJournal().keep(payload); }

void markReadJournal(std::string_view payload) { readJournal().mark(payload); }

std::vector<std::string> readJournalRecords(size_t from) { return readJournal().records(from); }

long readJournalBytes() { return readJournal().recordBytes(); }

bool readJournalOnDisk() { return readJournal().tryKeepingOnDisk(); }

ReadJournal::~ReadJournal() { closeLocked(); }

bool ReadJournal::isOpen() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

std::string ReadJournal::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

long ReadJournal::appended() const {
    std::lock_guard lock(mutex_);
    return appended_;
}

void ReadJournal::closeLocked() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void ReadJournal::newFileLocked() {
    ++starts_;
    keptUnsaved_ = false;
    savedAt_ = savedBefore_ = 0;
    events_.clear();
}

bool ReadJournal::startLocked(const std::string& path, const std::vector<std::string>& records,
                              const std::vector<std::string>& lastingRecords, bool oldSaved,
                              const std::string& snapshot) {
    closeLocked();
    newFileLocked();
    path_ = path;
    mirrored_ = false;
    kept_ = Kept{};
    appended_ = 0;
    carryChanges_ = 0;
    saveNoted_ = false;
    snapshotAppended_ = snapshotCarryChanges_ = -1;
    std::string bytes(kHeader);
    for (const std::string& record : lastingRecords) bytes += journalRecord(record, kJournalLasting);
    if (!snapshot.empty()) bytes += journalRecord(snapshot, kJournalSnapshot);
    for (const std::string& record : records) bytes += journalRecord(record);
    // The fresh journal replaces the old one in one step: a crash leaves one or the other.
    // One that keeps no record waits for the disk only with the first save it notes: until
    // then the old one, whose reads the result files hold, may stand for it; where there is
    // none it is written in place.
    forceDue_ = records.empty() && snapshot.empty();
    if (forceDue_) fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd_ >= 0 && !writeAll(fd_, bytes)) closeLocked();
    if (fd_ < 0) {
        const bool written =
            forceDue_ ? platform::replaceFileUnforced(path, bytes) : platform::writeFileAtomically(path, bytes);
        if (written) fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }
    if (fd_ >= 0) {
        failureLogged_ = false;
        size_ = static_cast<long>(bytes.size());
        reservedTo_ = 0;
        reserveLocked();
        return true;
    }
    logWrite(LOG_ERROR, QV_HERE, __LINE__,
             "Can't write the read journal " + path + ": " + std::strerror(errno) +
                 ". Reads are not kept against a crash until the next save.");
    // What the old journal held is in the result files; it must not be put back.
    if (oldSaved) ::unlink(path.c_str());
    return false;
}

bool ReadJournal::start(const std::string& path, const std::vector<std::string>& kept,
                        const std::vector<std::string>& keptLasting, const std::string& snapshot) {
    std::lock_guard lock(mutex_);
    keptAtEnd_.clear();
    const bool started = startLocked(path, kept, keptLasting, kept.empty() && snapshot.empty(), snapshot);
    // Records put back are not what a fresh journal would hold: the next save starts one.
    if (!kept.empty() || !snapshot.empty()) carryChanges_ = 1;
    // Which events' files hold the reads put back is not known here: until a save of the
    // whole race holds them, no reload may take them from the journal.
    keptUnsaved_ = !kept.empty();
    return started;
}

bool ReadJournal::goOn(const std::string& path, long end, bool keptUnsaved) {
    std::lock_guard lock(mutex_);
    closeLocked();
    newFileLocked();
    keptAtEnd_.clear();
    path_ = path;
    mirrored_ = false;
    kept_ = Kept{};
    appended_ = 0;
    saveNoted_ = false;
    forceDue_ = false;
    snapshotAppended_ = snapshotCarryChanges_ = -1;
    // What it holds is not what a fresh journal would: the next save starts one.
    carryChanges_ = 1;
    keptUnsaved_ = keptUnsaved;
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ >= 0 && ::ftruncate(fd_, end) != 0) closeLocked();
    if (fd_ < 0) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "Can't write the read journal " + path + ": " + std::strerror(errno) +
                     ". Reads are not kept against a crash until the next save.");
        return false;
    }
    failureLogged_ = false;
    size_ = end;
    reservedTo_ = 0;
    reserveLocked();
    return true;
}

bool ReadJournal::writeLocked(const std::string& record) {
    // One write: a crash leaves the whole record or a cut one that reading stops at.
    if (!writeAll(fd_, record)) {
        // A write cut short (a full disk) would end the journal for every record after it.
        const int error = errno;
        if (::ftruncate(fd_, size_) != 0 && mirrored_) kept_.rewriteDue = true;
        errno = error;
        return false;
    }
    size_ += static_cast<long>(record.size());
    reserveLocked();
    return true;
}

void ReadJournal::reserveLocked() {
    if (fd_ < 0 || reservedTo_ - size_ >= kJournalReserve / 2) return;
    // Room on the disk past the end, which the file's size does not show: records appended
    // there need no more of the disk.
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, size_, kJournalReserve) == 0) reservedTo_ = size_ + kJournalReserve;
}

bool ReadJournal::append(std::string_view payload) {
    std::string record = journalRecord(payload);
    std::lock_guard lock(mutex_);
    if (mirrored_) {
        ++appended_;
        keepLocked(payload);
        return true;
    }
    return fd_ >= 0 && appendLocked(record, 1);
}

bool ReadJournal::appendToRace(const std::vector<JournalRead>& reads) {
    std::lock_guard lock(mutex_);
    return !mirrored_ && fd_ >= 0 && appendReadsLocked(reads);
}

bool ReadJournal::appendRead(const JournalRead& read) {
    std::lock_guard lock(mutex_);
    return !mirrored_ && fd_ >= 0 && appendReadsLocked({read});
}

bool ReadJournal::appendChange(std::string_view payload) {
    const std::string record = journalRecord(payload);
    std::lock_guard lock(mutex_);
    return !mirrored_ && fd_ >= 0 && appendLocked(record, 1);
}

bool ReadJournal::appendReadsLocked(const std::vector<JournalRead>& reads) {
    std::string records;
    std::vector<long> starts;
    for (const JournalRead& read : reads) {
        starts.push_back(size_ + static_cast<long>(records.size()));
        records += journalRecord(read.payload);
    }
    if (!appendLocked(records, static_cast<long>(reads.size()))) return false;
    for (size_t i = 0; i < reads.size(); ++i) events_[lowerCase(reads[i].event)].reads.push_back(starts[i]);
    return true;
}

bool ReadJournal::appendLocked(const std::string& records, long count) {
    if (writeLocked(records)) {
        appended_ += count;
        return true;
    }
    if (!failureLogged_) {
        failureLogged_ = true;
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "Can't write the read journal " + path_ + ": " + std::strerror(errno) +
                     ". Reads are not kept against a crash until the next save.");
    }
    return false;
}

bool ReadJournal::noteLocked(const std::string& record, const char* what) {
    saveNoted_ = true;
    if (writeLocked(record) && platform::forceDataToDisk(fd_)) {
        // The journal's own name, as the start left it, reaches the disk before the renames.
        if (forceDue_) platform::syncFolder(std::filesystem::path(path_).parent_path());
        forceDue_ = false;
        return true;
    }
    logWrite(LOG_ERROR, QV_HERE, __LINE__,
             std::string("Can't note ") + what + " in the read journal " + path_ + ": " + std::strerror(errno));
    return false;
}

bool ReadJournal::noteSave(std::string_view renames) {
    std::string record = journalRecord(renames, kJournalSave);
    // What outlives the save follows its note in the same write: the reads before the note
    // are put back no more, what they left is not lost with them.
    if (lasting)
        for (const std::string& kept : lasting()) record += journalRecord(kept, kJournalLasting);
    std::lock_guard lock(mutex_);
    if (fd_ < 0 || mirrored_) return false;
    const long at = size_;
    lastNote_ = kJournalSave;
    if (!noteLocked(record, "a save")) return false;
    savedBefore_ = savedAt_;
    savedAt_ = at;
    return true;
}

bool ReadJournal::noteEventSave(std::string_view payload, JournalPosition at) {
    // Nothing that outlives the saves follows it: the reads of other events before it are
    // still to be put back, and their ids with them (the journal holds them all).
    const std::string record = journalRecord(payload, kJournalEventSave);
    std::lock_guard lock(mutex_);
    if (fd_ < 0 || mirrored_ || at.start != starts_) return false;
    lastNote_ = kJournalEventSave;
    return noteLocked(record, "the save of an event");
}

void ReadJournal::noteSaveFailed() {
    std::string record = journalRecord("", kJournalSaveFailed);
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    // The save undone is the one noted last; one of an event moved nothing (eventWritten
    // comes only after its renames).
    if (lastNote_ == kJournalSave) savedAt_ = savedBefore_;
    lastNote_ = 0;
    if (!writeLocked(record) || !platform::forceDataToDisk(fd_))
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "Can't write to the read journal " + path_ + ": " + std::strerror(errno));
}

bool ReadJournal::noteSnapshot(std::string_view snapshot, bool withCarry) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return false;
    const uint32_t sum = journalChecksum(snapshot);
    if (sum == snapshotSum_ && appended_ == snapshotAppended_ && carryChanges_ == snapshotCarryChanges_) return true;
    // The reads that wait are not in the results: they follow the snapshot, as they begin a
    // fresh journal.
    std::string records = journalRecord(snapshot, kJournalSnapshot);
    if (withCarry && carry)
        for (const std::string& record : carry()) records += journalRecord(record);
    if (!writeLocked(records) || !platform::forceDataToDisk(fd_)) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "Can't note the results in the read journal " + path_ + ": " + std::strerror(errno));
        return false;
    }
    if (forceDue_) platform::syncFolder(std::filesystem::path(path_).parent_path());
    forceDue_ = false;
    // A save that writes the files later starts a fresh journal.
    saveNoted_ = true;
    snapshotSum_ = sum;
    snapshotAppended_ = appended_;
    snapshotCarryChanges_ = carryChanges_;
    return true;
}

bool ReadJournal::saveThenStartFresh(const std::function<bool()>& save) {
    long appendedBefore, changesBefore;
    {
        std::lock_guard lock(mutex_);
        appendedBefore = appended_;
        changesBefore = carryChanges_;
    }
    // Appends are not held off while the files are written: a box that a save shows lets
    // the windows run. A record appended meanwhile, or a read that stopped waiting (it may
    // not be in the files just written), keeps the journal as it is. Stores of other threads
    // wait for the save's note (waitWhileSaving).
    {
        std::lock_guard wait(savingMutex_);
        saving_ = true;
    }
    const bool saved = save();
    {
        std::lock_guard wait(savingMutex_);
        saving_ = false;
    }
    saved_.notify_all();
    if (!saved) return false;
    const std::vector<std::string> lastingRecords = lasting ? lasting() : std::vector<std::string>{};
    std::lock_guard lock(mutex_);
    if (path_.empty() || appended_ != appendedBefore || carryChanges_ != changesBefore) return true;
    // Nothing new since the journal started: it holds what a fresh one would.
    if (fd_ >= 0 && appended_ == 0 && carryChanges_ == 0 && !saveNoted_) return true;
    (void)startLocked(path_, carry ? carry() : std::vector<std::string>{}, lastingRecords, true);
    return true;
}

bool ReadJournal::waitWhileSaving(std::chrono::milliseconds limit) {
    std::unique_lock wait(savingMutex_);
    return saved_.wait_for(wait, limit, [this] { return !saving_; });
}

void ReadJournal::noteCarryChanged() {
    std::lock_guard lock(mutex_);
    ++carryChanges_;
}

bool ReadJournal::keepAtEnd(const std::vector<std::string>& records) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return false;
    keptAtEnd_.insert(keptAtEnd_.end(), records.begin(), records.end());
    return true;
}

bool ReadJournal::resume(const std::string& path) {
    std::lock_guard lock(mutex_);
    if (mirrored_ && path_ == path) return keptOnDiskLocked();
    closeLocked();
    newFileLocked();
    keptAtEnd_.clear();
    path_ = path;
    appended_ = 0;
    carryChanges_ = 0;
    saveNoted_ = false;
    forceDue_ = false;
    mirrored_ = true;
    lagging_ = false;
    kept_ = Kept{};
    auto parked = std::find_if(parked_.begin(), parked_.end(), [&](const auto& p) { return p.first == path; });
    if (parked != parked_.end()) {
        // What the disk did not take when it ended is still here.
        kept_ = std::move(parked->second);
        parked_.erase(parked);
    } else {
        kept_.bytes = static_cast<long>(kHeader.size());
        for (JournalEntry& entry : readJournalEntries(path)) {
            kept_.bytes += static_cast<long>(kFraming + entry.payload.size());
            kept_.records.push_back(std::move(entry.payload));
        }
    }
    // Written again with the records it holds: a record a crash cut off ends it no more, so
    // the records appended from now on are read too.
    kept_.rewriteDue = true;
    if (!catchUpLocked(true))
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "Can't write the read journal " + path + ": " + std::strerror(errno) +
                     ". Its reads are kept in memory until the disk takes them.");
    return keptOnDiskLocked();
}

void ReadJournal::keep(std::string_view payload) {
    std::lock_guard lock(mutex_);
    if (mirrored_) keepLocked(payload);
    else if (fd_ >= 0) (void)writeLocked(journalRecord(payload));
}

void ReadJournal::mark(std::string_view payload) {
    std::lock_guard lock(mutex_);
    if (!mirrored_) return;
    keepLocked(payload);
    appended_ = 0;
    carryChanges_ = 0;
}

void ReadJournal::keepLocked(std::string_view payload) {
    kept_.records.emplace_back(payload);
    kept_.bytes += static_cast<long>(kFraming + payload.size());
    (void)catchUpLocked(false);
}

bool ReadJournal::keptOnDiskLocked() const {
    return !mirrored_ ? fd_ >= 0 : !kept_.rewriteDue && kept_.written == kept_.records.size();
}

bool ReadJournal::catchUpLocked(bool now) {
    if (keptOnDiskLocked()) return true;
    const auto tried = std::chrono::steady_clock::now();
    if (lagging_ && !now && tried - lastTry_ < std::chrono::seconds(1)) return false;
    lastTry_ = tried;
    if (kept_.rewriteDue || fd_ < 0) {
        std::string bytes(kHeader);
        bytes.reserve(static_cast<size_t>(kept_.bytes));
        for (const std::string& record : kept_.records) bytes += journalRecord(record);
        closeLocked();
        if (platform::replaceFileUnforced(path_, bytes)) fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd_ < 0) {
            lagging_ = true;
            return false;
        }
        size_ = static_cast<long>(bytes.size());
        reservedTo_ = 0;
        reserveLocked();
    } else {
        std::string bytes;
        for (size_t i = kept_.written; i < kept_.records.size(); ++i) bytes += journalRecord(kept_.records[i]);
        if (!writeLocked(bytes)) {
            if (!lagging_)
                logWrite(LOG_ERROR, QV_HERE, __LINE__,
                         "Can't write the read journal " + path_ + ": " + std::strerror(errno) +
                             ". Its reads are kept in memory until the disk takes them.");
            lagging_ = true;
            return false;
        }
    }
    kept_.written = kept_.records.size();
    kept_.rewriteDue = false;
    if (lagging_) logWrite(LOG_INFO, QV_HERE, __LINE__, "The read journal " + path_ + " is on the disk again");
    lagging_ = false;
    return true;
}

bool ReadJournal::restartWith(const std::vector<std::string>& records) {
    std::string bytes(kHeader);
    for (const std::string& record : records) bytes += journalRecord(record);
    std::lock_guard lock(mutex_);
    if (fd_ < 0 && !mirrored_) return false;
    if (!platform::replaceFileUnforced(path_, bytes)) {
        if (!failureLogged_) {
            failureLogged_ = true;
            logWrite(LOG_ERROR, QV_HERE, __LINE__,
                     "Can't start the read journal " + path_ + " afresh: " + std::strerror(errno));
        }
        return false;
    }
    // The old file is gone: appends go to the fresh one, or nowhere.
    closeLocked();
    newFileLocked();
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (mirrored_) {
        kept_.records = records;
        kept_.bytes = static_cast<long>(bytes.size());
        kept_.written = records.size();
        kept_.rewriteDue = fd_ < 0;
        size_ = static_cast<long>(bytes.size());
        reservedTo_ = 0;
        reserveLocked();
        lagging_ = fd_ < 0;
    }
    if (fd_ < 0) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "Can't write the read journal " + path_ + ": " + std::strerror(errno));
        return false;
    }
    appended_ = 0;
    carryChanges_ = 0;
    return true;
}

bool ReadJournal::changedSinceStart() const {
    std::lock_guard lock(mutex_);
    return appended_ > 0 || carryChanges_ > 0;
}

std::vector<std::string> ReadJournal::records(size_t from) const {
    std::lock_guard lock(mutex_);
    if (from >= kept_.records.size()) return {};
    return {kept_.records.begin() + static_cast<std::ptrdiff_t>(from), kept_.records.end()};
}

size_t ReadJournal::recordCount() const {
    std::lock_guard lock(mutex_);
    return kept_.records.size();
}

long ReadJournal::recordBytes() const {
    std::lock_guard lock(mutex_);
    return kept_.bytes;
}

bool ReadJournal::keptOnDisk() const {
    std::lock_guard lock(mutex_);
    return keptOnDiskLocked();
}

bool ReadJournal::tryKeepingOnDisk() {
    std::lock_guard lock(mutex_);
    return catchUpLocked(false);
}

void ReadJournal::end(bool saved) {
    const std::vector<std::string> lastingRecords = lasting && saved ? lasting() : std::vector<std::string>{};
    std::lock_guard lock(mutex_);
    if (mirrored_) {
        // A workstation's journal: what the disk lacks waits in memory for its next resume.
        if (!saved && !catchUpLocked(true)) parked_.emplace_back(path_, std::move(kept_));
        mirrored_ = false;
        kept_ = Kept{};
        lagging_ = false;
        if (saved) std::erase_if(parked_, [&](const auto& p) { return p.first == path_; });
    }
    closeLocked();
    if (saved && !path_.empty()) {
        // The reads that still wait, and what outlives the saves, are all the journal keeps;
        // the next opening puts them back.
        if (keptAtEnd_.empty() && lastingRecords.empty()) ::unlink(path_.c_str());
        else if (startLocked(path_, keptAtEnd_, lastingRecords, true)) closeLocked();
    }
    keptAtEnd_.clear();
    newFileLocked();
    path_.clear();
    appended_ = 0;
    carryChanges_ = 0;
    saveNoted_ = false;
}

JournalPosition ReadJournal::position() const {
    std::lock_guard lock(mutex_);
    if (fd_ < 0 || mirrored_) return {};
    return {starts_, size_};
}

void ReadJournal::eventWritten(const std::string& event, unsigned lists, JournalPosition at) {
    std::lock_guard lock(mutex_);
    if (at.start != starts_ || fd_ < 0 || mirrored_) return;
    EventMarks& marks = events_[lowerCase(event)];
    if (lists & kWrittenFinishOrder) marks.finishOrder = std::max(marks.finishOrder, at.length);
    if (lists & kWrittenTimes) marks.times = std::max(marks.times, at.length);
}

std::optional<ReadsSinceWritten> ReadJournal::readsSinceWritten(const std::string& event, JournalPosition end) const {
    std::string path;
    long from = 0;
    std::vector<long> reads;
    ReadsSinceWritten since;
    {
        std::lock_guard lock(mutex_);
        if (end.start < 0 || fd_ < 0 || mirrored_) return ReadsSinceWritten{};
        if (end.start != starts_ || keptUnsaved_) return std::nullopt;
        path = path_;
        since.journalled = true;
        since.finishOrder = since.times = savedAt_;
        auto found = events_.find(lowerCase(event));
        if (found == events_.end()) return since;
        // A noted save of the whole race holds every event's reads before it.
        since.finishOrder = std::max(savedAt_, found->second.finishOrder);
        since.times = std::max(savedAt_, found->second.times);
        from = std::min(since.finishOrder, since.times);
        for (long at : found->second.reads) {
            if (at >= end.length) break;
            if (at >= from) reads.push_back(at);
        }
    }
    if (reads.empty()) return since;
    // The journal from the first of those reads up to `end`: records appended since are not
    // read, nor those before.
    std::string bytes;
    if (FILE* file = platform::openFile(path, "rb")) {
        bytes.resize(static_cast<size_t>(std::max(end.length - reads.front(), 0L)));
        if (std::fseek(file, reads.front(), SEEK_SET) == 0) bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        else bytes.clear();
        std::fclose(file);
    }
    {
        // A fresh start meanwhile replaced the file that was read.
        std::lock_guard lock(mutex_);
        if (end.start != starts_) return std::nullopt;
    }
    const long base = reads.front();
    for (long& at : reads) at -= base;
    for (JournalEntry& entry : recordsFrom(bytes, 0, &reads)) {
        since.records.push_back(std::move(entry.payload));
        since.at.push_back(static_cast<long>(entry.at) + base);
    }
    return since;
}
