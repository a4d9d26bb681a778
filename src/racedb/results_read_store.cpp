// A device read stored as one step under the event's lock. The finish order and the times are
// two lists paired by place. A read that carries its runner and its time is stored at one place
// of both; a read that carries one of the two pairs with the first other half that waits for
// it. A place that holds a runner and waits for a time has the time 0 ("no time") once a read
// has gone past it, so that it keeps waiting in the result files too.

#include "core/event_log.h"
#include "core/function_name.h"
#include "racedb/read_limits.h"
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
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "A read of event " + name + " refused: " + refusal->text);
        return ReadStore::Failed;
    }
    std::lock_guard lock(mutex);
    switch (kind) {
    case ReadKind::TimeOnly: return storeTimeOnly(time);
    case ReadKind::RunnerOnly:
        if (const int code = setFin(record); code != kResultsOk) {
            logFailure(QV_HERE, __LINE__, "setFin", record, code);
            return ReadStore::Failed;
        }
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

bool LocalEventResults::waitsForTime(int place) const {
    if (place < 1 || place > finCount() || finorder[place] < 0) return false;
    return place > timeCount() || timing[place] == 0;
}

// The runner's own place waits for a time: the read's time goes there.
bool LocalEventResults::fillWaitingTime(int record, int time) {
    if (!hasTimes()) return false;
    const int place = lastPlaceOf(record);
    if (place < 1 || !waitsForTime(place)) return false;
    for (int i = timeCount() + 1; i < place; ++i) timing[i] = 0;
    timing[place] = time;
    if (place > timeCount()) timing[0] = place;
    changed |= kTimesChanged;
    return true;
}

// The runner and its time at one new place: after every runner that waits for a time (those
// places keep waiting, with no time), and before every time that waits for a runner (those
// move one place later and keep waiting for the bibs to come).
ResultsStore::ReadStore LocalEventResults::storePair(int record, int time) {
    if (!ensureArrays(QV_HERE, false) || std::max(finCount(), timeCount()) >= allocatedSize) {
        logFailure(QV_HERE, __LINE__, "store the read of record", record, kResultsFull);
        return ReadStore::Failed;
    }
    const int finishers = finCount(), times = timeCount();
    int code = kResultsOk;
    if (times > finishers) {
        code = insertTime(finishers + 1, time);
    } else {
        for (int i = times + 1; i <= finishers; ++i) timing[i] = 0;
        timing[0] = finishers;
        code = setTime(time);
    }
    if (code != kResultsOk) {
        logFailure(QV_HERE, __LINE__, "setTime", time, code);
        return ReadStore::Failed;
    }
    if (code = setFin(record); code != kResultsOk) {
        logFailure(QV_HERE, __LINE__, "setFin", record, code);
        return ReadStore::Failed;
    }
    return ReadStore::Ok;
}

// A time without a runner (a push button, the keyboard): the first place that waits for a time
// takes it; without one, it waits at the end for its runner.
ResultsStore::ReadStore LocalEventResults::storeTimeOnly(int time) {
    const int times = std::min(timeCount(), finCount());
    for (int place = 1; place <= times; ++place) {
        if (!waitsForTime(place)) continue;
        timing[place] = time;
        changed |= kTimesChanged;
        return ReadStore::Ok;
    }
    if (const int code = setTime(time); code != kResultsOk) {
        logFailure(QV_HERE, __LINE__, "setTime", time, code);
        return ReadStore::Failed;
    }
    return ReadStore::Ok;
}

std::optional<ResultsStore::TimeWaits> LocalEventResults::timeWaits() {
    std::lock_guard lock(mutex);
    TimeWaits waits;
    const int finishers = finCount(), times = timeCount();
    for (int place = 1; place <= finishers; ++place) {
        if (waitsForTime(place)) {
            if (++waits.places == 1) waits.first = place;
        } else if (waits.first > 0 && place <= times && timing[place] != 0) {
            ++waits.passed;
        }
    }
    return waits;
}
