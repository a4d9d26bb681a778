#include "racedb/results_store.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/settings.h"
#include "racedb/race_events.h"
#include "racedb/results_database_interface.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

LocalEventResults* eventList = nullptr;

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

void logText(int level, const char* method, int line, const std::string& text) { logWrite(level, method, line, text); }

std::string num(long long n) { return std::to_string(n); }

}  // namespace

bool sameEventName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool isSafeEventName(const std::string& name) {
    return name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

// Through the events seam: on a workstation, the server's events.
EventResults* findResdefByName(const std::string& name) { return raceEvents().byName(name); }

LocalEventResults* findResdefByNumber(int n) {
    if (n < 1) return nullptr;
    for (LocalEventResults* e = eventList; e; e = e->next()) {
        if (e->select) continue;
        if (--n == 0) return e;
    }
    return nullptr;
}

// ---- Construction ----

LocalEventResults::LocalEventResults() { setDefaults(); }

LocalEventResults::LocalEventResults(const std::string& eventName) {
    setDefaults();
    name = eventName;
}

LocalEventResults::LocalEventResults(const std::string& eventName, int number) {
    setDefaults();
    name = eventName;
    int capacity = number < 1 ? 10 : number;
    if (capacity > kMaxResultsCapacity) {
        logText(LOG_WARNING, QV_HERE, __LINE__,
                "The requested memory exceeds the limits " + num(capacity));
        capacity = kMaxResultsCapacity;
    }
    allocatedSize = capacity;
    finorder.assign(static_cast<size_t>(capacity) + 1, 0);
    timing.assign(static_cast<size_t>(capacity) + 1, 0);
    placeFlags_.assign(static_cast<size_t>(capacity) + 1, 0);
}

LocalEventResults::~LocalEventResults() = default;

void LocalEventResults::setDefaults() {
    setEditorWindow(nullptr);
    next_ = nullptr;
    pre_event = nullptr;
    preEventName.clear();
    chipFiles.reset();
    time_1 = INT_MIN;
    time_2 = INT_MAX;
    mat_1 = mat_2 = 0;
    round = 0;
    groupid = 0;
    box = 0;
    distance = 0;
    editorLine = 60000;
    editorMode = 1;
    changed = 0;
    select = 0;
    flags = kNumberDefault;
    laps = 0;
    type = kEventDefault;
    distance_type = kMeters;
    lap_difference = 0;
    notFoundAdded = 0;
    pre_event_none = pre_event_earlier = pre_event_later = 0;
    ear = 0;
    ordinal = 0;
    shownFinishers = shownTimes = 0;
    chipAutoLoad = 0;
}

void LocalEventResults::copyDefinition(const EventResults& s) {
    next_ = static_cast<const LocalEventResults&>(s).next_;
    changed = (changed & ~(kFinishOrderChanged | kTimesChanged)) | (s.changed & (kFinishOrderChanged | kTimesChanged));
    select = s.select;
    laps = s.laps;
    type = s.type;
    shownFinishers = s.shownFinishers;
    shownTimes = s.shownTimes;
    name = s.name;
    preEventName = s.preEventName;
    pre_event = s.pre_event;
    chipFiles = s.chipFiles;
    mat_1 = s.mat_1;
    mat_2 = s.mat_2;
    setFlag(kNumberDefault, s.numberDefault());
    editorLine = s.editorLine;
    editorMode = s.editorMode;
    groupid = s.groupid;
    round = s.round;
    box = s.box;
    time_1 = s.time_1;
    time_2 = s.time_2;
    setEditorWindow(s.editorWindow());
    lap_difference = s.lap_difference;
    distance = s.distance;
    setFlag(kSelectTiming, s.selectTiming());
    setFlag(kEditorOpen, s.editorOpen());
    distance_type = s.distance_type;
    notFoundAdded = s.notFoundAdded;
    pre_event_none = s.pre_event_none;
    pre_event_earlier = s.pre_event_earlier;
    pre_event_later = s.pre_event_later;
    ear = s.ear;
    ordinal = s.ordinal;
    chipAutoLoad = s.chipAutoLoad;
}

LocalEventResults* LocalEventResults::findByName(const std::string& text) {
    for (LocalEventResults* e = this; e; e = e->next())
        if (sameEventName(e->name, text)) return e;
    return nullptr;
}

LocalEventResults* LocalEventResults::nextSelectEvent() {
    for (LocalEventResults* e = next_; e; e = e->next())
        if (e->select) return e;
    return nullptr;
}

void LocalEventResults::readResults(const std::function<void(const ResultsArrays&, const ResultsArrays&)>& read) {
    Lock lock(mutex);
    read(finorder, timing);
}

void LocalEventResults::changeResults(const std::function<void(ResultsArrays&, ResultsArrays&, int&)>& change) {
    Lock lock(mutex);
    places_.forget();
    const std::vector<int> before(finorder.begin(), finorder.begin() + (finorder.empty() ? 0 : finCount() + 1));
    change(finorder, timing, allocatedSize);
    // A place keeps its flags only while the same runner stands there.
    placeFlags_.resize(std::max(finorder.size(), timing.size()), 0);
    const int places = std::min(finCount(), static_cast<int>(before.size()) - 1);
    for (int place = 1; place <= places; ++place)
        if (finorder[place] != before[static_cast<size_t>(place)]) setFlags(place, 0);
    clearFlagsAfter(std::max(finCount(), timeCount()));
    for (int place = 1; place <= std::min(finCount(), timeCount()); ++place)
        if (timing[place] == 0) setFlags(place, flagsAt(place) & ~(kPlaceTogether | kPlaceTimeOwed));
}

int LocalEventResults::lapWindow() const { return (lap_difference ? lap_difference : Settings.lapDifference) * 100; }

// ---- Counts and capacity ----

int LocalEventResults::getN_bibs() {
    Lock lock(mutex);
    return finCount();
}

int LocalEventResults::getN_times() {
    Lock lock(mutex);
    return timeCount();
}

bool LocalEventResults::setN_bibs(int n, bool mark) {
    Lock lock(mutex);
    if (n < 0 || n > allocatedSize) {
        logText(LOG_ERROR, QV_HERE, __LINE__, "Received an invalid bibs number " + num(n));
        return false;
    }
    if (!hasFinishOrder()) {
        logText(LOG_ERROR, QV_HERE, __LINE__, "The finorder is nullptr.");
        return false;
    }
    // A cut past a together place takes its time with it.
    if (n < finCount() && togetherFrom(n + 1) > 0 && n < timeCount()) {
        std::fill(timing.begin() + n + 1, timing.begin() + timeCount() + 1, 0);
        timing[0] = n;
        changed |= kTimesChanged;
    }
    // The places cut off lose their runners, and what they knew of them.
    for (int place = n + 1; place <= finCount(); ++place) setFlags(place, 0);
    finorder[0] = n;
    clearFlagsAfter(std::max(n, timeCount()));
    places_.forget();
    if (mark) changed |= kFinishOrderChanged;
    return true;
}

bool LocalEventResults::setN_times(int n, bool mark) {
    Lock lock(mutex);
    if (n < 0 || n > allocatedSize) {
        logText(LOG_ERROR, QV_HERE, __LINE__, "Received an invalid times number " + num(n));
        return false;
    }
    if (!hasTimes()) {
        logText(LOG_ERROR, QV_HERE, __LINE__, "The timing is nullptr.");
        return false;
    }
    // A cut past a together place takes its runner with it.
    if (n < timeCount() && togetherFrom(n + 1) > 0 && n < finCount()) {
        finorder[0] = n;
        places_.forget();
        changed |= kFinishOrderChanged;
    }
    timing[0] = n;
    clearFlagsAfter(std::max(n, finCount()));
    if (mark) changed |= kTimesChanged;
    return true;
}

int LocalEventResults::getAllocatedMemorySize() {
    Lock lock(mutex);
    return allocatedSize;
}

int LocalEventResults::AllocateNewMemorySize(int n) {
    if (n < 1 || n > kMaxResultsCapacity) {
        logText(LOG_ERROR, QV_HERE, __LINE__,
                "The new requested memory exceeds the limits " + num(n));
        return kResultsBadCapacity;
    }
    Lock lock(mutex);
    if (hasFinishOrder() && hasTimes() && allocatedSize >= n) return kResultsOk;
    // The capacity never shrinks while an array holds entries.
    if (hasFinishOrder() || hasTimes()) n = std::max(n, allocatedSize);
    allocatedSize = n;
    finorder.resize(static_cast<size_t>(n) + 1, 0);
    places_.forget();
    timing.resize(static_cast<size_t>(n) + 1, 0);
    placeFlags_.resize(static_cast<size_t>(n) + 1, 0);
    return kResultsOk;
}

void LocalEventResults::SetAllocatedMemorySize(int) {
    logText(LOG_WARNING, QV_HERE, __LINE__,
            "Wrong API usage. It is for Client only.");
}

bool LocalEventResults::ensureArrays(const char* method, bool finishOrder) {
    if (hasFinishOrder() && hasTimes()) return true;
    int records = resultsRecordCount();
    logText(LOG_WARNING, method, __LINE__,
            std::string(finishOrder ? "The finorder is null allocating number of records"
                                    : "The timing is null allocating number of records") +
                num(records));
    AllocateNewMemorySize(records);
    return hasFinishOrder() && hasTimes();
}

// ---- One entry ----

int LocalEventResults::getFin(int place) {
    Lock lock(mutex);
    if (place < 1 || place > finCount()) return -1;
    return finorder[place];
}

int LocalEventResults::getTime(int index) {
    Lock lock(mutex);
    if (index < 1 || index > timeCount()) return -1;
    return timing[index];
}

bool LocalEventResults::getBib(int place, std::string& bib) {
    int record;
    {
        Lock lock(mutex);
        if (place < 1 || place > finCount()) return false;
        record = finorder[place];
    }
    if (record < 0) {
        bib.assign(1, '0');
        return true;
    }
    ResultsDatabaseView* db = resultsDatabase();
    int length = db ? db->bibLength() : 0;
    // A record beyond the database has no key: its bib shows as blanks.
    if (!db || record >= db->recordCount()) bib.assign(static_cast<size_t>(length), ' ');
    else bib.assign(db->bibKey(record).substr(0, static_cast<size_t>(length)));
    return true;
}

// ---- Changes ----

int LocalEventResults::setFin(int record) {
    Lock lock(mutex);
    if (!ensureArrays(QV_HERE, true) || finCount() >= allocatedSize) {
        logText(LOG_ERROR, QV_HERE, __LINE__, "Run out of allocated memory " + num(allocatedSize));
        return kResultsFull;
    }
    finorder[++finorder[0]] = record;
    places_.appended(finorder[0], record);
    changed |= kFinishOrderChanged;
    return kResultsOk;
}

int LocalEventResults::setFin(int place, int record) {
    Lock lock(mutex);
    ensureArrays(QV_HERE, true);
    if (place < 1) {
        logText(LOG_ERROR, QV_HERE, __LINE__,
                "Requested position is out of boundaries " + num(place));
        return kResultsOutOfRange;
    }
    if (place >= allocatedSize) {
        logText(LOG_ERROR, QV_HERE, __LINE__,
                "Attempt to insert at index " + num(place) + " memory is allocated for " + num(allocatedSize));
        return kResultsFull;
    }
    if (place > finCount())
        logText(LOG_WARNING, QV_HERE, __LINE__,
                "Insert at index " + num(place) + " that is greater than " + num(finCount()) +
                    ". The data can be overridden.");
    // Another runner would take the time of this runner's own read.
    if ((flagsAt(place) & kPlaceTogether) && place <= finCount() && finorder[place] != record) {
        logSplit(QV_HERE, place, place);
        return kResultsSplitsPair;
    }
    if (place <= finCount() && finorder[place] != record)
        setFlags(place, flagsAt(place) & ~(kPlaceBibLine | kPlaceTimeOwed));
    finorder[place] = record;
    places_.forget();
    changed |= kFinishOrderChanged;
    return kResultsOk;
}

bool LocalEventResults::insertFin(int place, int record) {
    Lock lock(mutex);
    ensureArrays(QV_HERE, true);
    int count = finCount();
    if (place < 1 || place > count) {
        logText(LOG_ERROR, QV_HERE, __LINE__,
                "Requested position is out of boundaries " + num(place));
        return true;
    }
    if (count >= allocatedSize) {
        logText(LOG_ERROR, QV_HERE, __LINE__,
                "Run out of allocated memory " + num(allocatedSize));
        return true;
    }
    // The later runners would leave the times of their own reads: the runner gets a place of
    // his own, waiting for a time, and the later places move down whole.
    if (togetherFrom(place) > 0) return insertWholePlace(place, record, 0, 0) != kResultsOk;
    std::copy_backward(finorder.begin() + place, finorder.begin() + count + 1, finorder.begin() + count + 2);
    finorder[place] = record;
    finorder[0] = count + 1;
    // A runner's bib-line mark goes with him.
    for (int i = count + 1; i > place; --i)
        setFlags(i, (flagsAt(i) & ~kPlaceBibLine) | (flagsAt(i - 1) & kPlaceBibLine));
    setFlags(place, flagsAt(place) & ~kPlaceBibLine);
    places_.forget();
    changed |= kFinishOrderChanged;
    return false;
}

bool LocalEventResults::deleteFin(int place) {
    Lock lock(mutex);
    int count = finCount();
    if (place < 1 || place > count) {
        logText(LOG_WARNING, QV_HERE, __LINE__,
                "Delete index " + num(place) + " is out of boundaries " + num(count));
        return false;
    }
    // A runner's place that waits for a time goes whole: its "no time" stays with nobody. An
    // editor's placeholder goes as it came, whole only where together places follow.
    if (hasNoTime(place) && place <= timeCount() && (finorder[place] >= 0 || togetherFrom(place) > 0)) {
        deleteWholePlace(place);
        return true;
    }
    if (const int together = togetherFrom(place); together > 0) {
        logSplit(QV_HERE, place, together);
        return false;
    }
    changed |= kFinishOrderChanged;
    std::copy(finorder.begin() + place + 1, finorder.begin() + count + 1, finorder.begin() + place);
    finorder[count] = 0;
    finorder[0] = count - 1;
    for (int i = place; i < count; ++i) setFlags(i, (flagsAt(i) & ~kPlaceBibLine) | (flagsAt(i + 1) & kPlaceBibLine));
    setFlags(count, flagsAt(count) & ~kPlaceBibLine);
    clearFlagsAfter(std::max(count - 1, timeCount()));
    places_.forget();
    return true;
}

int LocalEventResults::setTime(int time) {
    Lock lock(mutex);
    // The times may fill every slot, as the finish order does.
    if (!ensureArrays(QV_HERE, false) || timeCount() >= allocatedSize) {
        logText(LOG_ERROR, QV_HERE, __LINE__, "Run out of allocated memory " + num(allocatedSize));
        return kResultsFull;
    }
    const int index = timeCount() + 1;
    timing[index] = time;
    timing[0] = index;
    changed |= kTimesChanged;
    return kResultsOk;
}

int LocalEventResults::setTime(int index, int time) {
    Lock lock(mutex);
    ensureArrays(QV_HERE, false);
    if (index < 1 || index > timeCount()) return kResultsOutOfRange;
    timing[index] = time;
    // A together place whose time is taken away waits for one.
    if (time == 0) setFlags(index, flagsAt(index) & ~(kPlaceTogether | kPlaceTimeOwed));
    changed |= kTimesChanged;
    return kResultsOk;
}

int LocalEventResults::insertTime(int index, int time) {
    Lock lock(mutex);
    ensureArrays(QV_HERE, false);
    int count = timeCount();
    if (index < 1 || index > count) {
        logText(LOG_ERROR, QV_HERE, __LINE__,
                "Requested position is out of boundaries " + num(index));
        return kResultsOutOfRange;
    }
    if (count >= allocatedSize) {
        logText(LOG_ERROR, QV_HERE, __LINE__,
                "Run out of allocated memory " + num(allocatedSize));
        return kResultsFull;
    }
    if (const int together = togetherFrom(index); together > 0) {
        logSplit(QV_HERE, index, together);
        return kResultsSplitsPair;
    }
    std::copy_backward(timing.begin() + index, timing.begin() + count + 1, timing.begin() + count + 2);
    timing[index] = time;
    timing[0] = count + 1;
    changed |= kTimesChanged;
    return kResultsOk;
}

bool LocalEventResults::deleteTime(int index) {
    Lock lock(mutex);
    int count = timeCount();
    if (index < 1 || index > count) {
        logText(LOG_WARNING, QV_HERE, __LINE__,
                "Delete index " + num(index) + " is out of boundaries " + num(count));
        return false;
    }
    if (const int together = togetherFrom(index); together > 0) {
        logSplit(QV_HERE, index, together);
        return false;
    }
    changed |= kTimesChanged;
    std::copy(timing.begin() + index + 1, timing.begin() + count + 1, timing.begin() + index);
    timing[count] = 0;
    timing[0] = count - 1;
    clearFlagsAfter(std::max(count - 1, finCount()));
    return true;
}

// ---- Reads of a runner ----

int LocalEventResults::didFinish(int record, int time) {
    const int window = lapWindow();
    Lock lock(mutex);
    if (!hasFinishOrder()) return 0;
    if (record < 0)
        logText(LOG_WARNING, QV_HERE, __LINE__, "Received negative index#" + num(record));
    for (int i = lastPlaceOf(record); i >= 1; i = previousPlaceOf(record, i)) {
        int t = timeAt(i);
        bool stored = i < static_cast<int>(timing.size());
        if (type == kEventStart) {
            if (t < time && stored) {
                timing[i] = time;
                if (i <= timeCount()) setFlags(i, flagsAt(i) | kPlaceTogether);
                changed |= kTimesChanged;
            }
            return i;
        }
        if (time == 0) return i;
        if (laps) {
            if (std::abs(static_cast<long long>(t) - time) <= window) return i;
            continue;
        }
        if (t > time && stored) {
            timing[i] = time;
            // The runner's own read gave the place its time.
            if (i <= timeCount() && time != 0) setFlags(i, flagsAt(i) | kPlaceTogether);
            changed |= kTimesChanged;
        }
        return i;
    }
    return 0;
}

int LocalEventResults::getLaps(int record) {
    Lock lock(mutex);
    int n = 0;
    for (int i = 1, count = finCount(); i <= count; ++i)
        if (finorder[i] == record) ++n;
    return n;
}

int LocalEventResults::getLapsDiff(int record, int time) {
    const int window = lapWindow();
    Lock lock(mutex);
    if (!hasFinishOrder() || !hasTimes()) return 1;
    int lap = 1;
    for (int i = lastPlaceOf(record); i >= 1; i = previousPlaceOf(record, i)) {
        if (std::abs(static_cast<long long>(timeAt(i)) - time) < window) return -1;
        ++lap;
    }
    return lap;
}

int LocalEventResults::findFin(int record) {
    Lock lock(mutex);
    for (int i = 1, count = finCount(); i <= count; ++i)
        if (finorder[i] == record) return i;
    return 0;
}

int LocalEventResults::findLastFin(int record) {
    Lock lock(mutex);
    return std::max(lastPlaceOf(record), 0);
}

int LocalEventResults::lastPlaceOf(int record) {
    const int count = finCount();
    if (!places_.known()) {
        const ResultsDatabaseView* db = resultsDatabase();
        places_.build(finorder, db ? db->recordCount() : 0);
    }
    int place = places_.last(record);
    if (place >= 0) return place;
    for (place = count; place >= 1; --place)
        if (finorder[place] == record) return place;
    return 0;
}

int LocalEventResults::previousPlaceOf(int record, int place) {
    if (record >= 0) return places_.previous(place);
    while (--place >= 1)
        if (finorder[place] == record) return place;
    return 0;
}

int LocalEventResults::findBib(int from, int field, const std::string& text) {
    ResultsDatabaseView* db = resultsDatabase();
    int length = db ? db->fieldSearchLength(field) : -1;
    if (length < 0) return -1;
    std::string key = text.substr(0, static_cast<size_t>(length));
    key.resize(static_cast<size_t>(length), ' ');
    const int records = db->recordCount();
    Lock lock(mutex);
    const int count = finCount();
    for (int k = 0; k < count; ++k) {
        int j = static_cast<int>(((static_cast<long long>(from) + k + 1) % count + count) % count);
        int record = finorder[j + 1];
        if (record < 0 || record >= records) continue;
        if (db->fieldSearchKey(field, record).substr(0, static_cast<size_t>(length)) == key) return j;
    }
    return -1;
}

// ---- Range copies ----

namespace {

// The checks shared by the range copies; false (logged) when the range is refused.
bool rangeAccepted(const char* method, int i1, int i2, long long bytes, bool textBlock, int capacity, bool timesRange,
                   bool arrayPresent, const char* missingText) {
    long long n = static_cast<long long>(i2) - i1;
    if (i1 < 0 || i2 < 0) {
        logText(LOG_ERROR, method, __LINE__,
                "Method is called with invalid parameters i1=" + num(i1) + " i2=" + num(i2));
        return false;
    }
    if (textBlock ? n <= 0 : n < 0) {
        logText(LOG_ERROR, method, __LINE__, "Requested negative memory " + num(n));
        return false;
    }
    if (bytes > kMaxResultsCapacity) {
        logText(LOG_ERROR, method, __LINE__, "Requested too much memory " + num(n));
        return false;
    }
    if (static_cast<long long>(i1) + 1 > capacity) {
        logText(LOG_ERROR, method, __LINE__,
                std::string(timesRange ? "Requested time location " : "Requested bib location ") + num(i1) +
                    " exceeds allocated memory " + num(capacity));
        return false;
    }
    if (!arrayPresent) {
        logText(LOG_ERROR, method, __LINE__, missingText);
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> LocalEventResults::getBibsInNewlyAllocatedArray(int i1, int i2) {
    const char* method = QV_HERE;
    ResultsDatabaseView* db = resultsDatabase();
    const int length = db ? db->bibLength() : 0;
    const int records = db ? db->recordCount() : 0;
    long long n = static_cast<long long>(i2) - i1;
    Lock lock(mutex);
    if (!rangeAccepted(method, i1, i2, n * length + 1, true, allocatedSize, false, hasFinishOrder(),
                       "The bib container is null."))
        return std::nullopt;
    std::string block(static_cast<size_t>(n * length), ' ');
    const int count = finCount();
    for (long long k = 0; k < n; ++k) {
        long long place = i1 + k + 1;
        if (place > count) continue;
        int record = finorder[static_cast<size_t>(place)];
        if (record < 0 || record >= records) continue;
        const std::string key = db->bibKey(record).substr(0, static_cast<size_t>(length));
        block.replace(static_cast<size_t>(k * length), key.size(), key);
    }
    return block;
}

std::optional<std::vector<int>> LocalEventResults::getFinsInNewlyAllocatedArray(int i1, int i2) {
    long long n = static_cast<long long>(i2) - i1;
    Lock lock(mutex);
    if (!rangeAccepted(QV_HERE, i1, i2, n * 4, false, allocatedSize, false,
                       hasFinishOrder(), "The bib container is null."))
        return std::nullopt;
    std::vector<int> out(static_cast<size_t>(n), 0);
    const long long count = finCount();
    for (long long k = 0; k < n && i1 + k + 1 <= count; ++k) out[k] = finorder[static_cast<size_t>(i1 + k + 1)];
    return out;
}

std::optional<std::vector<int>> LocalEventResults::getTimesInNewlyAllocatedArray(int i1, int i2) {
    long long n = static_cast<long long>(i2) - i1;
    Lock lock(mutex);
    if (!rangeAccepted(QV_HERE, i1, i2, n * 4, false, allocatedSize, true,
                       hasTimes(), "The time container is null."))
        return std::nullopt;
    std::vector<int> out(static_cast<size_t>(n), -1);
    const long long count = timeCount();
    for (long long k = 0; k < n && i1 + k + 1 <= count; ++k) out[k] = timing[static_cast<size_t>(i1 + k + 1)];
    return out;
}

std::optional<std::vector<int>> LocalEventResults::getSelectTimesInNewlyAllocatedArray(int i1, int i2) {
    const char* method = QV_HERE;
    long long n = static_cast<long long>(i2) - i1;
    {
        Lock lock(mutex);
        if (!rangeAccepted(method, i1, i2, n * 4, false, allocatedSize, true, hasFinishOrder(),
                           "The bib container is null."))
            return std::nullopt;
    }
    LocalEventResults* selectEvent = nextSelectEvent();
    if (!selectEvent) {
        logText(LOG_ERROR, method, __LINE__, "The event results are null.");
        return std::nullopt;
    }
    const int records = resultsRecordCount();
    if (records < 1 || records > kMaxResultsCapacity) {
        logText(LOG_ERROR, method, __LINE__, "Invalid number of records " + num(records));
        return std::nullopt;
    }
    // Each runner's last select time, read under the select event's own lock.
    std::vector<int> selectTimes(static_cast<size_t>(records), 0);
    {
        auto lock = selectEvent->hold();
        for (int i = 1, count = selectEvent->finCount(); i <= count; ++i) {
            int record = selectEvent->finorder[i];
            if (record >= 0 && record < records) selectTimes[record] = selectEvent->timeAt(i);
        }
    }
    Lock lock(mutex);
    std::vector<int> out(static_cast<size_t>(n), 0);
    const long long count = finCount();
    for (long long k = 0; k < n && i1 + k + 1 <= count; ++k) {
        int record = finorder[static_cast<size_t>(i1 + k + 1)];
        if (record >= 0 && record < records && selectTimes[record] != 0) out[k] = selectTimes[record];
    }
    return out;
}

std::optional<std::string> LocalEventResults::getAllSearchData(int, int, int) {
    logText(LOG_WARNING, QV_HERE, __LINE__, "Wrong API usage. It is for Client only.");
    return std::nullopt;
}

void LocalEventResults::setupSearchField(int, int) {
    logText(LOG_WARNING, QV_HERE, __LINE__, "Wrong API usage. It is for Client only.");
}

std::vector<int> LocalEventResults::getSelectIndex() {
    const int records = std::max(0, resultsRecordCount());
    Lock lock(mutex);
    selectIndex.assign(static_cast<size_t>(records), 0);
    for (int i = 1, count = finCount(); i <= count; ++i) {
        int record = finorder[i];
        if (record >= 0 && record < records) selectIndex[record] = i;
    }
    return selectIndex;
}

// ---- Change detection ----

void LocalEventResults::fetchCounts() {
    Lock lock(mutex);
    shownFinishers = finCount();
    shownTimes = timeCount();
}

int LocalEventResults::countsChanged() {
    Lock lock(mutex);
    if (!hasFinishOrder() || !hasTimes()) return 0;
    if (finCount() == shownFinishers && timeCount() == shownTimes) return 0;
    shownFinishers = finCount();
    shownTimes = timeCount();
    return 1;
}
