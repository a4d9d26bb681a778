/*
 * Converts between dates and day counts by splitting off whole 400-year cycles: std::chrono
 * computes inside a single cycle, and the cycles taken off are added back in 64-bit arithmetic.
 * Both directions use the same floor division, so dates before year 0 and days before 1970 follow
 * the same path as later ones.
 */
#include "core/calendar.h"

#include "core/internal_clock.h"

#include <chrono>
#include <ctime>

namespace {

namespace chr = std::chrono;

constexpr int64_t kDaysPerCycle = 146097;  // 400 years
constexpr int64_t kYearsPerCycle = 400;

// Rounds toward minus infinity where `/` rounds toward zero: floorDiv(-1, 400) is 0 - 1 = -1,
// which puts year -1 at year 399 of its cycle.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// A year of the first cycle (0..399) that has the same calendar as the year.
chr::year yearInCycle(int64_t year) {
    return chr::year{static_cast<int>(year - floorDiv(year, kYearsPerCycle) * kYearsPerCycle)};
}

chr::sys_days dayInCycle(int64_t days) {
    return chr::sys_days{chr::days{days - floorDiv(days, kDaysPerCycle) * kDaysPerCycle}};
}

}  // namespace

bool isCalendarDate(int64_t year, int64_t month, int64_t day) {
    // Must come before the narrowing casts below, which could turn a huge month or day into a
    // valid one.
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    return chr::year_month_day{yearInCycle(year), chr::month{static_cast<unsigned>(month)},
                               chr::day{static_cast<unsigned>(day)}}
        .ok();
}

int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
    // Month 14 carries 1 and becomes month 2 of the next year; month 0 carries -1 and becomes
    // month 12 of the year before.
    const int64_t carried = floorDiv(month - 1, 12);
    year += carried;
    month -= carried * 12;
    const chr::sys_days first{
        chr::year_month_day{yearInCycle(year), chr::month{static_cast<unsigned>(month)}, chr::day{1}}};
    return first.time_since_epoch().count() + floorDiv(year, kYearsPerCycle) * kDaysPerCycle + (day - 1);
}

CivilDate civilFromDays(int64_t days) {
    const chr::year_month_day date{dayInCycle(days)};
    CivilDate civil;
    // Day -1 is day 146096 of cycle -1; chrono gives 2369-12-31, and 400 years less is 1969-12-31.
    civil.year = int{date.year()} + floorDiv(days, kDaysPerCycle) * kYearsPerCycle;
    civil.month = static_cast<int>(unsigned{date.month()});
    civil.day = static_cast<int>(unsigned{date.day()});
    return civil;
}

int weekdayOfDays(int64_t days) { return static_cast<int>(chr::weekday{dayInCycle(days)}.c_encoding()); }

CivilDate localToday() {
    std::time_t now = static_cast<std::time_t>(wallClockSeconds());
    std::tm local{};
    localtime_r(&now, &local);
    return {int64_t{local.tm_year} + 1900, local.tm_mon + 1, local.tm_mday};
}
