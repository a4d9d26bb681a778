#include "racedb/places_written.h"

#include "racedb/results_store.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace {

std::vector<int> entriesOf(const std::vector<int>& view) {
    if (view.empty()) return {};
    return std::vector<int>(view.begin() + 1, view.begin() + 1 + view[0]);
}

bool anyNegative(const std::vector<int>& entries) {
    return std::any_of(entries.begin(), entries.end(), [](int v) { return v < 0; });
}

WrittenPlaces placesOf(const PlaceList& list) {
    WrittenPlaces out{entriesOf(list.finishOrder()), entriesOf(list.times()), {}};
    out.marks = list.marksOf(static_cast<int>(std::max(out.fins.size(), out.times.size())));
    return out;
}

// The first place that holds a negative runner or time (0: none), and which halves do.
int firstNegative(const PlaceList& list, unsigned& halves) {
    for (int place = 1; place <= list.size(); ++place) {
        halves = (place <= list.finishers() && list.runnerAt(place) < 0 ? kPlaceRunners : 0u) |
                 (place <= list.timeCount() && list.timeAt(place) < 0 ? kPlaceTimes : 0u);
        if (halves != 0) return place;
    }
    return 0;
}

}  // namespace

WrittenPlaces LocalEventResults::writtenPlaces() {
    std::lock_guard lock(mutex);
    WrittenPlaces places = placesOf(list());
    if (!anyNegative(places.fins) && !anyNegative(places.times)) return places;
    // Each placeholder taken out of a copy of the places as Esc takes it out of the event.
    LocalEventResults copy(std::string(), static_cast<int>(std::max({places.fins.size(), places.times.size(), size_t{1}})));
    copy.type = type;
    copy.list().setAll(places.fins, places.times, places.marks);
    for (;;) {
        unsigned halves = 0;
        const int place = firstNegative(copy.list(), halves);
        if (place == 0) break;
        EditorEdit edit;
        edit.kind = EditKind::RemovePlaceholder;
        edit.place = place;
        edit.halves = halves;
        const EditDone done = copy.removePlaceholder(edit);
        if (done.status == EntryStatus::Ok && done.place > 0) continue;
        // What Esc would not take out is written as none yet, without marks.
        WrittenPlaces now = placesOf(copy.list());
        for (size_t i = 0; i < now.marks.size(); ++i) {
            const bool runner = i < now.fins.size() && now.fins[i] < 0, time = i < now.times.size() && now.times[i] < 0;
            if (runner) now.fins[i] = 0;
            if (time) now.times[i] = 0;
            if (runner || time) now.marks[i] = 0;
        }
        copy.list().setAll(now.fins, now.times, now.marks);
    }
    return placesOf(copy.list());
}
