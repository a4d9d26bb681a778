// "Results" requests: one operation on the results store of one event, named by the event
// (without case) and the operation.

#include "core/debug_log.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/results_replies.h"
#include "core/protocol/wire_ints.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "racedb/read_limits.h"
#include "racedb/results_reload.h"
#include "server/race_facade.h"
#include "core/protocol/role_rights.h"
#include "server/tcp_server.h"
#include "timing/sent_reads.h"

#include <algorithm>
#include <cctype>
#include <memory>

using namespace protocol;

namespace {

enum class Need { Read, Change, DeviceRead, Save, Count };

bool hasRight(Need need, const RoleRecord& role, int count) {
    switch (need) {
    case Need::Read: return canReadResults(role);
    case Need::Change: return canChangeResults(role);
    case Need::DeviceRead: return canRecordReads(role);
    case Need::Save: return canChangeResults(role) || canRecordReads(role) || canInitialiseResults(role);
    case Need::Count: return count == 0 ? canInitialiseResults(role) : canChangeResults(role);
    }
    return false;
}

// What an operation answers.
struct ResultsReply {
    enum class Kind {
        Ack,      // "ACK"
        Bytes,    // the bytes
        Nak,      // "NAK"
        Refused,  // a refusal: logged with the reason in `bytes`, answered "NAK"
        Declined, // a refusal answered with `bytes`, logged with the reason in `second`
        Nothing,  // no answer (the client asked for nothing)
        Store,    // a whole store: the finish order in `bytes`, then the times in `second`
    };
    Kind kind;
    std::string bytes;
    std::string second;
};

ResultsReply ack() { return {ResultsReply::Kind::Ack, {}, {}}; }
ResultsReply made(bool done) { return done ? ack() : ResultsReply{ResultsReply::Kind::Nak, {}, {}}; }
ResultsReply integer(int value) { return {ResultsReply::Kind::Bytes, intBytes(value), {}}; }
ResultsReply bytes(std::string b) { return {ResultsReply::Kind::Bytes, std::move(b), {}}; }
ResultsReply refused(std::string why) { return {ResultsReply::Kind::Refused, std::move(why), {}}; }
// A save: refused when the files could not be written (the read journal keeps the results).
ResultsReply written(bool done) {
    return done ? ack() : refused("the result files could not be written (is the disk full?)");
}
// A reload of result files (racedb/results_reload.h): answered with how many of the reads since
// they were written were kept and how many could not be, the place it was refused at (0: it
// was made) and why, the typed entries that went and the times that now wait.
ResultsReply reloaded(EventResults& e, ResultsLoad what) {
    const std::optional<ReadsKept> reads = localRaceEvents().reloadResults(e, what);
    if (!reads) return refused("the result files could not be read");
    return bytes(intArrayBytes({reads->kept, reads->lost, reads->refusedAt, static_cast<int>(reads->refusal),
                                reads->typedGone, reads->timesWaiting}));
}
// Integers, or "NAK" when the store had none to give.
ResultsReply integers(const std::optional<std::vector<int>>& values) {
    if (!values) return {ResultsReply::Kind::Nak, {}, {}};
    return bytes(intArrayBytes(*values));
}
ResultsReply store(EventResults& e) {
    auto [fins, times] = wholeResultsStore(e);
    return {ResultsReply::Kind::Store, intArrayBytes(fins), intArrayBytes(times)};
}
// An event derived from this one (null: the event itself).
ResultsReply derivedStore(EventResults& e, std::unique_ptr<EventResults> derived) {
    return store(derived ? *derived : e);
}

// The operation's numbers (n[1] the first after the operation) and its texts, and the desk
// that asks (its log-on, in lower case).
struct Operands {
    const std::vector<int>& n;
    const TcpMessage& m;
    const std::string& desk;
    std::string text(size_t i) const { return m.text(2 + i); }
};

// One row per operation: the fields after it, which of them are texts (the others are
// numbers), the right it needs and its handler. A change answers "ACK" when the store made
// it and "NAK" when the store refused it (the store logs why); a runner or a time the store
// does not hold (racedb/read_limits.h) is refused with its reason whatever the handler answers.
struct ResultsOperation {
    const char* name;
    size_t fields;
    std::vector<size_t> texts;
    Need need;
    ResultsReply (*handler)(EventResults& e, const Operands& o);
    size_t longFields = 0;  // the fields of a longer form (editPlaces' put-back), 0: none
};

using E = EventResults;
using O = Operands;

ResultsReply getBib(E& e, const O& o) {
    std::string bib;
    if (o.n[1] < 1 || !e.getBib(o.n[1], bib)) return refused("place " + std::to_string(o.n[1]) + " is out of range");
    return bytes(bib);
}

ResultsReply getBibs(E& e, const O& o) {
    std::optional<std::string> bibs = e.getBibsInNewlyAllocatedArray(o.n[1], o.n[2]);
    return bibs ? bytes(*bibs) : ResultsReply{ResultsReply::Kind::Nak, {}, {}};
}

ResultsReply getTimes(E& e, const O& o) {
    DebugLog("getTimes:%d,%d", o.n[1], o.n[2]);
    return integers(e.getTimesInNewlyAllocatedArray(o.n[1], o.n[2]));
}

ResultsReply getFins(E& e, const O& o) { return integers(e.getFinsInNewlyAllocatedArray(o.n[1], o.n[2])); }

ResultsReply getSelectTimes(E& e, const O& o) {
    return integers(e.getSelectTimesInNewlyAllocatedArray(o.n[1], o.n[2]));
}

// The keys of a search field for the finishers of a range of places.
ResultsReply getAllSearchData(E& e, const O& o) {
    std::optional<std::vector<int>> fins = e.getFinsInNewlyAllocatedArray(o.n[2], o.n[3]);
    if (!fins) return refused("places out of range");
    std::optional<std::string> keys = searchKeysOfRecords(o.n[1], *fins);
    if (!keys) return refused("field " + std::to_string(o.n[1]) + " has no search area");
    return bytes(*keys);
}

ResultsReply setupSearchField(E&, const O& o) {
    std::optional<std::string> keys = searchKeysOfRecord(o.n[1], o.n[2]);
    if (!keys) return refused("record or count out of range");
    // No key to send is an empty answer: the client asked for none.
    if (keys->empty()) return ResultsReply{ResultsReply::Kind::Nothing, {}, {}};
    return bytes(*keys);
}

// A place and the count it is out of.
ResultsReply placeOf(int place, int count) { return bytes(intBytes(count) + intBytes(place)); }

ResultsReply computePlace(E& e, const O& o) {
    int count = 0;
    const int place = e.computePlace(o.n[1], o.n[2], count);
    return placeOf(place, count);
}

ResultsReply computePlaceNet(E& e, const O& o) {
    int count = 0;
    const int place = e.computePlaceNet(o.n[1], o.n[2], count);
    return placeOf(place, count);
}

ResultsReply computePlaceWaves(E& e, const O& o) {
    int count = 0;
    const int place = e.computePlaceWaves(o.n[2], o.text(1), o.n[3], count);
    return placeOf(place, count);
}

// A device read of a kind (ResultsStore::ReadKind), with the workstation's id of it
// (optional): answered once the race's read journal holds it, with what became of it and the
// read the desk's id stands for in the event (protocol::StoredReadReply; a runner deleted since
// the desk looked him up: the unknown runner's read it became). A read sent again after a lost
// link answers as before without a second store; a read the race can never hold is declined
// for good, with its reason in the log; "NAK" when it was not stored now.
ResultsReply storeRead(E& e, const O& o) {
    const int kind = o.n[1], record = o.n[2], time = o.n[3];
    const std::string id = o.text(4);
    if (id.size() > kSentReadIdLimit) return refused("a read id of " + std::to_string(id.size()) + " characters");
    if (e.name.size() > kSentReadEventLimit) return refused("an event name of " + std::to_string(e.name.size()) + " characters");
    if (o.desk.size() > kSentReadDeskLimit) return refused("a log-on of " + std::to_string(o.desk.size()) + " characters");
    // A runner deleted since the desk looked him up is stored as the unknown runner (storeSentRead).
    if (const std::optional<ReadRefusal> refusal = readRefusal(kind, deviceReadRunner(kind, record), time)) {
        const int code = refusal->why == ReadRefusal::Why::Record ? kReadRefusedRecord
                         : refusal->why == ReadRefusal::Why::Time ? kReadRefusedTime
                                                                  : kReadRefusedKind;
        return {ResultsReply::Kind::Declined, storedReadReplyBytes({code, kind, record, time}), refusal->text};
    }
    const std::optional<SentReadAnswer> answer =
        storeSentRead(e, JournalSentRead{e.name, kind, record, time, id, o.desk}, true);
    if (!answer) return refused("the read of record " + std::to_string(record) + " was not journalled and stored");
    const JournalSentRead& held = answer->read;
    return bytes(storedReadReplyBytes({answer->answer, held.kind, held.record, held.time}));
}

// An entry typed in a workstation's results editor, stored where the timer meant it.
ResultsReply storeEntry(E& e, const O& o) {
    namespace te = typed_entry;
    using Status = ResultsStore::EntryStatus;
    static_assert(static_cast<int>(Status::Moved) == te::kMoved && static_cast<int>(Status::Duplicate) == te::kDuplicate &&
                  static_cast<int>(Status::TimesFull) == te::kTimesFull &&
                  static_cast<int>(Status::FinishersFull) == te::kFinishersFull && static_cast<int>(Status::Ok) == te::kStored &&
                  static_cast<int>(Status::SplitsPair) == te::kSplitsPair);
    const int where = o.n[1], place = o.n[2], parts = o.n[3];
    if (where < te::kEnd || where > te::kReplace) return refused("no entry of kind " + std::to_string(where));
    if ((parts & ~(te::kRunner | te::kTime | te::kRunnerSeen | te::kTimeSeen)) != 0 ||
        (parts & (te::kRunner | te::kTime)) == 0)
        return refused("no entry of parts " + std::to_string(parts));
    // The end row names the row above it (0: none), an insert or a replace its own place.
    if (where == te::kEnd ? place < 0 : place < 1) return refused("place " + std::to_string(place));
    ResultsStore::EditorEntry entry;
    entry.where = static_cast<ResultsStore::EntryWhere>(where);
    entry.place = place;
    // The store refuses a runner the race does not hold and a negative time.
    if (parts & te::kRunner) entry.record = o.n[4];
    if (parts & te::kTime) entry.time = o.n[5];
    if (parts & te::kRunnerSeen) entry.seenRecord = o.n[6];
    if (parts & te::kTimeSeen) entry.seenTime = o.n[7];
    const ResultsStore::EntryStored stored = e.storeEntry(entry);
    if (stored.status == Status::Failed) return refused("the entry could not be stored");
    return bytes(intArrayBytes({static_cast<int>(stored.status), stored.place, stored.finishers, stored.times,
                                stored.finishersMoved, stored.timesMoved}));
}

// A block command, Alt+Up or Alt+Down, or an alignment's repair of a workstation's results
// editor, made in one step from what the timer saw.
ResultsReply changeBlock(E& e, const O& o) {
    namespace bc = block_change;
    using Kind = ResultsStore::BlockKind;
    using Status = ResultsStore::BlockStatus;
    static_assert(static_cast<int>(Kind::Reverse) == bc::kReverse && static_cast<int>(Kind::Swap) == bc::kSwap &&
                  static_cast<int>(Kind::Move) == bc::kMove && static_cast<int>(Kind::Delete) == bc::kDelete &&
                  static_cast<int>(Kind::AddTimes) == bc::kAddTimes && static_cast<int>(Kind::SetTimes) == bc::kSetTimes &&
                  static_cast<int>(Kind::ExchangeDown) == bc::kExchangeDown &&
                  static_cast<int>(Kind::ExchangeUp) == bc::kExchangeUp &&
                  static_cast<int>(Kind::InsertTimes) == bc::kInsertTimes &&
                  static_cast<int>(Kind::InsertRunners) == bc::kInsertRunners);
    static_assert(static_cast<int>(Status::Ok) == bc::kMade && static_cast<int>(Status::Moved) == bc::kMoved &&
                  static_cast<int>(Status::SplitsPair) == bc::kSplitsPair &&
                  static_cast<int>(Status::Full) == bc::kFull && static_cast<int>(Status::Failed) == bc::kFailed &&
                  static_cast<int>(Status::NegativeTime) == bc::kNegativeTime);
    static_assert(kPlaceRunners == bc::kRunners && kPlaceTimes == bc::kTimes);
    const int kind = o.n[1], lists = o.n[2], seen = o.n[7];
    if (kind < bc::kReverse || kind > bc::kInsertRunners) return refused("no block change of kind " + std::to_string(kind));
    if (lists < 0 || lists > (bc::kRunners | bc::kTimes)) return refused("no lists " + std::to_string(lists));
    constexpr int halves = (1 << (2 * bc::kSeenPlaces)) - 1;
    if ((seen & ~(bc::kSeen | halves)) != 0 || ((seen & halves) != 0 && (seen & bc::kSeen) == 0))
        return refused("no places seen " + std::to_string(seen));
    ResultsStore::BlockChange change;
    change.kind = static_cast<Kind>(kind);
    change.lists = static_cast<unsigned>(lists);
    change.x = o.n[3];
    change.a = o.n[4];
    change.b = o.n[5];
    change.time = o.n[6];
    if (seen & bc::kSeen) {
        change.seen.emplace();
        for (int k = 0; k < bc::kSeenPlaces; ++k) {
            ResultsStore::SeenPlace at;
            if (seen & (bc::kSeenRunner << (2 * k))) at.record = o.n[8 + 2 * static_cast<size_t>(k)];
            if (seen & (bc::kSeenTime << (2 * k))) at.time = o.n[9 + 2 * static_cast<size_t>(k)];
            change.seen->push_back(at);
        }
    }
    const ResultsStore::BlockDone done = e.changeBlock(change);
    if (done.status == Status::Failed) return refused("the block change was not made");
    return bytes(intArrayBytes({static_cast<int>(done.status), done.place,
                                (done.follows ? bc::kFollows : 0) | (done.wholeInF5 ? bc::kWholeInF5 : 0)}));

}

// A workstation marks a place it stores as together (an entry typed with both) and no more.
unsigned typedFlags(int flags) { return static_cast<unsigned>(flags) & kPlaceTogether; }

// One of the editor's deletes, erases, placeholders and put-backs, resolved as the timer saw
// the place.
ResultsReply editPlaces(E& e, const O& o) {
    namespace te = typed_entry;
    namespace pe = place_edit;
    using Kind = ResultsStore::EditKind;
    static_assert(static_cast<int>(Kind::Delete) == pe::kDelete &&
                  static_cast<int>(Kind::EraseFrom) == pe::kEraseFrom &&
                  static_cast<int>(Kind::InsertPlaceholder) == pe::kInsertPlaceholder &&
                  static_cast<int>(Kind::RemovePlaceholder) == pe::kRemovePlaceholder &&
                  static_cast<int>(Kind::PutBack) == pe::kPutBack);
    const int kind = o.n[1], place = o.n[2], parts = o.n[3];
    if (kind < pe::kDelete || kind > pe::kPutBack) return refused("no edit of kind " + std::to_string(kind));
    // A put-back, and only it, comes in the longer form.
    const bool putBack = kind == pe::kPutBack;
    if (o.n.size() != static_cast<size_t>(putBack ? pe::kPutBackFields : pe::kFields) + 1)
        return refused("an edit of kind " + std::to_string(kind) + " with " + std::to_string(o.n.size() - 1) +
                       " fields");
    const int neighbours = putBack ? pe::kBeforeRunner | pe::kBeforeTime | pe::kAfterRunner | pe::kAfterTime : 0;
    const int known = te::kRunner | te::kTime | te::kRunnerSeen | te::kTimeSeen | neighbours;
    if ((parts & ~known) != 0 || (parts & (te::kRunner | te::kTime)) == 0)
        return refused("no edit of parts " + std::to_string(parts));
    if (place < 1) return refused("place " + std::to_string(place));
    if (o.n[6] < 0 || o.n[7] < 0) return refused("counts below 0");
    ResultsStore::EditorEdit edit;
    edit.kind = static_cast<Kind>(kind);
    edit.place = place;
    if (parts & te::kRunner) edit.halves |= kPlaceRunners;
    if (parts & te::kTime) edit.halves |= kPlaceTimes;
    if (parts & te::kRunnerSeen) edit.seenRecord = o.n[4];
    if (parts & te::kTimeSeen) edit.seenTime = o.n[5];
    if (putBack) {
        edit.marks = typedFlags(o.n[6]);
        if (parts & pe::kBeforeRunner) edit.before.record = o.n[8];
        if (parts & pe::kBeforeTime) edit.before.time = o.n[9];
        if (parts & pe::kAfterRunner) edit.after.record = o.n[10];
        if (parts & pe::kAfterTime) edit.after.time = o.n[11];
    } else {
        edit.seenFinishers = o.n[6];
        edit.seenTimes = o.n[7];
    }
    const ResultsStore::EditDone done = e.editPlaces(edit);
    if (done.status == ResultsStore::EntryStatus::Failed) return refused("the edit could not be made");
    return bytes(intArrayBytes({static_cast<int>(done.status), done.place, done.finishers, done.times, done.whole ? 1 : 0,
                                static_cast<int>(done.marks)}));
}

ResultsReply timeWaits(E& e, const O&) {
    const std::optional<ResultsStore::TimeWaits> w = e.timeWaits();
    if (!w) return {ResultsReply::Kind::Nak, {}, {}};
    std::vector<int> numbers{w->places, w->first, w->passed, w->last, w->timed, w->olderZeros};
    numbers.insert(numbers.end(), w->olderZeroPlaces.begin(), w->olderZeroPlaces.end());
    return bytes(intArrayBytes(numbers));
}

// A change of whole places: refused with its reason when the store does not make it.
ResultsReply placeChange(int code, const std::string& what) {
    switch (code) {
    case kResultsOk: return ack();
    case kResultsSplitsPair: return refused(what + " would part a runner from the time of his own read");
    case kResultsMoved: return refused(what + ": another runner stands at the place now");
    case kResultsFull: return refused(what + ": the event is full");
    default: return refused(what + " is out of range");
    }
}

ResultsReply insertPlace(E& e, const O& o) {
    return placeChange(e.insertPlace(o.n[1], o.n[2], o.n[3], typedFlags(o.n[4])),
                       "insert at place " + std::to_string(o.n[1]));
}

ResultsReply setPlace(E& e, const O& o) {
    return placeChange(e.setPlace(o.n[1], o.n[2], o.n[3], typedFlags(o.n[4])), "place " + std::to_string(o.n[1]));
}

ResultsReply deletePlace(E& e, const O& o) {
    return placeChange(e.deletePlace(o.n[1], o.n[2]), "delete of place " + std::to_string(o.n[1]));
}

ResultsReply swapPlaces(E& e, const O& o) {
    const int halves = o.n[3];
    if (halves < 1 || halves > static_cast<int>(kPlaceRunners | kPlaceTimes)) return refused("no halves to exchange");
    return placeChange(e.swapPlaces(o.n[1], o.n[2], static_cast<unsigned>(halves)),
                       "exchange of places " + std::to_string(o.n[1]) + " and " + std::to_string(o.n[2]));
}

// The event combined with its select events.
ResultsReply combinedStore(E& e, const O&) { return derivedStore(e, e.deriveEvent(nullptr, true, false)); }

// The event with another one taken away from it, or added to it.
ResultsReply withOtherEvent(E& e, const O& o, bool plus) {
    EventResults* other = localRaceEvents().byName(o.text(1));
    if (!other) return refused("no event \"" + o.text(1) + "\"");
    return derivedStore(e, e.deriveEvent(other, false, plus));
}

const std::vector<ResultsOperation>& resultsOperations() {
    static const std::vector<ResultsOperation> operations = {
        // Counts.
        {"getN_times", 0, {}, Need::Read, [](E& e, const O&) { return integer(e.getN_times()); }},
        {"getN_bibs", 0, {}, Need::Read, [](E& e, const O&) { return integer(e.getN_bibs()); }},
        {"setN_bibs", 1, {}, Need::Count, [](E& e, const O& o) { return made(e.setN_bibs(o.n[1], true)); }},
        {"setN_times", 1, {}, Need::Count, [](E& e, const O& o) { return made(e.setN_times(o.n[1], true)); }},
        // Saving and loading the result files.
        {"save", 0, {}, Need::Save, [](E& e, const O&) { return written(!e.save()); }},
        {"saveBibs", 0, {}, Need::Save, [](E& e, const O&) { return written(!e.saveBibs()); }},
        {"saveTimes", 0, {}, Need::Save, [](E& e, const O&) { return written(!e.saveTimes()); }},
        {"load", 0, {}, Need::Change, [](E& e, const O&) { return reloaded(e, ResultsLoad::Both); }},
        {"loadBibs", 0, {}, Need::Change, [](E& e, const O&) { return reloaded(e, ResultsLoad::FinishOrder); }},
        {"loadTimes", 0, {}, Need::Change, [](E& e, const O&) { return reloaded(e, ResultsLoad::Times); }},
        // Places and times.
        {"getBib", 1, {}, Need::Read, getBib},
        {"getBibs", 2, {}, Need::Read, getBibs},
        {"getTimes", 2, {}, Need::Read, getTimes},
        {"getFins", 2, {}, Need::Read, getFins},
        {"getAllSearchData", 3, {}, Need::Read, getAllSearchData},
        {"setupSearchField", 2, {}, Need::Read, setupSearchField},
        {"getSelectTimes", 2, {}, Need::Read, getSelectTimes},
        {"getSelectIndex", 0, {}, Need::Read, [](E& e, const O&) { return bytes(intArrayBytes(e.getSelectIndex())); }},
        {"getTime", 1, {}, Need::Read, [](E& e, const O& o) { return integer(resultsEntry(e, true, o.n[1])); }},
        {"getFin", 1, {}, Need::Read, [](E& e, const O& o) { return integer(resultsEntry(e, false, o.n[1])); }},
        {"findBib", 3, {3}, Need::Read, [](E& e, const O& o) { return integer(e.findBib(o.n[1], o.n[2], o.text(3))); }},
        {"didFinish", 2, {}, Need::DeviceRead, [](E& e, const O& o) { return integer(e.didFinish(o.n[1], o.n[2])); }},
        {"timeWaits", 0, {}, Need::Read, timeWaits},
        {"findFin", 1, {}, Need::Read, [](E& e, const O& o) { return integer(e.findFin(o.n[1])); }},
        {"findLastFin", 1, {}, Need::Read, [](E& e, const O& o) { return integer(e.findLastFin(o.n[1])); }},
        {"computePlace", 2, {}, Need::Read, computePlace},
        {"computePlaceNet", 2, {}, Need::Read, computePlaceNet},
        {"computePlaceWaves", 3, {1}, Need::Read, computePlaceWaves},
        // Laps.
        {"getLaps", 1, {}, Need::Read, [](E& e, const O& o) { return integer(e.getLaps(o.n[1])); }},
        {"getLapsDiff", 2, {}, Need::Read, [](E& e, const O& o) { return integer(e.getLapsDiff(o.n[1], o.n[2])); }},
        {"averageLap", 1, {}, Need::Read, [](E& e, const O& o) { return integer(e.averageLap(o.n[1])); }},
        {"lastLap", 1, {}, Need::Read, [](E& e, const O& o) { return integer(e.lastLap(o.n[1])); }},
        {"fastestLap", 1, {}, Need::Read, [](E& e, const O& o) { return integer(e.fastestLap(o.n[1])); }},
        // Changes of the finish order and times.
        {"setFin", 2, {}, Need::Change, [](E& e, const O& o) { return made(e.setFin(o.n[1], o.n[2]) == kResultsOk); }},
        {"storeRead", 4, {4}, Need::DeviceRead, storeRead},
        {"setFinEnd", 1, {}, Need::DeviceRead, [](E& e, const O& o) { return made(e.setFin(o.n[1]) == kResultsOk); }},
        {"insertFin", 2, {}, Need::Change, [](E& e, const O& o) { return made(!e.insertFin(o.n[1], o.n[2])); }},
        {"setTime",
         2,
         {},
         Need::Change,
         [](E& e, const O& o) { return made(e.setTime(o.n[1], o.n[2]) == kResultsOk); }},
        {"setTimeEnd", 1, {}, Need::DeviceRead, [](E& e, const O& o) { return made(e.setTime(o.n[1]) == kResultsOk); }},
        {"insertTime",
         2,
         {},
         Need::Change,
         [](E& e, const O& o) { return made(e.insertTime(o.n[1], o.n[2]) == kResultsOk); }},
        {"storeEntry", 7, {}, Need::Change, storeEntry},
        {"changeBlock", protocol::block_change::kFields, {}, Need::Change, changeBlock},

        {"editPlaces", place_edit::kFields, {}, Need::Change, editPlaces, place_edit::kPutBackFields},
        {"deleteFin", 1, {}, Need::Change, [](E& e, const O& o) { return made(e.deleteFin(o.n[1])); }},
        {"deleteTime", 1, {}, Need::Change, [](E& e, const O& o) { return made(e.deleteTime(o.n[1])); }},
        // Whole places.
        {"insertPlace", 4, {}, Need::Change, insertPlace},
        {"setPlace", 4, {}, Need::Change, setPlace},
        {"deletePlace", 2, {}, Need::Change, deletePlace},
        {"swapPlaces", 3, {}, Need::Change, swapPlaces},
        {"firstTogether", 1, {}, Need::Read, [](E& e, const O& o) { return integer(e.firstTogether(o.n[1])); }},
        {"placeFlags", 1, {}, Need::Read, [](E& e, const O& o) { return integer(e.placeFlags(o.n[1])); }},
        // Whole stores: the event's own, combined with its select events, or with another.
        {"getRESDEF", 0, {}, Need::Read, [](E& e, const O&) { return store(e); }},
        {"getRESDEFCombine", 0, {}, Need::Read, combinedStore},
        {"getRESDEFMinus", 1, {1}, Need::Read, [](E& e, const O& o) { return withOtherEvent(e, o, false); }},
        {"getRESDEFPlus", 1, {1}, Need::Read, [](E& e, const O& o) { return withOtherEvent(e, o, true); }},
    };
    return operations;
}

}  // namespace

std::vector<std::string> TCPServer::resultsOperationWords() {
    std::vector<std::string> words;
    for (const ResultsOperation& o : resultsOperations()) words.emplace_back(o.name);
    return words;
}

void TCPServer::resultsRequest(const Message& m) {
    const std::string eventName = m.text(1);
    const std::string operation = m.text(2);
    const std::string request = std::string(kResults) + "|" + operation;
    EventResults* event = m.field(1) ? localRaceEvents().byName(eventName) : nullptr;
    if (!event) {
        refuse(request, "no event \"" + eventName + "\"");
        return;
    }
    const ResultsOperation* op = nullptr;
    for (const ResultsOperation& o : resultsOperations())
        if (operation == o.name) op = &o;
    if (!op) {
        DebugLog("Unknown Result command: %s", operation.c_str());
        sendNak();
        return;
    }
    // An operation with a longer form takes it when more fields come.
    const size_t fields = op->longFields > op->fields && !m.endsAfter(3 + op->fields) ? op->longFields : op->fields;
    if (!m.endsAfter(3 + fields)) {
        refuse(request, "too many fields");
        return;
    }
    std::vector<int> n(fields + 1, 0);
    // A change is made only with every number given; a read takes a missing one as 0.
    const bool change = op->need != Need::Read;
    for (size_t i = 1; i <= fields; ++i) {
        if (std::find(op->texts.begin(), op->texts.end(), i) != op->texts.end()) continue;
        std::optional<int> value = change ? m.strictNumber(2 + i) : numberField(m, 2 + i);
        if (!value) {
            refuse(request, "a missing or non-numeric number");
            return;
        }
        n[i] = *value;
    }
    if (!allowed(hasRight(op->need, role_, n.size() > 1 ? n[1] : 0), request)) return;

    // A log-on is compared without case: its reads are one desk's however it was typed.
    std::string desk = logon().logon;
    std::transform(desk.begin(), desk.end(), desk.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    (void)takeEntryRefusal();
    const ResultsReply reply = op->handler(*event, Operands{n, m, desk});
    // A runner or a time the store would not hold: refused with the store's reason.
    if (const std::optional<ReadRefusal> refusal = takeEntryRefusal()) {
        refuse(request, refusal->text);
        return;
    }
    switch (reply.kind) {
    case ResultsReply::Kind::Ack: sendAck(); return;
    case ResultsReply::Kind::Bytes: sendBytes(reply.bytes); return;
    case ResultsReply::Kind::Nak: sendNak(); return;
    case ResultsReply::Kind::Refused: refuse(request, reply.bytes); return;
    case ResultsReply::Kind::Declined: {
        // A read refused for good is traced where the device reads are, too.
        const std::string line = "Refused \"" + printableText(request) + "\" of \"" + clientName() + "\": " + reply.second;
        logRefusal(line);
        DebugLog("%s", line.c_str());
        sendBytes(reply.bytes);
        return;
    }
    case ResultsReply::Kind::Nothing: return;
    case ResultsReply::Kind::Store:
        if (!sendBytes(reply.bytes)) sendNak();
        else if (!sendBytes(reply.second)) sendNak();
        return;
    }
}
