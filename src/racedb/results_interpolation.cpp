#include "racedb/results_interpolation.h"

#include "racedb/places_edit_journal.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

int countOf(const std::vector<int>& a) { return a.empty() ? 0 : a[0]; }

// Each record's first place among places 1..count.
std::unordered_map<int, int> firstPlaces(const std::vector<int>& order, int count) {
    std::unordered_map<int, int> places;
    for (int p = 1; p <= count; ++p) places.emplace(order[static_cast<size_t>(p)], p);
    return places;
}

}  // namespace

InterpolationOutcome interpolateFromSelect(EventResults& event, EventResults& select) {
    using Kind = InterpolationOutcome::Kind;
    // The select event is only read.
    const PlacesEdit noted(event);
    auto selectLock = select.hold();
    const std::vector<int>& selOrder = localEvent(select).placeList().finishOrder();
    const std::vector<int>& selTimes = localEvent(select).placeList().times();
    PlaceList& places = localEvent(event).placeList();
    const std::vector<int>& order = places.finishOrder();
    const int n = countOf(order);
    const int selFinishers = countOf(selOrder), selTimeCount = countOf(selTimes);
    const int count = std::min(selFinishers, selTimeCount);
    if (n < 2 || count < 2) return {Kind::TooFew};

    std::unordered_map<int, int> seen;
    for (int j = 1; j <= count; ++j) {
        auto [it, fresh] = seen.emplace(selOrder[static_cast<size_t>(j)], j);
        if (!fresh) return {Kind::DuplicateSelects, it->second, j};
    }
    for (int i = 1; i <= selTimeCount; ++i)
        if (selTimes[static_cast<size_t>(i)] < (i == 1 ? 0 : selTimes[static_cast<size_t>(i - 1)]))
            return {Kind::SelectTimesOutOfOrder, i};

    const std::unordered_map<int, int> inEvent = firstPlaces(order, n);
    const std::unordered_map<int, int> inSelect = firstPlaces(selOrder, selFinishers);
    int largest = 0;
    for (int k = 1; k <= selFinishers; ++k) {
        auto it = inEvent.find(selOrder[static_cast<size_t>(k)]);
        if (it == inEvent.end()) continue;
        if (it->second < largest) return {Kind::PlacesOutOfOrder, k, largest};
        largest = it->second;
    }

    int k = 0, a = 0;
    for (int p = 1; p <= n && k == 0; ++p) {
        auto it = inSelect.find(order[static_cast<size_t>(p)]);
        if (it != inSelect.end() && it->second < count) k = p, a = it->second;
    }
    if (k == 0) return {Kind::Done};

    if (!places.allocated()) return {Kind::Done};
    event.changed |= kTimesChanged;
    // The times of the places from the first anchor on, as they are and then as interpolated.
    const int from = k;
    std::vector<int> values;
    auto valueAt = [&](int p) -> int& {
        const size_t i = static_cast<size_t>(p - from);
        if (values.size() <= i) values.resize(i + 1, 0);
        return values[i];
    };
    for (int p = from; p <= places.timeCount(); ++p) valueAt(p) = places.timeAt(p);
    while (a < count) {
        int l = 0, m = 0;
        for (int s = a + 1; s <= count && l == 0; ++s) {
            auto it = inEvent.find(selOrder[static_cast<size_t>(s)]);
            if (it != inEvent.end() && it->second > k) l = s, m = it->second;
        }
        if (l == 0) break;
        // Each time from the anchor, rounded once: no error builds up along a long run.
        const double start = selTimes[static_cast<size_t>(a)];
        const double step = (static_cast<double>(selTimes[static_cast<size_t>(l)]) - start) / (m - k);
        // A place whose runner's own read gave it its time keeps that time.
        for (int p = k; p <= m; ++p)
            if (!(places.marksAt(p) & kPlaceTogether))
                valueAt(p) = static_cast<int>(
                    std::clamp(std::floor(start + (p - k) * step + 0.5), 0.0, static_cast<double>(INT_MAX)));
        a = l;
        k = m;
    }
    // The times reach at least the last anchor; no time moves, only values change.
    valueAt(k);
    values.resize(static_cast<size_t>(std::max(k, places.timeCount()) - from + 1));
    (void)places.retime(from, values);
    return {Kind::Done};
}
