#include "timing/sent_reads.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "racedb/event_results.h"
#include "racedb/journal_recovery.h"
#include "racedb/place_tags.h"
#include "racedb/race_events.h"
#include "racedb/read_journal.h"
#include "racedb/read_limits.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

constexpr size_t kKeptIds = 100000;
constexpr size_t kIdsKeptPerSender = 8;
constexpr size_t kSendersKept = 256;
constexpr std::chrono::seconds kLongestSaveWait{5};

// One store at a time: a second send of a read waits for the first.
std::mutex storeMutex;
// The ids below; held only while they are looked at or changed.
std::mutex idsMutex;
// By desk, event and id (keyOf).
std::unordered_map<std::string, KeptSentRead> answers;
std::deque<std::string> order;  // oldest first
// The last ids of each sender, the sender of the latest store last.
struct Sender {
    std::string name;
    std::deque<KeptSentRead> ids;
};
std::list<Sender> senders;

// Texts of a request hold no NUL: the parts cannot run into each other.
std::string keyOf(const JournalSentRead& read) {
    return read.desk + '\0' + read.event + '\0' + read.id;
}

// The desk and its workstation's id up to its last '-'.
std::string senderOf(const JournalSentRead& read) {
    const size_t dash = read.id.rfind('-');
    return read.desk + '\0' + (dash == std::string::npos ? read.id : read.id.substr(0, dash));
}

std::optional<KeptSentRead> knownAnswer(const JournalSentRead& read) {
    std::lock_guard lock(idsMutex);
    auto found = answers.find(keyOf(read));
    if (found == answers.end()) return std::nullopt;
    return found->second;
}

void remember(const KeptSentRead& kept) {
    std::lock_guard lock(idsMutex);
    const std::string key = keyOf(kept.read);
    if (!answers.emplace(key, kept).second) return;
    order.push_back(key);
    if (order.size() > kKeptIds) {
        answers.erase(order.front());
        order.pop_front();
    }
    const std::string name = senderOf(kept.read);
    auto it = std::find_if(senders.begin(), senders.end(), [&](const Sender& s) { return s.name == name; });
    if (it == senders.end()) it = senders.insert(senders.end(), Sender{name, {}});
    else senders.splice(senders.end(), senders, it);
    it->ids.push_back(kept);
    if (it->ids.size() > kIdsKeptPerSender) it->ids.pop_front();
    if (senders.size() > kSendersKept) senders.pop_front();
}

void forget(const JournalSentRead& read) {
    std::lock_guard lock(idsMutex);
    answers.erase(keyOf(read));
    const std::string name = senderOf(read);
    for (Sender& s : senders)
        if (s.name == name) std::erase_if(s.ids, [&](const KeptSentRead& kept) { return keyOf(kept.read) == keyOf(read); });
}

}  // namespace

std::optional<SentReadAnswer> storeSentRead(EventResults& event, const JournalSentRead& sent, bool journal) {
    std::lock_guard serial(storeMutex);
    // Journalled with the serial it is stored with, which a reload knows it by.
    JournalSentRead read = sent;
    read.serial = journal ? nextPlaceSerial() : 0;
    if (!read.id.empty())
        if (std::optional<KeptSentRead> before = knownAnswer(read)) return SentReadAnswer{before->answer, before->read};
    for (;;) {
        // A save of the whole race that does not end (a box it shows) refuses the read: the
        // workstation tries again.
        if (journal && !waitWhileRaceSaving(kLongestSaveWait)) return std::nullopt;
        // Not inside a device block being stored: the journal notes what its reads became
        // after them, and a reload stores the reads again in the journal's order.
        std::unique_lock blocks(journalledBlockMutex(), std::defer_lock);
        if (journal) blocks.lock();
        // Under the event's lock a save takes the event's results either before the read is
        // journalled or after it is stored; one that began meanwhile may have taken them
        // already, and the read waits for its note.
        auto lock = event.hold();
        if (journal && raceSaving()) continue;
        // A runner deleted since the workstation looked him up: the read is the unknown
        // runner's, journalled and answered so (the desk tells its timer).
        JournalSentRead held = read;
        held.record = deviceReadRunner(read.kind, read.record);
        // A journal that cannot be written has said why, once.
        if (journal && !journalSentRead({event.name, encodeSentRead(held)})) return std::nullopt;
        std::optional<int> answer;
        const int earlier = held.record != 0 ? event.findLastFin(held.record) : 0;
        const ReadStoring storing(read.serial);
        // Put back at an opening, a read that the event's files hold is there already.
        const ResultsStore::ReadStore stored =
            !journal && filesHoldPutBackRead(event)
                ? ResultsStore::ReadStore::Ok
                : event.storeRead(static_cast<ResultsStore::ReadKind>(held.kind), held.record, held.time);
        switch (stored) {
        case ResultsStore::ReadStore::Ok:
        case ResultsStore::ReadStore::Unused:  // traced in IgnoredRawChipReads.txt by the store
        case ResultsStore::ReadStore::Queued: answer = 0; break;
        case ResultsStore::ReadStore::Duplicate: answer = std::max(1, earlier); break;
        case ResultsStore::ReadStore::Failed: break;
        }
        if (!answer) return std::nullopt;
        if (held.record != read.record)
            logWrite(LOG_WARNING, QV_HERE, __LINE__,
                     "A workstation's read of record " + std::to_string(read.record) + " in event " + event.name +
                         " is stored as an unknown runner (0): the record was deleted after the read was looked up");
        // Known before the event is let go: a save that takes the read keeps its id.
        if (!held.id.empty()) remember(KeptSentRead{held, *answer});
        return SentReadAnswer{*answer, held};
    }
}

void putBackSentRead(const JournalSentRead& read) {
    EventResults* event = raceEvents().byName(read.event);
    const bool known = read.kind >= 0 && read.kind <= static_cast<int>(ResultsStore::ReadKind::Placed);
    if (!event || !known || read.record < 0) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "A workstation's read of event \"" + read.event + "\" could not be put back");
        return;
    }
    if (!storeSentRead(*event, read, false))
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "A workstation's read of record " + std::to_string(read.record) + " was not stored again");
}

ResultsStore::ReadStore storeSentReadAgain(EventResults& into, const JournalSentRead& read) {
    using ReadStore = ResultsStore::ReadStore;
    const bool known = read.kind >= 0 && read.kind <= static_cast<int>(ResultsStore::ReadKind::Placed);
    const int earlier = known && read.record > 0 ? into.findLastFin(read.record) : 0;
    const ReadStoring storing(read.serial);
    const ReadStore stored =
        known ? into.storeRead(static_cast<ResultsStore::ReadKind>(read.kind), read.record, read.time) : ReadStore::Failed;
    if (stored == ReadStore::Failed) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "A workstation's read of record " + std::to_string(read.record) + " in event " + read.event +
                     " was not stored again: its id \"" + read.id + "\" is forgotten");
        if (!read.id.empty()) forget(read);
    } else if (!read.id.empty() && !knownAnswer(read)) {
        remember(KeptSentRead{read, stored == ReadStore::Duplicate ? std::max(1, earlier) : 0});
    }
    return stored;
}

std::vector<std::string> sentReadIdsRecords() {
    SentReadAnswers ids;
    {
        std::lock_guard lock(idsMutex);
        for (const Sender& s : senders) ids.insert(ids.end(), s.ids.begin(), s.ids.end());
    }
    if (ids.empty()) return {};
    return {encodeSentReadIds(ids)};
}

void putBackSentReadIds(const SentReadAnswers& ids) {
    for (const KeptSentRead& kept : ids) remember(kept);
}

void forgetSentReadIds() {
    std::lock_guard lock(idsMutex);
    answers.clear();
    order.clear();
    senders.clear();
}
