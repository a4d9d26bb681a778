// A device read stored as one step under the event's lock.

#include "core/event_log.h"
#include "racedb/results_store.h"

#include <mutex>
#include <string>

ResultsStore::ReadStore LocalEventResults::storeRead(ReadKind kind, int record, int time) {
    std::lock_guard lock(mutex);
    if (kind == ReadKind::Finish && record != 0 && didFinish(record, time) != 0) return ReadStore::Duplicate;
    if (kind == ReadKind::Placed) return storePlacedRead(record, time);
    if (kind != ReadKind::RunnerOnly) {
        const int code = setTime(time);
        if (code != kResultsOk) {
            logWrite(LOG_ERROR, "LocalEventResults::storeRead", __LINE__,
                     "Failed to setTime" + std::to_string(time) + ". Error code" + std::to_string(code));
            return ReadStore::Failed;
        }
    }
    if (kind != ReadKind::TimeOnly) {
        const int code = setFin(record);
        if (code != kResultsOk) {
            logWrite(LOG_ERROR, "LocalEventResults::storeRead", __LINE__,
                     "Failed to setFin" + std::to_string(record) + ". Error code" + std::to_string(code));
            return ReadStore::Failed;
        }
    }
    return ReadStore::Ok;
}

// A FinishLynx line: a runner with a place keeps its time (the times count as changed); the
// runner is appended only once its time is, so that places and times stay paired.
ResultsStore::ReadStore LocalEventResults::storePlacedRead(int record, int time) {
    if (record != 0 && didFinish(record, 0) != 0) {
        changed |= kTimesChanged;
        return ReadStore::Duplicate;
    }
    if (const int code = setTime(time); code != kResultsOk) {
        logWrite(LOG_ERROR, "LocalEventResults::storePlacedRead", __LINE__,
                 "Failed to setTime " + std::to_string(time) + ". Error code" + std::to_string(code));
        return ReadStore::Failed;
    }
    if (const int code = setFin(record); code != kResultsOk) {
        logWrite(LOG_ERROR, "LocalEventResults::storePlacedRead", __LINE__,
                 "Failed to setFin " + std::to_string(record) + ". Error code" + std::to_string(code));
        return ReadStore::Failed;
    }
    return ReadStore::Ok;
}
