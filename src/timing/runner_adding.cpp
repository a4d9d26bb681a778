#include "timing/runner_adding.h"

#include "core/function_name.h"
#include "racedb/record_store.h"
#include "timing/device_log.h"

int addRunnerFromRead(const std::string& bib, const std::string& chip) {
    // Through the records' store: on a workstation the server adds the runner.
    int record = 0;
    if (recordStore().addRunner(bib, chip, record) == RecordStatus::Ok && record > 0) return record;
    DEVICE_LOG(LOG_ERROR, QV_HERE, "Could not add the runner " + bib + " " + chip);
    return -1;
}
