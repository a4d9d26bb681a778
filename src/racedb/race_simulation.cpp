#include "racedb/race_simulation.h"

#include "racedb/places_edit_journal.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

void simulateRace(EventResults& event, std::span<const int> candidates, int wanted, double km, int offset,
                  bool append) {
    const int available = static_cast<int>(candidates.size());
    int n = wanted;
    if (n <= 0 || n > available) n = available;

    auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::mt19937 random(static_cast<unsigned>(millis));

    const PlacesEdit noted(event);
    PlaceList& places = localEvent(event).placeList();
    if (!places.allocated()) return;
    const int capacity = places.capacity();
    const int firstPlace = append ? places.finishers() : 0;
    const int firstIndex = append ? places.timeCount() : 0;
    // Never more runners than either list has room for.
    n = std::max(0, std::min({n, capacity - firstPlace, capacity - firstIndex}));

    // A partial Fisher-Yates shuffle from the end; the last n indexes are the chosen ones.
    std::vector<int> index(static_cast<size_t>(available));
    for (int i = 0; i < available; ++i) index[i] = i;
    std::vector<int> chosen;
    chosen.reserve(static_cast<size_t>(n));
    for (int i = available - 1; i >= available - n; --i) {
        int j = static_cast<int>(random() % static_cast<unsigned>(i + 1));
        std::swap(index[i], index[j]);
        chosen.push_back(candidates[index[i]]);
    }

    const double scale = (km == 0 ? 10.0 : km) / 10.0;
    std::vector<int> runTimes(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        long long sum = 0;
        for (int d = 0; d < 10; ++d) sum += random() % 24000;
        runTimes[k] = static_cast<int>(offset + (sum + 120000) * scale);
    }
    std::stable_sort(runTimes.begin(), runTimes.end());

    if (append) {
        // Each list goes on from its end.
        for (int k = 0; k < n; ++k) {
            (void)places.appendRunner(chosen[static_cast<size_t>(k)]);
            (void)places.appendTime(runTimes[static_cast<size_t>(k)]);
        }
    } else {
        // A new simulation's places, set whole: nothing of the earlier ones stays.
        places.setAll(chosen, runTimes, {});
    }
    event.changed |= kFinishOrderChanged | kTimesChanged;
}
