/*
 * Checks how many days after the race date a given date falls, using a table of dates around one
 * race day in a leap year; dates before it, more than six days after it or not in the calendar
 * give 0.
 */
#include "core/dates.h"
#include "core/settings.h"
#include "timing/chip_formats.h"

#include <gtest/gtest.h>

namespace {

TEST(RaceDayOffset, DaysAfterTheRaceDateUpToSix) {
    struct Case {
        const char* name;
        int year, month, day;
        int offset;
    };
    static const Case kCases[] = {
        {"the race day", 2024, 2, 27, 0},
        {"across a leap day", 2024, 3, 1, 3},
        {"six days on", 2024, 3, 4, 6},
        {"a week on is too late", 2024, 3, 5, 0},
        {"the day before", 2024, 2, 26, 0},
        {"a two-digit year is of its century", 24, 2, 28, 1},
        {"a day that does not exist", 2024, 2, 30, 0},
    };
    Settings.dateFormat = 4;
    Settings.raceDate = "2024-02-27";
    // The day number is derived from the two settings above, so they must be set first.
    Settings.raceJulianDay = dateToJulian(Settings.raceDate, Settings.dateFormat);
    for (const Case& c : kCases) EXPECT_EQ(dayOffsetFromRaceDate(c.year, c.month, c.day), c.offset) << c.name;
    // Only the date text is emptied; the day number still stands, and 28 February would otherwise
    // give 1.
    Settings.raceDate.clear();
    EXPECT_EQ(dayOffsetFromRaceDate(2024, 2, 28), 0) << "no race date";
    Settings.raceJulianDay = 0;
    Settings.dateFormat = 1;
}

}  // namespace
