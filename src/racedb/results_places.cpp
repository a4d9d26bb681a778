// Whole places of an event: a runner, a time and the flags of the place, inserted, replaced,
// deleted and exchanged at once, and the flags kept beside the two lists.

#include "core/event_log.h"
#include "core/function_name.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <mutex>
#include <string>

using Lock = std::lock_guard<std::recursive_mutex>;

namespace {

std::string num(long long n) { return std::to_string(n); }

}  // namespace

// ---- Flags ----

void LocalEventResults::setFlags(int place, unsigned flags) {
    if (place < 1 || place >= static_cast<int>(placeFlags_.size())) return;
    if (placeFlags_[place] == flags) return;
    placeFlags_[place] = static_cast<unsigned char>(flags & kPlaceFlagsKnown);
    changed |= kPlacesChanged;
}

bool LocalEventResults::hasNoTime(int place) const {
    if (place < 1 || place > finCount()) return false;
    return place > timeCount() || timing[place] == 0;
}

int LocalEventResults::togetherFrom(int from) const {
    const int last = std::min({finCount(), timeCount(), static_cast<int>(placeFlags_.size()) - 1});
    for (int place = std::max(from, 1); place <= last; ++place)
        if (placeFlags_[place] & kPlaceTogether) return place;
    return 0;
}

void LocalEventResults::shiftFlagsDown(int from, int last) {
    if (from < 1 || last < from || last + 1 >= static_cast<int>(placeFlags_.size())) return;
    std::copy_backward(placeFlags_.begin() + from, placeFlags_.begin() + last + 1, placeFlags_.begin() + last + 2);
    placeFlags_[from] = 0;
    changed |= kPlacesChanged;
}

void LocalEventResults::shiftFlagsUp(int from, int last) {
    last = std::min(last, static_cast<int>(placeFlags_.size()) - 1);
    if (from < 1 || last < from) return;
    std::copy(placeFlags_.begin() + from + 1, placeFlags_.begin() + last + 1, placeFlags_.begin() + from);
    placeFlags_[last] = 0;
    changed |= kPlacesChanged;
}

void LocalEventResults::clearFlagsAfter(int n) {
    const int size = static_cast<int>(placeFlags_.size());
    for (int place = std::max(n + 1, 1); place < size; ++place) {
        if (placeFlags_[place] == 0) continue;
        placeFlags_[place] = 0;
        changed |= kPlacesChanged;
    }
}

void LocalEventResults::logSplit(const char* method, int place, int together) {
    logWrite(LOG_WARNING, method, __LINE__,
             "Refused at place " + num(place) + ": place " + num(together) +
                 " holds a runner with the time of his own read, and they would come apart");
}

int LocalEventResults::firstTogether(int from) {
    Lock lock(mutex);
    return togetherFrom(from);
}

int LocalEventResults::placeFlags(int place) {
    Lock lock(mutex);
    if (place < 1 || place > std::max(finCount(), timeCount())) return 0;
    return static_cast<int>(flagsAt(place));
}

// ---- Whole places ----

int LocalEventResults::insertWholePlace(int place, int record, int time, unsigned flags) {
    const int finishers = finCount(), times = timeCount();
    const bool full =
        finishers >= allocatedSize || (place <= times ? times >= allocatedSize : time != 0 && place > allocatedSize);
    if (full) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "Run out of allocated memory " + num(allocatedSize));
        return kResultsFull;
    }
    const int last = std::max(finishers, times);
    shiftFlagsDown(place, last);
    std::copy_backward(finorder.begin() + place, finorder.begin() + finishers + 1, finorder.begin() + finishers + 2);
    finorder[place] = record;
    finorder[0] = finishers + 1;
    places_.forget();
    changed |= kFinishOrderChanged;
    if (place <= times) {
        std::copy_backward(timing.begin() + place, timing.begin() + times + 1, timing.begin() + times + 2);
        timing[0] = times + 1;
    }
    putTime(place, time, flags);
    return kResultsOk;
}

void LocalEventResults::putTime(int place, int time, unsigned flags) {
    const int times = timeCount();
    if (place <= times) {
        timing[place] = time;
        changed |= kTimesChanged;
    } else if (time != 0) {
        // The places between the times and this one wait for theirs, with no time.
        std::fill(timing.begin() + times + 1, timing.begin() + place, 0);
        timing[place] = time;
        timing[0] = place;
        changed |= kTimesChanged;
    }
    setFlags(place, time != 0 ? flags : flags & ~(kPlaceTogether | kPlaceTimeOwed));
}

void LocalEventResults::deleteWholePlace(int place) {
    const int finishers = finCount(), times = timeCount();
    shiftFlagsUp(place, std::max(finishers, times));
    if (place <= finishers) {
        std::copy(finorder.begin() + place + 1, finorder.begin() + finishers + 1, finorder.begin() + place);
        finorder[finishers] = 0;
        finorder[0] = finishers - 1;
        places_.forget();
        changed |= kFinishOrderChanged;
    }
    if (place <= times) {
        std::copy(timing.begin() + place + 1, timing.begin() + times + 1, timing.begin() + place);
        timing[times] = 0;
        timing[0] = times - 1;
        changed |= kTimesChanged;
    }
}

int LocalEventResults::insertPlace(int place, int record, int time, unsigned flags) {
    Lock lock(mutex);
    if (!ensureArrays(QV_HERE, true)) return kResultsFull;
    // The runners stand at places 1 .. the finishers: a new one comes at most right after them.
    if (place < 1 || place > finCount() + 1) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "Requested position is out of boundaries " + num(place));
        return kResultsOutOfRange;
    }
    return insertWholePlace(place, record, time, flags);
}

int LocalEventResults::setPlace(int place, int record, int time, unsigned flags) {
    Lock lock(mutex);
    if (place < 1 || place > finCount()) {
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "Requested position is out of boundaries " + num(place));
        return kResultsOutOfRange;
    }
    if (place > timeCount() && time != 0 && place > allocatedSize) return kResultsFull;
    finorder[place] = record;
    places_.forget();
    changed |= kFinishOrderChanged;
    putTime(place, time, flags);
    return kResultsOk;
}

int LocalEventResults::deletePlace(int place, int record) {
    Lock lock(mutex);
    if (place < 1 || place > std::max(finCount(), timeCount())) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 "Delete index " + num(place) + " is out of boundaries " + num(std::max(finCount(), timeCount())));
        return kResultsOutOfRange;
    }
    if (record != kAnyRunner && (place > finCount() || finorder[place] != record)) {
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 "Place " + num(place) + " no longer holds record " + num(record) + ": nothing deleted");
        return kResultsMoved;
    }
    deleteWholePlace(place);
    return kResultsOk;
}

int LocalEventResults::swapPlaces(int a, int b, unsigned halves) {
    Lock lock(mutex);
    const bool runners = halves & kPlaceRunners, times = halves & kPlaceTimes;
    const int finishers = finCount(), timeCount_ = timeCount();
    const auto within = [&](int place) {
        return place >= 1 && (!runners || place <= finishers) && (!times || place <= timeCount_);
    };
    if (!within(a) || !within(b) || (!runners && !times)) return kResultsOutOfRange;
    if (a == b) return kResultsOk;
    const bool whole = runners && times;
    if (!whole) {
        for (int place : {a, b}) {
            if (!(flagsAt(place) & kPlaceTogether)) continue;
            logSplit(QV_HERE, place, place);
            return kResultsSplitsPair;
        }
    }
    if (runners) {
        std::swap(finorder[a], finorder[b]);
        places_.forget();
        changed |= kFinishOrderChanged;
    }
    if (times) {
        std::swap(timing[a], timing[b]);
        changed |= kTimesChanged;
    }
    if (whole) {
        const unsigned fa = flagsAt(a), fb = flagsAt(b);
        setFlags(a, fb);
        setFlags(b, fa);
    } else if (runners) {
        const unsigned fa = flagsAt(a), fb = flagsAt(b);
        setFlags(a, (fa & ~kPlaceBibLine) | (fb & kPlaceBibLine));
        setFlags(b, (fb & ~kPlaceBibLine) | (fa & kPlaceBibLine));
    }
    return kResultsOk;
}
