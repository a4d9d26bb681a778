#include "racedb/race_simulation.h"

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

    auto lock = event.hold();
    std::vector<int>& fins = ResultsAccess::finorder(event);
    std::vector<int>& times = ResultsAccess::timing(event);
    if (fins.empty() || times.empty()) return;
    const int capacity = ResultsAccess::allocatedSize(event);
    const int firstPlace = append ? fins[0] : 0;
    const int firstIndex = append ? times[0] : 0;
    // Never more runners than either array has room for.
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

    // A new simulation's places have no flags of earlier ones.
    if (!append) {
        std::vector<unsigned char>& flags = ResultsAccess::placeFlags(event);
        std::fill(flags.begin(), flags.end(), 0);
    }
    for (int k = 0; k < n; ++k) {
        fins[firstPlace + k + 1] = chosen[k];
        times[firstIndex + k + 1] = runTimes[k];
    }
    fins[0] = firstPlace + n;
    times[0] = firstIndex + n;
    event.changed |= kFinishOrderChanged | kTimesChanged;
}
