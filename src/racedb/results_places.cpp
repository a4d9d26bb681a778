// Whole places of an event: a runner, a time and the marks of the place, inserted, replaced,
// deleted and exchanged at once through the event's place list.

#include "core/event_log.h"
#include "core/function_name.h"
#include "racedb/places_edit_journal.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <mutex>
#include <string>

using Lock = std::lock_guard<EventMutex>;

namespace {

std::string num(long long n) { return std::to_string(n); }

}  // namespace

void LocalEventResults::logSplit(const char* method, int place, int together) {
    logWrite(LOG_WARNING, method, __LINE__,
             "Refused at place " + num(place) + ": place " + num(together) +
                 " holds a runner with the time of his own read, and they would come apart");
}

int LocalEventResults::firstTogether(int from) {
    Lock lock(mutex);
    return list().togetherFrom(from);
}

int LocalEventResults::placeFlags(int place) {
    Lock lock(mutex);
    return static_cast<int>(list().marksAt(place));
}

int LocalEventResults::insertPlace(int place, int record, int time, unsigned flags) {
    if (const int refused = notHeld(QV_HERE, record, time)) return refused;
    const PlacesEdit noted(*this);
    Lock lock(mutex);
    if (!ensureArrays(QV_HERE, true)) return kResultsFull;
    PlaceList& places = list();
    // The runners stand at places 1 .. the finishers: a new one comes at most right after them.
    if (place < 1 || place > places.finishers() + 1) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "Requested position is out of boundaries " + num(place));
        return kResultsOutOfRange;
    }
    const int code = places.insert(place, record, time, flags);
    if (code == kResultsFull)
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "Run out of allocated memory " + num(places.capacity()));
    return code;
}

int LocalEventResults::setPlace(int place, int record, int time, unsigned flags) {
    if (const int refused = notHeld(QV_HERE, record, time)) return refused;
    const PlacesEdit noted(*this);
    Lock lock(mutex);
    PlaceList& places = list();
    if (place < 1 || place > places.finishers()) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "Requested position is out of boundaries " + num(place));
        return kResultsOutOfRange;
    }
    return places.replace(place, record, time, flags);
}

int LocalEventResults::deletePlace(int place, int record) {
    const PlacesEdit noted(*this);
    Lock lock(mutex);
    PlaceList& places = list();
    if (place < 1 || place > places.size()) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 "Delete index " + num(place) + " is out of boundaries " + num(places.size()));
        return kResultsOutOfRange;
    }
    if (record != kAnyRunner && (place > places.finishers() || places.runnerAt(place) != record)) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 "Place " + num(place) + " no longer holds record " + num(record) + ": nothing deleted");
        return kResultsMoved;
    }
    places.erase(place);
    return kResultsOk;
}

int LocalEventResults::swapPlaces(int a, int b, unsigned halves) {
    const PlacesEdit noted(*this);
    Lock lock(mutex);
    PlaceList& places = list();
    const bool runners = halves & kPlaceRunners, times = halves & kPlaceTimes;
    const int finishers = places.finishers(), timeCount = places.timeCount();
    const auto within = [&](int place) {
        return place >= 1 && (!runners || place <= finishers) && (!times || place <= timeCount);
    };
    if (!within(a) || !within(b) || (!runners && !times)) return kResultsOutOfRange;
    if (a == b) return kResultsOk;
    const int first = std::min(a, b), last = std::max(a, b);
    std::vector<int> order(static_cast<size_t>(last - first + 1));
    for (int place = first; place <= last; ++place) order[static_cast<size_t>(place - first)] = place;
    std::swap(order.front(), order.back());
    if (runners && times) return places.reorder(first, order);
    const PlaceList::Change change = runners ? places.reorderRunners(first, order) : places.reorderTimes(first, order);
    if (change.code == kResultsSplitsPair) logSplit(QV_HERE, change.place, change.place);
    return change.code;
}
