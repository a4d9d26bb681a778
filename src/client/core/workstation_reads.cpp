/*
 * Keeps the reads of a workstation's devices in one journal per race and puts them back after a
 * lost link or a restart. raceOpened opens the journal and holds the rows' reads; afterPoll then
 * calls putBack, over several polls if need be, until replay_ is gone. From then on beforePoll
 * withholds the queue's reads and afterPoll writes the poll's end before it releases them.
 * linkLost, raceClosedOnLoss and beforePollWithoutRace keep the journal going without a race, and
 * closing finishes with it. An empty path_ means there is no journal.
 */
#include "client/core/workstation_reads.h"

#include "client/core/device_read_queue.h"
#include "client/core/workstation_journal.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/internal_clock.h"
#include "core/settings.h"
#include "racedb/journal_recovery.h"
#include "racedb/read_journal.h"
#include "timing/device_rows.h"
#include "timing/journal_block.h"
#include "timing/read_arrival.h"
#include "timing/read_replay.h"
#include "timing/waiting_reads.h"

#include <algorithm>
#include <string_view>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "reads-";
constexpr std::string_view kSuffix = ".journal";
// A journal this long starts afresh once it is four times what it keeps; a read on its way
// takes at most this much of it (its event's name is rarely long).
constexpr long kSmallestToStartAfresh = 1L << 20;
constexpr long kBytesOfAWaitingRead = 128;

}  // namespace

WorkstationReads::WorkstationReads() = default;

WorkstationReads::~WorkstationReads() = default;

// Database "club" with identity "77" gives "reads-club-77.journal"; otherRaces() takes such names
// apart again, so both must change together.
fs::path WorkstationReads::journalPath(const fs::path& folder, const std::string& database, const std::string& identity) {
    return folder / (std::string(kPrefix) + database + "-" + identity + std::string(kSuffix));
}

std::vector<std::string> WorkstationReads::otherRaces(const fs::path& folder, const std::string& identity) {
    std::vector<std::string> races;
    std::error_code ec;
    // With ec, a folder that cannot be opened gives no entries instead of an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // At least one character must stand between prefix and suffix, which also keeps the length
        // computed below from wrapping round.
        if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
            continue;
        const std::string race = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
        // The last dash divides the two parts, so a database name may hold dashes: "spring-run-77"
        // gives "spring-run" and "77". This needs identities without a dash.
        const size_t dash = race.rfind('-');
        if (dash == std::string::npos || race.substr(dash + 1) == identity) continue;
        std::vector<std::string> records;
        for (JournalEntry& e : readJournalEntries(entry.path().string())) records.push_back(std::move(e.payload));
        const JournalPutBack back = workstationPutBack(records);
        if (back.sent.empty() && back.parse.empty()) continue;
        races.push_back(race.substr(0, dash));
    }
    // Journals of one database with different identities give the same name twice; unique() drops
    // only neighbours, hence the sort.
    std::sort(races.begin(), races.end());
    races.erase(std::unique(races.begin(), races.end()), races.end());
    return races;
}

bool WorkstationReads::raceOpened(const fs::path& folder, const std::string& database, const std::string& identity) {
    raceOpen_ = true;
    const fs::path path = identity.empty() ? fs::path() : journalPath(folder, database, identity);
    // The journal of another race stays for that race.
    if (const std::string open = openReadJournalPath(); !open.empty() && open != path.string()) endReadJournal(false);
    if (path.empty()) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 "The device reads of the race " + database + " are not kept on this workstation's disk");
        path_.clear();
        replay_.reset();
        holdDeviceReads(false);
        return false;
    }
    // Open whether or not the disk takes it: what it refuses waits in memory.
    (void)resumeReadJournal(path.string());
    // Rows still held here come from a lost link, and what waited then still counts in waiting().
    // Otherwise nothing is carried over.
    if (!deviceReadsHeld()) waitingAtLoss_ = 0;
    path_ = path;
    // Makes the next putBack() read the journal from its first record.
    planned_ = false;
    parse_.clear();
    next_ = cursor_ = 0;
    replay_ = std::make_unique<JournalReplay>();
    // The rows' reads come after what the journal holds.
    holdDeviceReads(true);
    noteReadsQueued();
    return true;
}

void WorkstationReads::beforePoll() {
    if (!path_.empty()) deviceReadQueue().withhold();
}

void WorkstationReads::afterPoll() {
    if (path_.empty()) return;
    if (replay_ && !putBack()) {
        // The rest at the next poll, soon.
        noteReadsQueued();
        return;
    }
    // The record is written before the release below, so that no read of this poll leaves before
    // the journal has it in its poll's end.
    if (readJournalChanged() || deviceReadQueue().withholds()) notePollEnd();
    deviceReadQueue().release();
    startAfreshWhenDue();
}

bool WorkstationReads::putBack() {
    // The plan is made once for each opening; later calls go on at next_.
    if (!planned_) {
        const std::vector<std::string> records = readJournalRecords(0);
        // Counts the records already looked at, so that the reading from cursor_ below gives only
        // those added since.
        cursor_ = records.size();
        JournalPutBack plan = workstationPutBack(records);
        // The reads the server has not answered go again, with their ids.
        for (const JournalSentRead& read : plan.sent) deviceReadQueue().restore(read);
        parse_ = std::move(plan.parse);
        next_ = 0;
        planned_ = true;
    }
    // A budget of zero or less counts as 1 ms. The deadline is checked before each record, so
    // next_ stays on the first one not yet replayed when time runs out.
    const int64_t deadline = tickCountMs() + std::max(Settings.devicePollBudgetMs, 1);
    for (;;) {
        while (next_ < parse_.size()) {
            if (tickCountMs() >= deadline) return false;
            replay_->putBack(parse_[next_++]);
        }
        // The blocks the held rows kept meanwhile follow.
        std::vector<std::string> more = readJournalRecords(cursor_);
        if (more.empty()) break;
        cursor_ += more.size();
        parse_.clear();
        next_ = 0;
        // Records of other kinds are passed over here, but cursor_ has counted them and they are
        // not read again.
        for (std::string& record : more)
            if (parsedAgain(record)) parse_.push_back(std::move(record));
    }
    replay_.reset();
    parse_.clear();
    // The rows' own reads are let go only after the last record is replayed, which keeps the older
    // reads first.
    holdDeviceReads(false);
    logWrite(LOG_INFO, QV_HERE, __LINE__, "The reads kept in " + path_.string() + " are back");
    return true;
}

void WorkstationReads::notePollEnd() {
    std::vector<std::string> records = deviceReadQueue().withheldRecords();
    for (std::string& record : unstoredDeviceReads()) records.push_back(std::move(record));
    markReadJournal(encodePollEnd(records));
}

// Writes the journal anew from what the program still holds in memory, so it must not run while a
// put-back is unfinished.
void WorkstationReads::startAfresh() {
    std::vector<std::string> records = unstoredDeviceReads();
    for (std::string& record : deviceReadQueue().records()) records.push_back(std::move(record));
    (void)restartReadJournal(records);
}

void WorkstationReads::startAfreshWhenDue() {
    const long bytes = readJournalBytes();
    const long keeps = static_cast<long>(deviceReadQueue().waiting()) * kBytesOfAWaitingRead;
    // With 10,000 reads waiting, keeps is 1,280,000 bytes and the journal starts afresh above
    // 5,120,000. With none waiting the limit is 1 MiB.
    if (bytes > kSmallestToStartAfresh && bytes > 4 * keeps) startAfresh();
}

// The waiting reads are counted before the queue is cleared, as they could not be counted
// afterwards. path_ stays set, which lets the journal be resumed without the race.
bool WorkstationReads::linkLost() {
    if (path_.empty()) return false;
    // Rows held already (a put-back not finished, a try of a lost link) count on.
    if (!deviceReadsHeld()) waitingAtLoss_ = static_cast<long>(deviceReadQueue().waiting()) + readsWaitingForLookup();
    holdDeviceReads(true);
    // What waits in the program is in the journal, and comes back from it.
    leaveRaceWithRowsRunning();
    replay_.reset();
    deviceReadQueue().setLink(nullptr);
    deviceReadQueue().clear();
    return true;
}

void WorkstationReads::raceClosedOnLoss() {
    raceOpen_ = false;
    if (!path_.empty()) (void)resumeReadJournal(path_.string());
}

void WorkstationReads::beforePollWithoutRace() {
    // Leaves the journal alone while it is still the open one.
    if (!raceOpen_ && !path_.empty() && openReadJournalPath() != path_.string())
        (void)resumeReadJournal(path_.string());
}

void WorkstationReads::closing() {
    const bool wasOpen = std::exchange(raceOpen_, false);
    if (path_.empty()) return;
    // During a put-back, memory has only part of what the journal holds; a rewrite from it would
    // lose the records not yet replayed.
    if (wasOpen && !replay_) {
        std::vector<std::string> records = unstoredDeviceReads();
        for (std::string& record : deviceReadQueue().records()) records.push_back(std::move(record));
        if (records.empty()) endReadJournal(true);
        else if (!restartReadJournal(records) && !readJournalOnDisk())
            logWrite(LOG_ERROR, QV_HERE, __LINE__,
                     std::to_string(deviceReadQueue().waiting()) + " reads not on this workstation's disk (" +
                         path_.string() + ") are kept only while the program runs");
        if (!records.empty())
            logWrite(LOG_INFO, QV_HERE, __LINE__,
                     std::to_string(records.size()) + " reads and blocks wait in " + path_.string() +
                         " for the race's next opening");
    }
    // Without the race the journal stays as it is; with it, the race's close ends it.
    if (!wasOpen) endReadJournal(false);
    replay_.reset();
    // The queue may be emptied only now, after its records were handed to the journal above.
    deviceReadQueue().clear();
    holdDeviceReads(false);
    path_.clear();
}

long WorkstationReads::waiting() const {
    const long here = static_cast<long>(deviceReadQueue().waiting()) + readsWaitingForLookup();
    if (path_.empty() || (raceOpen_ && !replay_)) return here;
    // A read put back may be both in the queue and in the count from the loss, so the larger
    // figure is taken, not the sum. With 40 waiting at the loss, 5 held since and 12 back in the
    // queue, the result is 45.
    return std::max(here, waitingAtLoss_ + heldDeviceReadCount());
}

bool WorkstationReads::checkKeptOnDisk() {
    const bool onDisk = path_.empty() || readJournalOnDisk();
    // Told anew at each call, so the permission ends once the disk or a race is there again.
    letDevicesKeepReads(!onDisk && !raceOpen_);
    return onDisk;
}

WorkstationReads& workstationReads() {
    static WorkstationReads reads;
    return reads;
}
