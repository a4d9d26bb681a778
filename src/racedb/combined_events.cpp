// Derived events (a copy, all events combined, or one event plus or minus another's times)
// and the two sorts of an event's results.

#include "core/event_log.h"
#include "core/function_name.h"
#include "racedb/results_database_interface.h"
#include "racedb/places_edit_journal.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

using Lock = std::lock_guard<EventMutex>;

namespace {

// The entries 1 .. count of both arrays of an event and the flags of its places, read under
// its lock.
struct ResultsCopy {
    std::vector<int> fins;
    std::vector<int> times;
    std::vector<unsigned char> flags;  // of places 1 .. the larger count
    int capacity = 0;
};

ResultsCopy copyResults(EventResults& event) {
    ResultsCopy copy;
    auto lock = event.hold();
    const PlaceList& places = localEvent(event).placeList();
    const std::vector<int>& f = places.finishOrder();
    const std::vector<int>& t = places.times();
    if (!f.empty()) copy.fins.assign(f.begin() + 1, f.begin() + 1 + places.finishers());
    if (!t.empty()) copy.times.assign(t.begin() + 1, t.begin() + 1 + places.timeCount());
    copy.flags = places.marksOf(places.size());
    copy.capacity = places.capacity();
    return copy;
}

// The places of `event`, with room for `capacity`, holding `fins`, `times` and their marks.
void fillPlaces(LocalEventResults& event, int capacity, const std::vector<int>& fins, const std::vector<int>& times,
                const std::vector<unsigned char>& flags) {
    PlaceList& places = event.placeList();
    places.reserve(std::max(capacity, 1));
    places.setAll(fins, times, flags);
}

}  // namespace

LocalEventResults::LocalEventResults(LocalEventResults* source, EventResults* second, bool combine, bool plus) {
    if (!source) return;
    ResultsCopy own;
    {
        auto lock = source->hold();
        copyDefinition(*source);
        own = copyResults(*source);
    }
    if (combine) {
        // Every event from the source on that is neither a select nor a start event, each read
        // under its own lock in turn.
        std::vector<int> fins, times;
        std::vector<unsigned char> flags;
        long long capacity = 0;
        std::vector<ResultsCopy> taken;
        for (LocalEventResults* e = source; e; e = e->next()) {
            if (e->select || e->type == kEventStart) continue;
            taken.push_back(e == source ? own : copyResults(*e));
            capacity += static_cast<long long>(taken.back().fins.size());
        }
        if (capacity > kMaxResultsCapacity) {
            logWrite(LOG_WARNING, QV_HERE, __LINE__,
                     "The requested memory exceeds the limits " + std::to_string(capacity));
            capacity = kMaxResultsCapacity;
        }
        for (const ResultsCopy& c : taken) {
            size_t m = std::min(c.fins.size(), c.times.size());
            m = std::min(m, static_cast<size_t>(capacity) - fins.size());
            fins.insert(fins.end(), c.fins.begin(), c.fins.begin() + static_cast<long>(m));
            times.insert(times.end(), c.times.begin(), c.times.begin() + static_cast<long>(m));
            flags.insert(flags.end(), c.flags.begin(),
                         c.flags.begin() + static_cast<long>(std::min(m, c.flags.size())));
            flags.resize(fins.size(), 0);
        }
        fillPlaces(*this, std::max<int>(1, static_cast<int>(capacity)), fins, times, flags);
        sortByTime();
        return;
    }
    if (second) {
        const size_t capacity = std::min(own.fins.size(), own.times.size());
        const int records = resultsRecordCount();
        // The second event's time per record (a later place overwrites), read under its lock.
        std::vector<int> secondTimes(static_cast<size_t>(std::max(0, records)), 0);
        {
            ResultsCopy other = second == source ? own : copyResults(*second);
            const size_t e = std::min(other.fins.size(), other.times.size());
            if (static_cast<long long>(e) > records)
                logWrite(LOG_WARNING, QV_HERE, __LINE__,
                         "The number of second event " + std::to_string(e) + " is greater than number of records " +
                             std::to_string(records));
            for (size_t p = 0; p < e; ++p) {
                int record = other.fins[p];
                if (record >= 0 && record < records) secondTimes[record] = other.times[p];
            }
        }
        std::vector<int> fins(own.fins.begin(), own.fins.begin() + static_cast<long>(capacity));
        std::vector<int> times(own.times.begin(), own.times.begin() + static_cast<long>(capacity));
        std::vector<unsigned char> flags(own.flags.begin(),
                                         own.flags.begin() + static_cast<long>(std::min(capacity, own.flags.size())));
        for (size_t p = 0; p < capacity; ++p) {
            int record = fins[p];
            // A place that waits for its time keeps waiting: no time is made up for it.
            if (record < 0 || record >= records || secondTimes[record] == 0 || times[p] == 0) continue;
            times[p] += plus ? secondTimes[record] : -secondTimes[record];
        }
        fillPlaces(*this, std::max<int>(1, static_cast<int>(capacity)), fins, times, flags);
        sortByTime();
        return;
    }
    // A copy keeps the source's capacity, so it can take reads as the source could.
    if (own.capacity > 0) {
        int capacity = std::max({own.capacity, static_cast<int>(own.fins.size()), static_cast<int>(own.times.size())});
        fillPlaces(*this, capacity, own.fins, own.times, own.flags);
    }
}

std::unique_ptr<EventResults> LocalEventResults::deriveEvent(EventResults* second, bool combine, bool plus) {
    return std::make_unique<LocalEventResults>(this, second, combine, plus);
}

int LocalEventResults::sortByTime() {
    const PlacesEdit noted(*this);
    Lock lock(mutex);
    PlaceList& places = list();
    const int n = places.finishers();
    if (n != places.timeCount()) return kResultsCountsDiffer;
    if (n == 0) return kResultsEmpty;
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 1);
    // A place that waits for its time (no time, 0) comes after every timed place.
    std::stable_sort(order.begin(), order.end(), [&places](int a, int b) {
        if (places.hasTime(a) != places.hasTime(b)) return places.hasTime(a);
        return places.timeAt(a) < places.timeAt(b);
    });
    // Whole places move: each runner with his time and his marks.
    return places.reorder(1, order);
}

int LocalEventResults::sortByBib() {
    ResultsDatabaseView* db = resultsDatabase();
    const int records = db ? db->recordCount() : 0;
    const size_t length = db ? static_cast<size_t>(std::max(0, db->bibLength())) : 0;
    const PlacesEdit noted(*this);
    Lock lock(mutex);
    PlaceList& places = list();
    const int n = places.finishers();
    if (n != places.timeCount()) return kResultsCountsDiffer;
    if (n == 0) return kResultsEmpty;
    // A record without a key (negative or beyond the database) sorts as a blank key.
    std::vector<std::string> keys(static_cast<size_t>(n) + 1);
    std::vector<char> blank(static_cast<size_t>(n) + 1, 1);
    for (int i = 1; i <= n; ++i) {
        int record = places.runnerAt(i);
        if (record < 0 || record >= records) continue;
        keys[i] = db->bibKey(record).substr(0, length);
        blank[i] = keys[i].find_first_not_of(' ') == std::string::npos;
    }
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (blank[a] != blank[b]) return blank[b] != 0;
        return !blank[a] && keys[a] < keys[b];
    });
    // Repeated entries of one record keep their times in order: a stable sort hands each
    // record's old places to its new places in the order they had.
    return places.reorder(1, order);
}
