#include "core/day_numbers.h"

#include <ctime>

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's civil algorithms).
int64_t daysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

const int64_t kDay1601 = daysFromCivil(1601, 1, 1);

}  // namespace

int64_t systemTimeToDayNumber(const SystemTime& time) {
    return daysFromCivil(time.year, time.month, time.day) - kDay1601;
}

SystemTime dayNumberToSystemTime(int64_t day) {
    SystemTime t;
    const int64_t unixDay = day + kDay1601;
    civilFromDays(unixDay, t.year, t.month, t.day);
    // 1970-01-01 was a Thursday.
    t.dayOfWeek = static_cast<int>(((unixDay % 7) + 7 + 4) % 7);
    t.hour = t.minute = t.second = t.milliseconds = 0;
    return t;
}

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
