// A device read stored as one step under the event's lock. A read that carries its runner and
// its time is stored as one place, marked as such (kPlaceTogether); a read that carries one of
// the two pairs with the first other half that waits for it. A place that holds a runner and
// waits for a time has the time 0 ("no time") once a read has gone past it, so that it keeps
// waiting in the result files too.

#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "racedb/read_limits.h"
#include "racedb/ignored_reads_file.h"
#include "racedb/results_editor_model.h"
#include "racedb/places_edit_journal.h"
#include "racedb/results_store.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace {

void logFailure(const char* method, int line, const char* what, int value, int code) {
    logWrite(LOG_ERROR, method, line,
             std::string("Failed to ") + what + " " + std::to_string(value) + ". Error code" + std::to_string(code));
}

}  // namespace

ResultsStore::ReadStore LocalEventResults::storeRead(ReadKind kind, int record, int time) {
    if (const std::optional<ReadRefusal> refusal = readRefusal(kind, record, time)) {
        const std::string line = "A read of event " + name + " refused: " + refusal->text;
        logWrite(LOG_ERROR, QV_HERE, __LINE__, line);
        DebugLog("%s", line.c_str());
        return ReadStore::Failed;
    }
    const PlacesEdit noted(*this);
    std::lock_guard lock(mutex);
    switch (kind) {
    case ReadKind::TimeOnly: return storeTimeOnly(time);
    case ReadKind::RunnerOnly:
        if (const int code = setFin(record); code != kResultsOk) {
            logFailure(QV_HERE, __LINE__, "setFin", record, code);
            return ReadStore::Failed;
        }
        // A bib line's runner: his push-button time comes in turn.
        list().mark(list_.finishers(), kPlaceBibLine);
        return ReadStore::Ok;
    case ReadKind::Placed: return storePlacedRead(record, time);
    case ReadKind::Finish:
        if (record != 0 && !laps && fillWaitingTime(record, time)) return ReadStore::Ok;
        if (record != 0 && didFinish(record, time) != 0) return ReadStore::Duplicate;
        return storePair(record, time);
    case ReadKind::Lap: return storePair(record, time);
    }
    return ReadStore::Failed;
}

// A FinishLynx line: a runner with a place keeps its time (the times count as changed), unless
// that place still waits for one.
ResultsStore::ReadStore LocalEventResults::storePlacedRead(int record, int time) {
    if (record != 0 && !laps && fillWaitingTime(record, time)) return ReadStore::Ok;
    if (record != 0 && didFinish(record, 0) != 0) {
        changed |= kTimesChanged;
        return ReadStore::Duplicate;
    }
    return storePair(record, time);
}

// The runner's own place waits for a time: the read's time goes there.
bool LocalEventResults::fillWaitingTime(int record, int time) {
    PlaceList& places = list();
    if (!places.allocated()) return false;
    const int place = lastPlaceOf(record);
    if (place < 1 || !places.waitsForTime(place) || !places.retime(place, time).ok()) return false;
    // A bib line's runner still has a push-button time to come: it is used up here.
    const unsigned owed = places.marksAt(place) & kPlaceBibLine ? kPlaceTimeOwed : 0;
    places.mark(place, kPlaceTogether | owed);
    return true;
}

// The runner and its time at one new place: after every runner that waits for a time (those
// places keep waiting, with no time), and before every time that waits for a runner (those
// move one place later and keep waiting for the bibs to come).
ResultsStore::ReadStore LocalEventResults::storePair(int record, int time) {
    if (!ensureArrays(QV_HERE, false) || list_.size() >= list_.capacity()) {
        logFailure(QV_HERE, __LINE__, "store the read of record", record, kResultsFull);
        return ReadStore::Failed;
    }
    PlaceList& places = list();
    const int finishers = places.finishers();
    const int code = places.timeCount() > finishers ? places.insertTime(finishers + 1, time).code
                                                    : places.retime(finishers + 1, time).code;
    if (code != kResultsOk) {
        logFailure(QV_HERE, __LINE__, "setTime", time, code);
        return ReadStore::Failed;
    }
    if (const int placed = places.appendRunner(record); placed != kResultsOk) {
        logFailure(QV_HERE, __LINE__, "setFin", record, placed);
        return ReadStore::Failed;
    }
    places.mark(places.finishers(), kPlaceTogether);
    return ReadStore::Ok;
}

// A time without a runner (a push button, the keyboard): the first place that waits for a time
// takes it; without one, it waits at the end for its runner. A bib line's runner whose own read
// gave his place its time before his push-button time came uses that time up, in turn.
ResultsStore::ReadStore LocalEventResults::storeTimeOnly(int time) {
    PlaceList& places = list();
    const PlaceList::LoneTimeSlot slot = places.slotForLoneTime(true);
    if (slot.owed) {
        places.mark(slot.place, 0, kPlaceTimeOwed);
        traceUnusedTime(slot.place, time);
        return ReadStore::Unused;
    }
    if (slot.place > 0 && places.retime(slot.place, time).ok()) return ReadStore::Ok;
    if (const int code = setTime(time); code != kResultsOk) {
        logFailure(QV_HERE, __LINE__, "setTime", time, code);
        return ReadStore::Failed;
    }
    return ReadStore::Ok;
}

std::optional<ResultsStore::TimeWaits> LocalEventResults::timeWaits() {
    std::lock_guard lock(mutex);
    PlaceList& places = list();
    TimeWaits waits;
    const int finishers = places.finishers(), times = places.timeCount();
    int waitingWithinTimes = 0;
    for (int place = 1; place <= finishers; ++place) {
        if (places.waitsForTime(place)) {
            if (++waits.places == 1) waits.first = place;
            waits.last = place;
            if (place <= times) ++waitingWithinTimes;
            const bool olderZero = place <= times && std::binary_search(olderZeroRunners.begin(),
                                                                        olderZeroRunners.end(), places.runnerAt(place));
            if (olderZero && ++waits.olderZeros <= TimeWaits::kOlderZerosNamed)
                waits.olderZeroPlaces[static_cast<size_t>(waits.olderZeros - 1)] = place;
        } else if (waits.first > 0 && places.hasTime(place)) {
            ++waits.passed;
        }
    }
    waits.timed = times - waitingWithinTimes;
    return waits;
}

void LocalEventResults::traceUnusedTime(int place, int time) {
    std::string bib;
    if (!getBib(place, bib)) bib.clear();
    bib.erase(0, std::min(bib.find_first_not_of(' '), bib.size()));
    logWrite(LOG_WARNING, QV_HERE, __LINE__,
             "Push-button time " + std::to_string(time) + " not used: place " + std::to_string(place) +
                 " has the time of its runner's own read");
    appendIgnoredRead(
        bib, "", name,
        "push-button time of place " + std::to_string(place) + ", which has the time of its runner's own read",
        editorTimeText(time, true));
}
