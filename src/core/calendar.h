#pragma once
// The civil calendar of the program, on std::chrono (year_month_day, sys_days): proleptic
// Gregorian dates and whole days counted from 1970-01-01. Dates, instants and whole-day
// numbers are built on it. Years beyond std::chrono::year's range are carried through whole
// 400-year cycles (146,097 days, whole weeks), so every day count has its date.
// The crash handler keeps a signal-safe copy of its own (platform cannot use core).

#include <cstdint>

struct CivilDate {
    int64_t year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
};

// True when the date exists: month 1..12 and day within the month's length.
bool isCalendarDate(int64_t year, int64_t month, int64_t day);

// Days since 1970-01-01 of a date. A month outside 1..12 counts into later or earlier years,
// a day outside the month into later or earlier months.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day);

// The date of a day count.
CivilDate civilFromDays(int64_t days);

// The day of the week of a day count: 0 Sunday .. 6 Saturday.
int weekdayOfDays(int64_t days);

// Today's date on the local clock.
CivilDate localToday();

// The Julian day number of 1970-01-01.
inline constexpr int64_t kJulianDayOfUnixEpoch = 2440588;
