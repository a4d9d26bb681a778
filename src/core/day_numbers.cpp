/*
 * Shifts the calendar's day counts from 1970 to a 1601 start by adding a fixed offset, and takes
 * it off again on the way back.
 */
#include "core/day_numbers.h"

#include "core/calendar.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochDay = 134774;

}  // namespace

int64_t systemTimeToDayNumber(const SystemTime& time) {
    return daysFromCivil(time.year, time.month, time.day) + kUnixEpochDay;
}

// Day 134774 gives 0 seconds, the start of 1970; earlier days give negative seconds.
SystemTime dayNumberToSystemTime(int64_t day) { return unixToSystemTime((day - kUnixEpochDay) * kSecondsPerDay); }

int64_t todayDayNumber() {
    CivilDate today = localToday();
    return daysFromCivil(today.year, today.month, today.day) + kUnixEpochDay;
}
