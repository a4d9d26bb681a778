/*
 * Checks how typed time texts become hundredths of a second, which rounding unit belongs to each
 * time format, and how the running internal clock is split into parts. The first two tests run
 * tables of cases through one function each. The clock tests write the global internalTimer and
 * then read it back, so each sets its own start value before it calls anything.
 */
#include "core/internal_clock.h"
#include "core/time_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(TimeText, TimeTextsInHundredths) {
    struct Case {
        const char* name;
        const char* text;
        // True reads a bare number as seconds, so 45 gives 4500; false takes it as hundredths
        // already, so 12345 stays 12345. With a colon the text is a time even when the flag is
        // set: 1:30 gives 9000.
        bool secondsForm;
        int hundredths;
    };
    // Halves go up: 1:02.125 is 6212.5 hundredths and gives 6213, while 0:59.994 is 5999.4 and
    // gives 5999. Values past the int range stop at INT_MAX or -INT_MAX.
    static const Case kCases[] = {
        {"minutes and seconds with a fraction", "1:02.5", false, 6250},
        {"hours, minutes and seconds", "1:00:00", false, 360000},
        {"hours with a fractional second", "1:02:03.5", false, 372350},
        {"seconds rounded to the nearest hundredth", "1:02.125", false, 6213},
        {"seconds rounded down below the half", "0:59.994", false, 5999},
        {"negative bare number", "-5", false, -5},
        {"negative minutes", "-1:00", false, -6000},
        {"bare number is hundredths", "12345", false, 12345},
        {"bare number with a fraction keeps the whole part", "12.345", false, 12},
        {"bare number as seconds", "45", true, 4500},
        {"seconds rounded up from thousandths", "12.345", true, 1235},
        {"seconds just above a hundredth", "10.001", true, 1001},
        {"seconds form ignores the minus", "-2.5", true, 250},
        {"seconds with an exponent", "1e3", true, 100000},
        {"colon form with the seconds flag", "1:30", true, 9000},
        {"blanks before the numbers", " 1: 30", false, 9000},
        {"empty", "", false, 0},
        {"empty as seconds", "", true, 0},
        {"not a time", "abc", false, 0},
        {"huge number is held at the int range", "99999999999", false, INT_MAX},
        {"huge negative number", "-99999999999", false, -INT_MAX},
        {"huge seconds", "1e300", true, INT_MAX},
        {"huge minutes", "99999999:00", false, INT_MAX},
    };
    for (const Case& c : kCases) EXPECT_EQ(parseTimeText(c.text, c.secondsForm), c.hundredths) << c.name;
}

TEST(TimeText, RoundingUnitsOfTimeFormats) {
    struct Case {
        const char* name;
        int format;
        // In hundredths: 100 is a whole second, 10 a tenth, and 0 stands for formats that show
        // hundredths. Formats outside 5 to 16 fall back to 100.
        int unit;
    };
    static const Case kCases[] = {
        {"below the range", 4, 100}, {"negative", -1, 100},    {"tenths 5", 5, 10},          {"hundredths 6", 6, 0},
        {"hundredths 7", 7, 0},      {"tenths 8", 8, 10},      {"hundredths 9", 9, 0},       {"tenths 10", 10, 10},
        {"tenths 11", 11, 10},       {"hundredths 12", 12, 0}, {"seconds 13", 13, 100},      {"hundredths 14", 14, 0},
        {"seconds 15", 15, 100},     {"tenths 16", 16, 10},    {"above the range", 17, 100},
    };
    for (const Case& c : kCases) EXPECT_EQ(timeFormatUnit(c.format), c.unit) << c.name;
}

TEST(InternalClock, StoppedClockReadsZero) {
    internalTimer = 0;
    // Starting at -1 proves that the call writes all four parts even when the clock is stopped.
    int h = -1, m = -1, s = -1, ms = -1;
    EXPECT_EQ(elapsedTimeParts(h, m, s, ms), 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(m, 0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(ms, 0);
    EXPECT_EQ(elapsedHundredths(), 0);
}

TEST(InternalClock, ElapsedTimeSplitsIntoParts) {
    // Started 25 h 2 min 3.450 s ago: hours are not reduced to a day.
    constexpr int64_t kElapsedMs = ((25 * 60 + 2) * 60 + 3) * 1000LL + 450;
    // The start is set back from the current tick count, so the clock already reads 90123450 ms,
    // or 9012345 hundredths.
    internalTimer = tickCountMs() - kElapsedMs;
    int h = 0, m = 0, s = 0, ms = 0;
    int total = elapsedTimeParts(h, m, s, ms);
    EXPECT_EQ(h, 25);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(s, 3);
    // The clock runs on between the lines, so the parts are checked against a window of half a
    // second.
    EXPECT_GE(ms, 450);
    EXPECT_LT(ms, 950) << "the test took half a second";
    EXPECT_GE(total, kElapsedMs / 10);
    EXPECT_LT(total, kElapsedMs / 10 + 50);
    int hundredths = elapsedHundredths();
    // This second reading is taken later, so it may be equal or larger but not smaller.
    EXPECT_GE(hundredths, total);
    EXPECT_LT(hundredths, total + 50);
}

}  // namespace
