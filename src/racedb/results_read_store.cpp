// A device read stored as one step under the event's lock.

#include "core/event_log.h"
#include "racedb/results_store.h"

#include <mutex>
#include <string>

ResultsStore::ReadStore EventResults::storeRead(ReadKind kind, int record, int time) {
    std::lock_guard lock(mutex);
    if (kind == ReadKind::Finish && record != 0 && didFinish(record, time) != 0) return ReadStore::Duplicate;
    if (kind != ReadKind::RunnerOnly) {
        const int code = setTime(time);
        if (code != kResultsOk) {
            logWrite(LOG_ERROR, "EventResults::storeRead", __LINE__,
                     "Failed to setTime" + std::to_string(time) + ". Error code" + std::to_string(code));
            return ReadStore::Failed;
        }
    }
    if (kind != ReadKind::TimeOnly) {
        const int code = setFin(record);
        if (code != kResultsOk) {
            logWrite(LOG_ERROR, "EventResults::storeRead", __LINE__,
                     "Failed to setFin" + std::to_string(record) + ". Error code" + std::to_string(code));
            return ReadStore::Failed;
        }
    }
    return ReadStore::Ok;
}
