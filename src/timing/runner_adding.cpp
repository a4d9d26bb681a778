#include "timing/runner_adding.h"

#include "racedb/put_db.h"
#include "timing/device_log.h"

int addRunnerFromRead(const std::string& bib, const std::string& chip) {
    std::string number = bib;
    int record = put_db(number, chip);
    if (record > 0) return record;
    DEVICE_LOG(LOG_ERROR, "addRunnerFromRead", "Could not add the runner " + number + " " + chip);
    return -1;
}
