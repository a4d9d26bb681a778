#include "core/day_numbers.h"

#include <ctime>

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochDay = 134774;

}  // namespace

int64_t systemTimeToDayNumber(const SystemTime& time) {
    SystemTime midnight = time;
    midnight.hour = midnight.minute = midnight.second = midnight.milliseconds = 0;
    // Midnight is a whole number of days from the Unix epoch, before it or after.
    return systemTimeToUnix(midnight) / kSecondsPerDay + kUnixEpochDay;
}

SystemTime dayNumberToSystemTime(int64_t day) { return unixToSystemTime((day - kUnixEpochDay) * kSecondsPerDay); }

int64_t todayDayNumber() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    SystemTime t;
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    return systemTimeToDayNumber(t);
}
