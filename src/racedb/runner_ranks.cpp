// The rank of a runner in an event (computePlace and its siblings), among all runners or those
// of one division: by gross time, by net time (last read minus first) and after a wave start.

#include "racedb/results_database_interface.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using Lock = std::lock_guard<EventMutex>;

namespace {

// The division a place must share with the runner: a field's search key, or no division.
struct Division {
    int field = 0;
    int length = 0;
    std::string key;
    ResultsDatabaseView* db = nullptr;
    int records = 0;

    bool active() const { return field != 0; }
    // Whether a record belongs to the division.
    bool holds(int record) const {
        if (!active()) return true;
        if (record < 0 || record >= records) return false;
        return db->fieldSearchKey(field, record).substr(0, static_cast<size_t>(length)) == key;
    }
};

// The runner's division; false when it cannot be had (no such search field, or a runner
// without a key).
bool divisionOf(int record, int field, Division& division) {
    division.db = resultsDatabase();
    division.records = division.db ? division.db->recordCount() : 0;
    division.field = field;
    if (field == 0) return true;
    if (!division.db) return false;
    division.length = division.db->fieldSearchLength(field);
    if (division.length < 0 || record < 0 || record >= division.records) return false;
    division.key =
        std::string(division.db->fieldSearchKey(field, record).substr(0, static_cast<size_t>(division.length)));
    return true;
}

bool isBlank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

// The 1-based position of `record` in `placed`, 0 when absent.
int positionOf(const std::vector<int>& placed, int record) {
    auto it = std::find(placed.begin(), placed.end(), record);
    return it == placed.end() ? 0 : static_cast<int>(it - placed.begin()) + 1;
}

}  // namespace

int LocalEventResults::computePlace(int record, int field, int& count) {
    Division division;
    if (!divisionOf(record, field, division) || (division.active() && isBlank(division.key))) {
        count = 0;
        return 0;
    }
    const int records = division.records;
    std::vector<int> reads(static_cast<size_t>(records) + 1, 0);
    std::vector<int> lastTime(static_cast<size_t>(records) + 1, 0);
    {
        Lock lock(mutex);
        for (int i = 1, n = list_.finishers(); i <= n; ++i) {
            int t = list_.timeOrZero(i);
            int r = list_.runnerAt(i);
            if (t == 0 || r < 0 || r > records || !division.holds(r)) continue;
            ++reads[r];
            lastTime[r] = t;
        }
    }
    std::vector<int> placed;
    for (int r = 0; r <= records; ++r)
        if (reads[r] > 0) placed.push_back(r);
    // Most reads first, then the earliest last read, then the record number.
    std::stable_sort(placed.begin(), placed.end(), [&](int a, int b) { return lastTime[a] < lastTime[b]; });
    std::stable_sort(placed.begin(), placed.end(), [&](int a, int b) { return reads[a] > reads[b]; });
    count = static_cast<int>(placed.size());
    return positionOf(placed, record);
}

int LocalEventResults::computePlaceNet(int record, int field, int& count) {
    Division division;
    if (!divisionOf(record, field, division)) {
        count = 0;
        return 0;
    }
    const int records = division.records;
    std::vector<int> firstTime(static_cast<size_t>(records) + 1, 0);
    std::vector<int> lastTime(static_cast<size_t>(records) + 1, 0);
    std::vector<int> laterReads(static_cast<size_t>(records) + 1, 0);
    std::vector<char> seen(static_cast<size_t>(records) + 1, 0);
    {
        Lock lock(mutex);
        for (int i = 1, n = list_.finishers(); i <= n; ++i) {
            int t = list_.timeOrZero(i);
            int r = list_.runnerAt(i);
            if (t == 0 || r < 0 || r > records || !division.holds(r)) continue;
            if (!seen[r]) {
                seen[r] = 1;
                firstTime[r] = t;
            } else {
                ++laterReads[r];
            }
            lastTime[r] = t;
        }
    }
    std::vector<int> placed;
    for (int r = 0; r <= records; ++r)
        if (laterReads[r] > 0) placed.push_back(r);
    auto net = [&](int r) { return static_cast<long long>(lastTime[r]) - firstTime[r]; };
    std::stable_sort(placed.begin(), placed.end(), [&](int a, int b) { return net(a) < net(b); });
    std::stable_sort(placed.begin(), placed.end(), [&](int a, int b) { return laterReads[a] > laterReads[b]; });
    count = static_cast<int>(placed.size());
    return positionOf(placed, record);
}

int LocalEventResults::computePlaceWaves(int record, const std::string& startEvent, int field, int& count) {
    LocalEventResults* start = eventList ? eventList->findByName(startEvent) : nullptr;
    if (!start) {
        count = 0;
        return 0;
    }
    // Each runner's start times, summed over the start event's places, read under its lock.
    std::unordered_map<int, long long> startTimes;
    {
        auto lock = start->hold();
        const PlaceList& starts = start->list_;
        for (int i = 1, n = starts.finishers(); i <= n; ++i) startTimes[starts.runnerAt(i)] += starts.timeOrZero(i);
    }
    // A copy whose times are taken from the start: each runner's own time since his start.
    LocalEventResults copy(this, nullptr, false, false);
    PlaceList& places = copy.list();
    std::vector<int> times(static_cast<size_t>(places.timeCount()));
    for (int i = 1; i <= places.timeCount(); ++i) {
        times[static_cast<size_t>(i - 1)] = places.timeAt(i);
        auto it = startTimes.find(places.runnerAt(i));
        if (it != startTimes.end() && i <= places.finishers() && places.timeAt(i) != 0)
            times[static_cast<size_t>(i - 1)] = static_cast<int>(places.timeAt(i) - it->second);
    }
    (void)places.retime(1, times);
    return copy.computePlace(record, field, count);
}
