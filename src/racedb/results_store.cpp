#include "racedb/results_store.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/settings.h"
#include "racedb/places_edit_journal.h"
#include "racedb/race_events.h"
#include "racedb/read_limits.h"
#include "racedb/results_database_interface.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

LocalEventResults* eventList = nullptr;

using Lock = std::lock_guard<EventMutex>;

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
    list_.reserve(capacity);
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
    read(list_.finishOrder(), list_.times());
}

void LocalEventResults::shiftTimes(int hundredths) {
    const PlacesEdit noted(*this);
    Lock lock(mutex);
    PlaceList& places = list();
    std::vector<int> times(places.times().begin() + (places.allocated() ? 1 : 0),
                           places.times().begin() + (places.allocated() ? 1 + places.timeCount() : 0));
    bool moved = false;
    for (int place = 1; place <= static_cast<int>(times.size()); ++place) {
        // A place that waits for its time gets none made up.
        int& time = times[static_cast<size_t>(place - 1)];
        if (!places.hasTime(place) || time == 0) continue;
        time = static_cast<int>(std::clamp<long long>(static_cast<long long>(time) + hundredths, INT_MIN, INT_MAX));
        // A shift that would leave a time the results cannot hold is made nowhere.
        if (notHeld(QV_HERE, std::nullopt, time, false)) return;
        moved = true;
    }
    // The shifted times are saved with the event's next save.
    if (moved) (void)places.retime(1, times);
}

void LocalEventResults::replaceResults(const std::vector<int>& finishOrder, const std::vector<int>& times) {
    const PlacesEdit noted(*this);
    Lock lock(mutex);
    PlaceList& places = list();
    // A place keeps its marks where the same runner and time stand.
    std::vector<unsigned char> marks = places.marksOf(std::max(finishOrder.size(), times.size()));
    for (size_t i = 0; i < marks.size(); ++i) {
        const PlaceList::Place was = places.at(static_cast<int>(i) + 1);
        const bool sameRunner = i < finishOrder.size() ? was.runner == finishOrder[i] : !was.runner;
        const bool sameTime = i < times.size() ? was.time == times[i] : !was.time;
        if (!sameRunner || !sameTime) marks[i] = 0;
    }
    places.setAll(finishOrder, times, marks);
    changed |= kResultsChanged;
}

int LocalEventResults::lapWindow() const { return (lap_difference ? lap_difference : Settings.lapDifference) * 100; }

// ---- Counts and capacity ----

int LocalEventResults::getN_bibs() {
    Lock lock(mutex);
    return list_.finishers();
}

int LocalEventResults::getN_times() {
    Lock lock(mutex);
    return list_.timeCount();
}

bool LocalEventResults::setN_bibs(int n, bool mark) {
    const PlacesEdit noted(*this);
    Lock lock(mutex);
    PlaceList& places = list();
    if (n < 0 || n > places.capacity()) {
        logText(LOG_ERROR, QV_HERE, __LINE__, "Received an invalid bibs number " + num(n));
        return false;
    }
    if (!places.allocated()) {
        logText(LOG_ERROR, QV_HERE, __LINE__, "The finorder is nullptr.");
        return false;
    }
    const unsigned before = changed;
    places.cutRunners(n);
    if (!mark) changed = (changed & ~kFinishOrderChanged) | (before & kFinishOrderChanged);
    return true;
}

bool LocalEventResults::setN_times(int n, bool mark) {
    const PlacesEdit noted(*this);
    Lock lock(mutex);
    PlaceList& places = list();
    if (n < 0 || n > places.capacity()) {
        logText(LOG_ERROR, QV_HERE, __LINE__, "Received an invalid times number " + num(n));
        return false;
    }
    if (!places.allocated()) {
        logText(LOG_ERROR, QV_HERE, __LINE__, "The timing is nullptr.");
        return false;
    }
    const unsigned before = changed;
    places.cutTimes(n);
    if (!mark) changed = (changed & ~kTimesChanged) | (before & kTimesChanged);
    return true;
}

int LocalEventResults::getAllocatedMemorySize() {
    Lock lock(mutex);
    return list_.capacity();
}

int LocalEventResults::AllocateNewMemorySize(int n) {
    if (n < 1 || n > kMaxResultsCapacity) {
        logText(LOG_ERROR, QV_HERE, __LINE__,
                "The new requested memory exceeds the limits " + num(n));
        return kResultsBadCapacity;
    }
    Lock lock(mutex);
    list_.reserve(n);
    return kResultsOk;
}

void LocalEventResults::SetAllocatedMemorySize(int) {
    logText(LOG_WARNING, QV_HERE, __LINE__,
            "Wrong API usage. It is for Client only.");
}

bool LocalEventResults::ensureArrays(const char* method, bool finishOrder) {
    if (list_.allocated()) return true;
    int records = resultsRecordCount();
    logText(LOG_WARNING, method, __LINE__,
            std::string(finishOrder ? "The finorder is null allocating number of records"
                                    : "The timing is null allocating number of records") +
                num(records));
    AllocateNewMemorySize(records);
    return list_.allocated();
}

// ---- One entry ----

int LocalEventResults::getFin(int place) {
    Lock lock(mutex);
    return list_.runnerAt(place);
}

int LocalEventResults::getTime(int place) {
    Lock lock(mutex);
    return list_.timeAt(place);
}

bool LocalEventResults::getBib(int place, std::string& bib) {
    int record;
    {
        Lock lock(mutex);
        if (place < 1 || place > list_.finishers()) return false;
        record = list_.runnerAt(place);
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

int LocalEventResults::notHeld(const char* method, std::optional<int> record, std::optional<int> time,
                               bool placeholder) {
    const std::optional<ReadRefusal> refusal = entryRefusal(record, time, placeholder);
    if (!refusal) return kResultsOk;
    logText(LOG_ERROR, method, __LINE__, "A change of event " + name + " refused: " + refusal->text);
    keepEntryRefusal(*refusal);
    return kResultsNotHeld;
}

int LocalEventResults::setFin(int record) {
    if (const int refused = notHeld(QV_HERE, record, std::nullopt)) return refused;
    const PlacesEdit noted(*this);
    Lock lock(mutex);
    if (!ensureArrays(QV_HERE, true) || list().appendRunner(record) != kResultsOk) {
        logText(LOG_ERROR, QV_HERE, __LINE__, "Run out of allocated memory " + num(list_.capacity()));
        return kResultsFull;
    }
    return kResultsOk;
}

int LocalEventResults::setFin(int place, int record) {
    if (const int refused = notHeld(QV_HERE, record, std::nullopt)) return refused;
    const PlacesEdit noted(*this);
    Lock lock(mutex);
    ensureArrays(QV_HERE, true);
    PlaceList& places = list();
    if (place < 1) {
        logText(LOG_ERROR, QV_HERE, __LINE__,
                "Requested position is out of boundaries " + num(place));
        return kResultsOutOfRange;
    }
    if (place >= places.capacity()) {
        logText(LOG_ERROR, QV_HERE, __LINE__,
                "Attempt to insert at index " + num(place) + " memory is allocated for " + num(places.capacity()));
        return kResultsFull;
    }
    if (place > places.finishers())
        logText(LOG_WARNING, QV_HERE, __LINE__,
                "Insert at index " + num(place) + " that is greater than " + num(places.finishers()) +
                    ". The data can be overridden.");
    // Another runner would take the time of this runner's own read. A corrected runner keeps
    // his place's marks.
    if (const PlaceList::Change change = places.setRunner(place, record); !change.ok()) {
        logSplit(QV_HERE, place, change.place);
        return change.code;
    }
    return kResultsOk;
}

bool LocalEventResults::insertFin(int place, int record) {
    if (notHeld(QV_HERE, record, std::nullopt)) return true;
    const PlacesEdit noted(*this);
    Lock lock(mutex);
    ensureArrays(QV_HERE, true);
    PlaceList& places = list();
    if (place < 1 || place > places.finishers()) {
        logText(LOG_ERROR, QV_HERE, __LINE__,
                "Requested position is out of boundaries " + num(place));
        return true;
    }
    if (places.finishers() >= places.capacity()) {
        logText(LOG_ERROR, QV_HERE, __LINE__,
                "Run out of allocated memory " + num(places.capacity()));
        return true;
    }
    // The later runners would leave the times of their own reads: the runner gets a place of
    // his own, waiting for a time, and the later places move down whole.
    if (places.togetherFrom(place) > 0) return places.insert(place, record, 0, kPlaceTimeWaits) != kResultsOk;
    return !places.insertRunner(place, record).ok();
}

bool LocalEventResults::deleteFin(int place) {
    const PlacesEdit noted(*this);
    Lock lock(mutex);
    PlaceList& places = list();
    const int count = places.finishers();
    if (place < 1 || place > count) {
        logText(LOG_WARNING, QV_HERE, __LINE__,
                "Delete index " + num(place) + " is out of boundaries " + num(count));
        return false;
    }
    bool whole = false;
    if (const PlaceList::Change change = eraseRunnerOf(place, whole); !change.ok()) {
        logSplit(QV_HERE, place, change.place);
        return false;
    }
    return true;
}

PlaceList::Change LocalEventResults::eraseRunnerOf(int place, bool& whole) {
    PlaceList& places = list();
    // A runner's place that waits for a time goes whole: its "no time" stays with nobody. An
    // editor's placeholder goes as it came: whole where it came whole (its time 0, together
    // places after it) and where reads went past it (its time the placeholder), alone where a
    // time stood at its place.
    const bool within = place <= places.timeCount();
    const int time = places.timeAt(place);
    whole = places.runnerAt(place) >= 0 ? within && !places.hasTime(place)
                                        : within && (time == kPlaceholderEntry || (time == 0 && places.togetherFrom(place) > 0));
    if (!whole) return places.eraseRunner(place);
    places.erase(place);
    return {};
}

int LocalEventResults::setTime(int time) {
    if (const int refused = notHeld(QV_HERE, std::nullopt, time)) return refused;
    const PlacesEdit noted(*this);
    Lock lock(mutex);
    // The times may fill every slot, as the finish order does.
    if (!ensureArrays(QV_HERE, false) || list().appendTime(time) != kResultsOk) {
        logText(LOG_ERROR, QV_HERE, __LINE__, "Run out of allocated memory " + num(list_.capacity()));
        return kResultsFull;
    }
    return kResultsOk;
}

int LocalEventResults::setTime(int place, int time) {
    if (const int refused = notHeld(QV_HERE, std::nullopt, time)) return refused;
    const PlacesEdit noted(*this);
    Lock lock(mutex);
    ensureArrays(QV_HERE, false);
    PlaceList& places = list();
    if (place < 1 || place > places.timeCount()) return kResultsOutOfRange;
    // A together place whose time is taken away waits for one.
    return places.retime(place, time).code;
}

int LocalEventResults::insertTime(int place, int time) {
    if (const int refused = notHeld(QV_HERE, std::nullopt, time)) return refused;
    const PlacesEdit noted(*this);
    Lock lock(mutex);
    ensureArrays(QV_HERE, false);
    PlaceList& places = list();
    const int count = places.timeCount();
    if (place < 1 || place > count) {
        logText(LOG_ERROR, QV_HERE, __LINE__,
                "Requested position is out of boundaries " + num(place));
        return kResultsOutOfRange;
    }
    if (count >= places.capacity()) {
        logText(LOG_ERROR, QV_HERE, __LINE__,
                "Run out of allocated memory " + num(places.capacity()));
        return kResultsFull;
    }
    const PlaceList::Change change = places.insertTime(place, time);
    if (change.code == kResultsSplitsPair) logSplit(QV_HERE, place, change.place);
    return change.code;
}

bool LocalEventResults::deleteTime(int place) {
    const PlacesEdit noted(*this);
    Lock lock(mutex);
    PlaceList& places = list();
    const int count = places.timeCount();
    if (place < 1 || place > count) {
        logText(LOG_WARNING, QV_HERE, __LINE__,
                "Delete index " + num(place) + " is out of boundaries " + num(count));
        return false;
    }
    if (const PlaceList::Change change = places.eraseTime(place); !change.ok()) {
        logSplit(QV_HERE, place, change.place);
        return false;
    }
    return true;
}

// ---- Reads of a runner ----

int LocalEventResults::didFinish(int record, int time) {
    // The read's time may replace the runner's: a runner the race holds (never the editor's
    // placeholder) and a time the results can hold.
    if (const int refused = notHeld(QV_HERE, record, time, false)) return refused;
    const int window = lapWindow();
    const PlacesEdit noted(*this);
    Lock lock(mutex);
    PlaceList& places = list();
    if (!places.allocated()) return 0;
    if (record < 0)
        logText(LOG_WARNING, QV_HERE, __LINE__, "Received negative index#" + num(record));
    for (int i = lastPlaceOf(record); i >= 1; i = previousPlaceOf(record, i)) {
        // A place past the times waits for its time: the read is stored there by storeRead.
        const bool timed = i <= places.timeCount();
        const int t = timed ? places.timeAt(i) : 0;
        if (type == kEventStart) {
            // The latest read counts; it is the runner's own read.
            if (timed && t < time && places.retime(i, time).ok()) places.mark(i, kPlaceTogether);
            return i;
        }
        if (time == 0) return i;
        if (laps) {
            if (std::abs(static_cast<long long>(t) - time) <= window) return i;
            continue;
        }
        // The earliest read counts: the runner's own read gave the place its time.
        if (timed && t > time && places.retime(i, time).ok()) places.mark(i, kPlaceTogether);
        return i;
    }
    return 0;
}

int LocalEventResults::getLaps(int record) {
    Lock lock(mutex);
    int n = 0;
    for (int i = 1, count = list_.finishers(); i <= count; ++i)
        if (list_.runnerAt(i) == record) ++n;
    return n;
}

int LocalEventResults::getLapsDiff(int record, int time) {
    const int window = lapWindow();
    Lock lock(mutex);
    if (!list_.allocated()) return 1;
    int lap = 1;
    for (int i = lastPlaceOf(record); i >= 1; i = previousPlaceOf(record, i)) {
        if (std::abs(static_cast<long long>(std::max(list_.timeAt(i), 0)) - time) < window) return -1;
        ++lap;
    }
    return lap;
}

int LocalEventResults::findFin(int record) {
    Lock lock(mutex);
    for (int i = 1, count = list_.finishers(); i <= count; ++i)
        if (list_.runnerAt(i) == record) return i;
    return 0;
}

int LocalEventResults::findLastFin(int record) {
    Lock lock(mutex);
    return std::max(lastPlaceOf(record), 0);
}

int LocalEventResults::lastPlaceOf(int record) {
    const ResultsDatabaseView* db = resultsDatabase();
    return list_.lastPlaceOf(record, db ? db->recordCount() : 0);
}

int LocalEventResults::previousPlaceOf(int record, int place) { return list_.previousPlaceOf(record, place); }

int LocalEventResults::findBib(int from, int field, const std::string& text) {
    ResultsDatabaseView* db = resultsDatabase();
    int length = db ? db->fieldSearchLength(field) : -1;
    if (length < 0) return -1;
    std::string key = text.substr(0, static_cast<size_t>(length));
    key.resize(static_cast<size_t>(length), ' ');
    const int records = db->recordCount();
    Lock lock(mutex);
    const int count = list_.finishers();
    for (int k = 0; k < count; ++k) {
        int j = static_cast<int>(((static_cast<long long>(from) + k + 1) % count + count) % count);
        int record = list_.runnerAt(j + 1);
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
    if (!rangeAccepted(method, i1, i2, n * length + 1, true, list_.capacity(), false, list_.allocated(),
                       "The bib container is null."))
        return std::nullopt;
    std::string block(static_cast<size_t>(n * length), ' ');
    const int count = list_.finishers();
    for (long long k = 0; k < n; ++k) {
        long long place = i1 + k + 1;
        if (place > count) continue;
        int record = list_.runnerAt(static_cast<int>(place));
        if (record < 0 || record >= records) continue;
        const std::string key = db->bibKey(record).substr(0, static_cast<size_t>(length));
        block.replace(static_cast<size_t>(k * length), key.size(), key);
    }
    return block;
}

std::optional<std::vector<int>> LocalEventResults::getFinsInNewlyAllocatedArray(int i1, int i2) {
    long long n = static_cast<long long>(i2) - i1;
    Lock lock(mutex);
    if (!rangeAccepted(QV_HERE, i1, i2, n * 4, false, list_.capacity(), false,
                       list_.allocated(), "The bib container is null."))
        return std::nullopt;
    std::vector<int> out(static_cast<size_t>(n), 0);
    const long long count = list_.finishers();
    for (long long k = 0; k < n && i1 + k + 1 <= count; ++k) out[k] = list_.runnerAt(static_cast<int>(i1 + k + 1));
    return out;
}

std::optional<std::vector<int>> LocalEventResults::getTimesInNewlyAllocatedArray(int i1, int i2) {
    long long n = static_cast<long long>(i2) - i1;
    Lock lock(mutex);
    if (!rangeAccepted(QV_HERE, i1, i2, n * 4, false, list_.capacity(), true,
                       list_.allocated(), "The time container is null."))
        return std::nullopt;
    std::vector<int> out(static_cast<size_t>(n), -1);
    const long long count = list_.timeCount();
    for (long long k = 0; k < n && i1 + k + 1 <= count; ++k) out[k] = list_.timeAt(static_cast<int>(i1 + k + 1));
    return out;
}

std::optional<std::vector<int>> LocalEventResults::getSelectTimesInNewlyAllocatedArray(int i1, int i2) {
    const char* method = QV_HERE;
    long long n = static_cast<long long>(i2) - i1;
    {
        Lock lock(mutex);
        if (!rangeAccepted(method, i1, i2, n * 4, false, list_.capacity(), true, list_.allocated(),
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
        const PlaceList& select = selectEvent->list_;
        for (int i = 1, count = select.finishers(); i <= count; ++i) {
            int record = select.runnerAt(i);
            if (record >= 0 && record < records) selectTimes[record] = std::max(select.timeAt(i), 0);
        }
    }
    Lock lock(mutex);
    std::vector<int> out(static_cast<size_t>(n), 0);
    const long long count = list_.finishers();
    for (long long k = 0; k < n && i1 + k + 1 <= count; ++k) {
        int record = list_.runnerAt(static_cast<int>(i1 + k + 1));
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
    for (int i = 1, count = list_.finishers(); i <= count; ++i) {
        int record = list_.runnerAt(i);
        if (record >= 0 && record < records) selectIndex[record] = i;
    }
    return selectIndex;
}

// ---- Change detection ----

void LocalEventResults::fetchCounts() {
    Lock lock(mutex);
    shownFinishers = list_.finishers();
    shownTimes = list_.timeCount();
}

int LocalEventResults::countsChanged() {
    Lock lock(mutex);
    if (!list_.allocated()) return 0;
    if (list_.finishers() == shownFinishers && list_.timeCount() == shownTimes) return 0;
    shownFinishers = list_.finishers();
    shownTimes = list_.timeCount();
    return 1;
}
