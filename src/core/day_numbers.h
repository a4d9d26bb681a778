#pragma once
// Day numbers: whole days since 1601-01-01 (UTC calendar, the epoch of file times) as signed
// 64-bit numbers, for date arithmetic: 1601-01-01 is day 0, 1601-01-02 day 1. (The packed
// dates of race data, dates.h, are no day counts.)

#include "core/instants.h"

#include <cstdint>

// The day of the date; the time of day is dropped.
int64_t systemTimeToDayNumber(const SystemTime& time);
// 00:00:00.000 of the day (with its day of the week).
SystemTime dayNumberToSystemTime(int64_t day);
// The day of today's local date.
int64_t todayDayNumber();
