#include "client/core/workstation_reads.h"

#include "client/core/device_read_queue.h"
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
#include <unordered_set>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "reads-";
constexpr std::string_view kSuffix = ".journal";

}  // namespace

WorkstationReads::WorkstationReads() = default;

WorkstationReads::~WorkstationReads() = default;

fs::path WorkstationReads::journalPath(const fs::path& folder, const std::string& database, const std::string& identity) {
    return folder / (std::string(kPrefix) + database + "-" + identity + std::string(kSuffix));
}

std::vector<std::string> WorkstationReads::otherRaces(const fs::path& folder, const std::string& identity) {
    std::vector<std::string> races;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
            continue;
        const std::string race = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
        const size_t dash = race.rfind('-');
        if (dash == std::string::npos || race.substr(dash + 1) == identity) continue;
        if (readJournalEntries(entry.path().string()).empty()) continue;
        races.push_back(race.substr(0, dash));
    }
    std::sort(races.begin(), races.end());
    races.erase(std::unique(races.begin(), races.end()), races.end());
    return races;
}

bool WorkstationReads::raceOpened(const fs::path& folder, const std::string& database, const std::string& identity) {
    raceOpen_ = true;
    const fs::path path = identity.empty() ? fs::path() : journalPath(folder, database, identity);
    // The journal of another race stays for that race.
    if (const std::string open = openReadJournalPath(); !open.empty() && open != path.string()) endReadJournal(false);
    if (path.empty() || !resumeReadJournal(path.string())) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 "The device reads of the race " + database + " are not kept on this workstation's disk");
        path_.clear();
        replay_.reset();
        holdDeviceReads(false);
        return false;
    }
    if (!deviceReadsHeld()) waitingAtLoss_ = 0;
    path_ = path;
    next_ = 0;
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
    if (readJournalChanged() || deviceReadQueue().withholds()) startAfresh();
    deviceReadQueue().release();
}

bool WorkstationReads::putBack() {
    const std::vector<JournalEntry> entries = readJournalEntries(path_.string());
    // The reads the server has answered are not sent again.
    std::unordered_set<std::string> taken;
    for (const JournalEntry& entry : entries)
        if (std::optional<std::string> id = decodeReadTaken(entry.payload)) taken.insert(std::move(*id));
    const int64_t deadline = tickCountMs() + std::max(Settings.devicePollBudgetMs, 1);
    while (next_ < entries.size()) {
        if (tickCountMs() >= deadline) return false;
        const JournalEntry& entry = entries[next_++];
        if (entry.kind != kJournalBlock || decodeReadTaken(entry.payload)) continue;
        if (std::optional<JournalSentRead> sent = decodeSentRead(entry.payload)) {
            if (!taken.count(sent->id)) deviceReadQueue().restore(*sent);
            continue;
        }
        replay_->putBack(entry.payload);
    }
    replay_.reset();
    holdDeviceReads(false);
    logWrite(LOG_INFO, QV_HERE, __LINE__, "The reads kept in " + path_.string() + " are back");
    return true;
}

void WorkstationReads::startAfresh() {
    std::vector<std::string> records = unstoredDeviceReads();
    for (std::string& record : deviceReadQueue().records()) records.push_back(std::move(record));
    (void)restartReadJournal(records);
}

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
    if (!path_.empty() && !resumeReadJournal(path_.string())) path_.clear();
}

void WorkstationReads::closing() {
    const bool wasOpen = std::exchange(raceOpen_, false);
    if (path_.empty()) return;
    if (wasOpen && !replay_) {
        std::vector<std::string> records = unstoredDeviceReads();
        for (std::string& record : deviceReadQueue().records()) records.push_back(std::move(record));
        if (records.empty()) endReadJournal(true);
        else (void)restartReadJournal(records);
        if (!records.empty())
            logWrite(LOG_INFO, QV_HERE, __LINE__,
                     std::to_string(records.size()) + " reads and blocks wait in " + path_.string() +
                         " for the race's next opening");
    }
    // Without the race the journal stays as it is; with it, the race's close ends it.
    if (!wasOpen) endReadJournal(false);
    replay_.reset();
    deviceReadQueue().clear();
    holdDeviceReads(false);
    path_.clear();
}

long WorkstationReads::waiting() const {
    const long here = static_cast<long>(deviceReadQueue().waiting()) + readsWaitingForLookup();
    if (path_.empty() || (raceOpen_ && !replay_)) return here;
    return std::max(here, waitingAtLoss_ + heldDeviceReadCount());
}

WorkstationReads& workstationReads() {
    static WorkstationReads reads;
    return reads;
}
