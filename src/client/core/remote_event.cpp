#include "client/core/remote_event.h"

#include "client/core/device_read_queue.h"
#include "client/core/results_requests.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "racedb/record_store.h"

#include <algorithm>

using namespace protocol;
namespace op = protocol::results_op;

namespace {

std::string num(long long n) { return std::to_string(n); }

// The entries of a range copy, nullopt without a request when the range is empty or too long.
std::optional<int> rangeCount(int i1, int i2) {
    const long long n = static_cast<long long>(i2) - i1;
    if (i1 < 0 || n < 1 || n > kMaxResultsRangeEntries) return std::nullopt;
    return static_cast<int>(n);
}

// The bib's key length: the first search field's, from the race's form.
int bibKeyLength() {
    int field = 0, length = 0;
    return recordStore().firstSearchField(field, length) == RecordStatus::Ok ? length : 0;
}

}  // namespace

RemoteEvent::RemoteEvent(TCPClient& link, const std::string& eventName) : LocalEventResults(eventName), link_(link) {}

std::optional<std::string> RemoteEvent::request(const char* operation, const std::vector<std::string>& fields,
                                                size_t limit) {
    std::optional<std::string> text = resultsRequest(name, operation, fields, limit);
    if (!text)
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 std::string("Not sent: ") + operation + " of event \"" + name +
                     "\" has a name or text the request cannot carry");
    return text;
}

int RemoteEvent::number(const char* operation, const std::vector<std::string>& fields, int failure) {
    std::optional<std::string> text = request(operation, fields);
    if (!text) return failure;
    return resultsNumber(link_, *text).value_or(failure);
}

bool RemoteEvent::change(const char* operation, const std::vector<std::string>& fields) {
    std::optional<std::string> text = request(operation, fields);
    return text && resultsChange(link_, *text);
}

int RemoteEvent::place(const char* operation, const std::vector<std::string>& fields, int& count) {
    std::optional<std::string> text = request(operation, fields);
    if (!text) return -1;
    std::optional<ResultsPlace> p = resultsPlace(link_, *text);
    if (!p) return -1;
    count = p->count;
    return p->place;
}

std::optional<std::vector<int>> RemoteEvent::numbers(const char* operation, int i1, int i2) {
    std::optional<int> n = rangeCount(i1, i2);
    if (!n) return std::nullopt;
    std::optional<std::string> text = request(operation, {num(i1), num(i2)});
    if (!text) return std::nullopt;
    return resultsNumbers(link_, *text, *n);
}

// ---- Counts and capacity ----

int RemoteEvent::getN_bibs() { return number(op::kGetNBibs, {}, 0); }
int RemoteEvent::getN_times() { return number(op::kGetNTimes, {}, 0); }
// The server marks the store changed itself.
bool RemoteEvent::setN_bibs(int n, bool) { return change(op::kSetNBibs, {num(n)}); }
bool RemoteEvent::setN_times(int n, bool) { return change(op::kSetNTimes, {num(n)}); }

void RemoteEvent::SetAllocatedMemorySize(int n) {
    if (n < 1 || n > kMaxResultsCapacity) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "The new requested memory exceeds the limits " + num(n));
        return;
    }
    std::lock_guard lock(mutex);
    capacity_ = n;
}

int RemoteEvent::getAllocatedMemorySize() {
    std::lock_guard lock(mutex);
    return capacity_;
}

int RemoteEvent::AllocateNewMemorySize(int n) {
    if (n < 1 || n > kMaxResultsCapacity) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "The new requested memory exceeds the limits " + num(n));
        return kResultsBadCapacity;
    }
    std::lock_guard lock(mutex);
    capacity_ = std::max(capacity_, n);
    return kResultsOk;
}

// ---- One entry ----

int RemoteEvent::getFin(int place) { return number(op::kGetFin, {num(place)}, -1); }
int RemoteEvent::getTime(int place) { return number(op::kGetTime, {num(place)}, -1); }

bool RemoteEvent::getBib(int place, std::string& bib) {
    logWrite(LOG_TRACE, QV_HERE, __LINE__, "__ START OF THE METHOD __");
    std::optional<std::string> text = request(op::kGetBib, {num(place)});
    if (!text) return false;
    std::optional<std::string> reply = resultsText(link_, *text, static_cast<size_t>(std::max(0, bibKeyLength())));
    if (!reply || reply->empty()) return false;
    bib = *reply;
    return true;
}

// ---- Changes ----

int RemoteEvent::setFin(int record) { return change(op::kSetFinEnd, {num(record)}) ? kResultsOk : kResultsNotDone; }
int RemoteEvent::setFin(int place, int record) {
    return change(op::kSetFin, {num(place), num(record)}) ? kResultsOk : kResultsNotDone;
}
bool RemoteEvent::insertFin(int place, int record) { return !change(op::kInsertFin, {num(place), num(record)}); }
bool RemoteEvent::deleteFin(int place) { return change(op::kDeleteFin, {num(place)}); }
int RemoteEvent::setTime(int time) { return change(op::kSetTimeEnd, {num(time)}) ? kResultsOk : kResultsNotDone; }
int RemoteEvent::setTime(int place, int time) {
    return change(op::kSetTime, {num(place), num(time)}) ? kResultsOk : kResultsNotDone;
}
int RemoteEvent::insertTime(int place, int time) {
    return change(op::kInsertTime, {num(place), num(time)}) ? kResultsOk : kResultsNotDone;
}
bool RemoteEvent::deleteTime(int place) { return change(op::kDeleteTime, {num(place)}); }

// ---- Reads of a runner ----

ResultsStore::ReadStore RemoteEvent::storeRead(ReadKind kind, int record, int time) {
    deviceReadQueue().push(QueuedRead{name, kind, record, time, {}});
    return ReadStore::Queued;
}

std::optional<ResultsStore::TimeWaits> RemoteEvent::timeWaits() {
    std::optional<std::string> text = request(op::kTimeWaits);
    constexpr int kNumbers = 6 + TimeWaits::kOlderZerosNamed;
    std::optional<std::vector<int>> n = text ? resultsNumbers(link_, *text, kNumbers) : std::nullopt;
    if (!n) return std::nullopt;
    TimeWaits waits{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]};
    std::copy(n->begin() + 6, n->end(), waits.olderZeroPlaces.begin());
    return waits;
}

ResultsStore::EntryStored RemoteEvent::storeEntry(const EditorEntry& entry) {
    namespace te = typed_entry;
    int parts = 0;
    if (entry.record) parts |= te::kRunner;
    if (entry.time) parts |= te::kTime;
    if (entry.seenRecord) parts |= te::kRunnerSeen;
    if (entry.seenTime) parts |= te::kTimeSeen;
    std::optional<std::string> text =
        request(op::kStoreEntry, {num(static_cast<int>(entry.where)), num(entry.place), num(parts), num(entry.record.value_or(0)),
                                  num(entry.time.value_or(0)), num(entry.seenRecord.value_or(0)),
                                  num(entry.seenTime.value_or(0))});
    std::optional<std::vector<int>> n = text ? resultsNumbers(link_, *text, te::kReplyNumbers, true) : std::nullopt;
    EntryStored stored;
    if (!n || (*n)[0] < te::kStored || (*n)[0] > te::kSplitsPair) return stored;
    stored.status = static_cast<EntryStatus>((*n)[0]);
    stored.place = (*n)[1];
    stored.finishers = (*n)[2];
    stored.times = (*n)[3];
    stored.finishersMoved = (*n)[4];
    stored.timesMoved = (*n)[5];
    return stored;
}

ResultsStore::BlockDone RemoteEvent::changeBlock(const BlockChange& change) {
    namespace bc = block_change;
    std::vector<std::string> fields{num(static_cast<int>(change.kind)), num(change.lists), num(change.x),
                                    num(change.a),  num(change.b),       num(change.time)};
    int seen = 0;
    std::vector<std::string> halves;
    for (size_t k = 0; k < static_cast<size_t>(bc::kSeenPlaces); ++k) {
        const SeenPlace at = change.seen && k < change.seen->size() ? (*change.seen)[k] : SeenPlace{};
        if (at.record) seen |= bc::kSeenRunner << (2 * k);
        if (at.time) seen |= bc::kSeenTime << (2 * k);
        halves.push_back(num(at.record.value_or(0)));
        halves.push_back(num(at.time.value_or(0)));
    }
    if (change.seen) seen |= bc::kSeen;
    fields.push_back(num(seen));
    fields.insert(fields.end(), halves.begin(), halves.end());
    std::optional<std::string> text = request(op::kChangeBlock, fields, kBlockRequestLimit);
    std::optional<std::vector<int>> n = text ? resultsNumbers(link_, *text, bc::kReplyNumbers, true) : std::nullopt;
    BlockDone done;
    if (!n || (*n)[0] < bc::kMade || (*n)[0] > bc::kNegativeTime) return done;
    done.status = static_cast<BlockStatus>((*n)[0]);
    done.place = (*n)[1];
    done.follows = (*n)[2] & bc::kFollows;
    done.wholeInF5 = (*n)[2] & bc::kWholeInF5;
    return done;
}

ResultsStore::EditDone RemoteEvent::editPlaces(const EditorEdit& edit) {
    namespace te = typed_entry;
    int parts = 0;
    if (edit.halves & kPlaceRunners) parts |= te::kRunner;
    if (edit.halves & kPlaceTimes) parts |= te::kTime;
    if (edit.seenRecord) parts |= te::kRunnerSeen;
    if (edit.seenTime) parts |= te::kTimeSeen;
    const bool putBack = edit.kind == EditKind::PutBack;
    if (putBack) {
        // Which halves of the neighbours there were.
        namespace pe = place_edit;
        if (edit.before.record) parts |= pe::kBeforeRunner;
        if (edit.before.time) parts |= pe::kBeforeTime;
        if (edit.after.record) parts |= pe::kAfterRunner;
        if (edit.after.time) parts |= pe::kAfterTime;
    }
    std::vector<std::string> fields{num(static_cast<int>(edit.kind)), num(edit.place), num(parts),
                                    num(edit.seenRecord.value_or(0)), num(edit.seenTime.value_or(0))};
    if (putBack) {
        for (const int n : {static_cast<int>(edit.marks & kPlaceTogether), 0, edit.before.record.value_or(0),
                            edit.before.time.value_or(0), edit.after.record.value_or(0), edit.after.time.value_or(0)})
            fields.push_back(num(n));
    } else {
        fields.push_back(num(edit.seenFinishers));
        fields.push_back(num(edit.seenTimes));
    }
    std::optional<std::string> text =
        request(op::kEditPlaces, fields, putBack ? kBlockRequestLimit : kResultsRequestLimit);
    std::optional<std::vector<int>> n =
        text ? resultsNumbers(link_, *text, place_edit::kReplyNumbers, true) : std::nullopt;
    EditDone done;
    if (!n || (*n)[0] < te::kStored || (*n)[0] > te::kSplitsPair) return done;
    done.status = static_cast<EntryStatus>((*n)[0]);
    done.place = (*n)[1];
    done.finishers = (*n)[2];
    done.times = (*n)[3];
    done.whole = (*n)[4] != 0;
    done.marks = static_cast<unsigned>((*n)[5]) & kPlaceFlagsKnown;
    return done;
}

// ---- Whole places ----

int RemoteEvent::insertPlace(int place, int record, int time, unsigned flags) {
    const bool made = change(op::kInsertPlace, {num(place), num(record), num(time), num(flags & kPlaceTogether)});
    return made ? kResultsOk : kResultsNotDone;
}
int RemoteEvent::setPlace(int place, int record, int time, unsigned flags) {
    const bool made = change(op::kSetPlace, {num(place), num(record), num(time), num(flags & kPlaceTogether)});
    return made ? kResultsOk : kResultsNotDone;
}
int RemoteEvent::deletePlace(int place, int record) {
    return change(op::kDeletePlace, {num(place), num(record)}) ? kResultsOk : kResultsNotDone;
}
int RemoteEvent::swapPlaces(int a, int b, unsigned halves) {
    return change(op::kSwapPlaces, {num(a), num(b), num(halves)}) ? kResultsOk : kResultsNotDone;
}
int RemoteEvent::firstTogether(int from) { return number(op::kFirstTogether, {num(from)}, -1); }
int RemoteEvent::placeFlags(int place) { return number(op::kPlaceFlags, {num(place)}, -1); }

int RemoteEvent::didFinish(int record, int time) { return number(op::kDidFinish, {num(record), num(time)}, -1); }
int RemoteEvent::getLaps(int record) { return number(op::kGetLaps, {num(record)}, -1); }
int RemoteEvent::getLapsDiff(int record, int time) { return number(op::kGetLapsDiff, {num(record), num(time)}, -1); }
int RemoteEvent::findFin(int record) { return number(op::kFindFin, {num(record)}, -1); }
int RemoteEvent::findLastFin(int record) { return number(op::kFindLastFin, {num(record)}, -1); }
int RemoteEvent::findBib(int from, int field, const std::string& text) {
    return number(op::kFindBib, {num(from), num(field), text}, -1);
}

// ---- Range copies ----

std::optional<std::string> RemoteEvent::getBibsInNewlyAllocatedArray(int i1, int i2) {
    const int length = bibKeyLength();
    std::optional<int> n = rangeCount(i1, i2);
    if (!n || length < 1) return std::nullopt;
    std::optional<std::string> text = request(op::kGetBibs, {num(i1), num(i2)});
    if (!text) return std::nullopt;
    return resultsKeys(link_, *text, *n, length);
}

std::optional<std::vector<int>> RemoteEvent::getFinsInNewlyAllocatedArray(int i1, int i2) {
    return numbers(op::kGetFins, i1, i2);
}

std::optional<std::vector<int>> RemoteEvent::getTimesInNewlyAllocatedArray(int i1, int i2) {
    return numbers(op::kGetTimes, i1, i2);
}

std::optional<std::vector<int>> RemoteEvent::getSelectTimesInNewlyAllocatedArray(int i1, int i2) {
    return numbers(op::kGetSelectTimes, i1, i2);
}

std::optional<std::string> RemoteEvent::getAllSearchData(int field, int i1, int i2) {
    int length = -1;
    if (recordStore().searchLength(field, length) != RecordStatus::Ok) length = -1;
    std::optional<int> n = rangeCount(i1, i2);
    if (!n || length < 1) return std::nullopt;
    std::optional<std::string> text = request(op::kGetAllSearchData, {num(field), num(i1), num(i2)});
    if (!text) return std::nullopt;
    return resultsKeys(link_, *text, *n, length, true);
}

std::vector<int> RemoteEvent::getSelectIndex() {
    // Built here from a snapshot of the finish order: the server's own answer carries no count.
    std::vector<int> index;
    std::optional<int> records = serverRecordCount(link_);
    std::optional<std::string> text = request(op::kGetRESDEF);
    std::optional<ResultsSnapshot> s = records && text ? resultsSnapshot(link_, *text) : std::nullopt;
    if (s && *records > 0 && *records <= kMaxResultsCapacity) {
        index.assign(static_cast<size_t>(*records), 0);
        for (int i = 1; i <= s->finorder[0]; ++i) {
            const int record = s->finorder[static_cast<size_t>(i)];
            if (record >= 0 && record < *records) index[static_cast<size_t>(record)] = i;
        }
    }
    std::lock_guard lock(mutex);
    selectIndex = index;
    return index;
}

// ---- Change detection ----

void RemoteEvent::fetchCounts() {
    const int finishers = getN_bibs();
    const int times = getN_times();
    std::lock_guard lock(mutex);
    shownFinishers = finishers;
    shownTimes = times;
}

int RemoteEvent::countsChanged() {
    std::optional<std::string> fins = request(op::kGetNBibs);
    std::optional<std::string> times = request(op::kGetNTimes);
    std::optional<int> finishers = fins ? resultsNumber(link_, *fins) : std::nullopt;
    std::optional<int> timeCount = finishers && times ? resultsNumber(link_, *times) : std::nullopt;
    if (!finishers || !timeCount || *finishers < 0 || *timeCount < 0) return 2;
    std::lock_guard lock(mutex);
    if (*finishers == shownFinishers && *timeCount == shownTimes) return 0;
    shownFinishers = *finishers;
    shownTimes = *timeCount;
    return 1;
}

// ---- Result files on the server: false when done ----

std::optional<ReadsKept> RemoteEvent::reload(ResultsLoad what) {
    const char* operation = what == ResultsLoad::Both          ? op::kLoad
                            : what == ResultsLoad::FinishOrder ? op::kLoadBibs
                                                               : op::kLoadTimes;
    std::optional<std::string> text = request(operation);
    if (!text) return std::nullopt;
    std::optional<std::vector<int>> reads = resultsNumbers(link_, *text, protocol::kLoadReplyNumbers, true);
    if (!reads) return std::nullopt;
    const std::vector<int>& n = *reads;
    ReadsKept kept{n[0], n[1], n[4], n[5], n[2], ReloadRefusal::None};
    if (kept.refusedAt > 0) kept.refusal = n[3] == static_cast<int>(ReloadRefusal::TakesTime) ? ReloadRefusal::TakesTime
                                                                                             : ReloadRefusal::Parts;
    return kept;
}

bool RemoteEvent::load() { return !reload(ResultsLoad::Both); }
bool RemoteEvent::loadBibs() { return !reload(ResultsLoad::FinishOrder); }
bool RemoteEvent::loadTimes() { return !reload(ResultsLoad::Times); }
bool RemoteEvent::save() { return !change(op::kSave); }
bool RemoteEvent::saveBibs() { return !change(op::kSaveBibs); }
bool RemoteEvent::saveTimes() { return !change(op::kSaveTimes); }

// ---- Places and laps ----

int RemoteEvent::computePlace(int record, int field, int& count) {
    return place(op::kComputePlace, {num(record), num(field)}, count);
}
int RemoteEvent::computePlaceNet(int record, int field, int& count) {
    return place(op::kComputePlaceNet, {num(record), num(field)}, count);
}
int RemoteEvent::computePlaceWaves(int record, const std::string& startEvent, int field, int& count) {
    return place(op::kComputePlaceWaves, {startEvent, num(record), num(field)}, count);
}
int RemoteEvent::averageLap(int record) { return number(op::kAverageLap, {num(record)}, -1); }
int RemoteEvent::fastestLap(int record) { return number(op::kFastestLap, {num(record)}, -1); }
int RemoteEvent::lastLap(int record) { return number(op::kLastLap, {num(record)}, -1); }

int RemoteEvent::sortByTime() {
    logWrite(LOG_WARNING, QV_HERE, __LINE__, "The server does not sort an event's results");
    return kResultsNotDone;
}

int RemoteEvent::sortByBib() {
    logWrite(LOG_WARNING, QV_HERE, __LINE__, "The server does not sort an event's results");
    return kResultsNotDone;
}

// ---- Snapshots ----

std::unique_ptr<EventResults> RemoteEvent::deriveEvent(EventResults* second, bool combine, bool plus) {
    std::optional<std::string> text = combine ? request(op::kGetRESDEFCombine)
                                      : !second
                                          ? request(op::kGetRESDEF)
                                          : request(plus ? op::kGetRESDEFPlus : op::kGetRESDEFMinus, {second->name});
    if (!text) return nullptr;
    std::optional<ResultsSnapshot> s = resultsSnapshot(link_, *text);
    if (!s) return nullptr;
    auto copy = std::make_unique<LocalEventResults>();
    {
        std::lock_guard lock(mutex);
        copy->copyDefinition(*this);
    }
    auto lock = copy->hold();
    // The snapshot's lists (element 0 the count) as the copy's places, room for every entry sent.
    auto entries = [](const std::vector<int>& list) {
        const size_t count = list.empty() ? 0 : std::min(static_cast<size_t>(std::max(list[0], 0)), list.size() - 1);
        return list.empty() ? std::vector<int>() : std::vector<int>(list.begin() + 1, list.begin() + 1 + count);
    };
    const size_t room = std::max<size_t>({s->finorder.size(), s->timing.size(), 2}) - 1;
    PlaceList& places = copy->placeList();
    places.reserve(static_cast<int>(room));
    places.setAll(entries(s->finorder), entries(s->timing), {});
    return copy;
}
