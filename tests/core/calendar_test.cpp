/*
 * Checks the conversions between calendar dates and day numbers, the test for dates that exist,
 * today's local date and the Julian day numbers. Day numbers count from 1 January 1970 and are
 * negative before it. daysFromCivil carries months and days outside their range into a
 * neighbouring month or year, whereas isCalendarDate refuses them and julianDay gives 0. Fixed
 * dates come first, then a run through 400 years there and back.
 */
#include "core/calendar.h"
#include "core/dates.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(Calendar, DaysOfDates) {
    struct Case {
        const char* name;
        int64_t year, month, day;
        int64_t days;
        int weekday;
    };
    // Weekdays count from Sunday as 0. Years run through 0 without a gap, so the year before year
    // 1 is year 0. std::chrono::year ends at 32767 in both directions, and the last two rows lie
    // beyond that.
    static const Case kCases[] = {
        {"the epoch, a Thursday", 1970, 1, 1, 0, 4},
        {"a March day of a leap-century year", 2000, 3, 1, 11017, 3},
        {"a leap day", 2024, 2, 29, 19782, 4},
        {"the first day of year 1", 1, 1, 1, -719162, 1},
        {"a day of year 0, a leap year", 0, 2, 29, -719469, 2},
        {"beyond std::chrono's last year", 40000, 1, 1, 13890172, 6},
        {"before std::chrono's first year", -40000, 12, 31, -15328863, 0},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(daysFromCivil(c.year, c.month, c.day), c.days) << c.name;
        CivilDate date = civilFromDays(c.days);
        EXPECT_EQ(date.year, c.year) << c.name;
        EXPECT_EQ(date.month, c.month) << c.name;
        EXPECT_EQ(date.day, c.day) << c.name;
        EXPECT_EQ(weekdayOfDays(c.days), c.weekday) << c.name;
    }
}

TEST(Calendar, MonthsAndDaysOutsideTheirRangeCarry) {
    struct Case {
        const char* name;
        int64_t year, month, day;
        int64_t sameYear, sameMonth, sameDay;
    };
    // Month 0 is December of the year before, so month -23 of 2024 is January 2022. Day 400 of
    // 2023 is 365 days and 35 more, which is 4 February 2024.
    static const Case kCases[] = {
        {"month 13", 2024, 13, 1, 2025, 1, 1},
        {"month 0", 2024, 0, 31, 2023, 12, 31},
        {"month -23", 2024, -23, 5, 2022, 1, 5},
        {"day 0 of March in a leap year", 2024, 3, 0, 2024, 2, 29},
        {"day 0 of March in a common year", 2023, 3, 0, 2023, 2, 28},
        {"day 32 of December", 1999, 12, 32, 2000, 1, 1},
        {"day 400", 2023, 1, 400, 2024, 2, 4},
    };
    // Both sides go through daysFromCivil, so this proves only that the two spellings agree; the
    // day numbers themselves are checked in DaysOfDates.
    for (const Case& c : kCases)
        EXPECT_EQ(daysFromCivil(c.year, c.month, c.day), daysFromCivil(c.sameYear, c.sameMonth, c.sameDay)) << c.name;
}

TEST(Calendar, DatesThatExist) {
    struct Case {
        const char* name;
        int64_t year, month, day;
        bool exists;
    };
    // 256 would become 0 if the day were narrowed to eight bits before the check. The years -400
    // and 40000 show that the leap rule holds far outside the usual range.
    static const Case kCases[] = {
        {"a leap day", 2024, 2, 29, true},
        {"29 February of a common year", 2023, 2, 29, false},
        {"1900 was no leap year", 1900, 2, 29, false},
        {"2000 was one", 2000, 2, 29, true},
        {"a leap day far back", -400, 2, 29, true},
        {"a leap day far ahead", 40000, 2, 29, true},
        {"30 April", 2024, 4, 30, true},
        {"31 April", 2024, 4, 31, false},
        {"month 0", 2024, 0, 1, false},
        {"month 13", 2024, 13, 1, false},
        {"day 0", 2024, 1, 0, false},
        {"day 32", 2024, 1, 32, false},
        {"day 256 is not day 0", 2024, 1, 256, false},
    };
    for (const Case& c : kCases) EXPECT_EQ(isCalendarDate(c.year, c.month, c.day), c.exists) << c.name;
}

TEST(Calendar, EveryDayOfFourCenturiesAroundTheEpochGoesAndComesBack) {
    // The loop covers 146098 days, one more than the 146097 of a full 400-year cycle, so each kind
    // of leap and century year comes up.
    for (int64_t days = -73049; days < 73049; ++days) {
        CivilDate date = civilFromDays(days);
        ASSERT_TRUE(isCalendarDate(date.year, date.month, date.day)) << days;
        ASSERT_EQ(daysFromCivil(date.year, date.month, date.day), days);
        // The epoch was a Thursday, hence the 4. In C++ the remainder of a negative number is not
        // positive, so 7 is added: day -5 gives -1, then 6, a Saturday.
        ASSERT_EQ(weekdayOfDays(days), ((days + 4) % 7 + 7) % 7) << days;
    }
}

TEST(Calendar, TodayIsTheLocalDate) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    CivilDate today = localToday();
    // std::tm counts years from 1900 and months from 0, while CivilDate holds both as they are
    // written.
    EXPECT_EQ(today.year, local.tm_year + 1900);
    EXPECT_EQ(today.month, local.tm_mon + 1);
    EXPECT_EQ(today.day, local.tm_mday);
}

TEST(Dates, JulianDaysOfDates) {
    struct Case {
        const char* name;
        int year, month, day;
        int julian;
    };
    // Julian days are the epoch day numbers plus 2440588: 29 February 2024 is 19782 + 2440588 =
    // 2460370.
    static const Case kCases[] = {
        {"1 January 2000", 2000, 1, 1, 2451545}, {"two-digit years by the past-or-present rule", 0, 1, 1, 2451545},
        {"a leap day", 2024, 2, 29, 2460370},    {"a day that does not exist", 2023, 2, 29, 0},
        {"month 13 is no date", 2024, 13, 1, 0},
    };
    for (const Case& c : kCases) EXPECT_EQ(julianDay(c.year, c.month, c.day), c.julian) << c.name;
}

}  // namespace
