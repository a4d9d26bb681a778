/*
 * Checks the conversion of race times, counted in hundredths of a second, into fixed-width text,
 * and of durations and dates into theirs. A format code selects an entry of TimeFormats, whose
 * width the printed text normally fills, so columns line up even when a time is blank or DNF. The
 * tables pair inputs with exact text, leading blanks included, and the remaining tests cover
 * unknown codes, name lookup and writing to a stream.
 */
#include "core/time_formats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// One call of format_time with its expected text. zeroShowsZeros affects a time of 0 but not
// kNoTime, which stays blank or becomes DNF.
struct FormatCase {
    const char* name;
    int time;
    int code;
    bool roundDownOne;
    bool zeroShowsZeros;
    bool missingShowsDnf;
    const char* expected;
};

// Fractions round up to the next unit shown: 6001 is 60.01 seconds and prints as 1:01, or as
// 1:00.1 with tenths. roundDownOne takes off one hundredth first, so 6001 becomes 6000 and prints
// 1:00. A minus sign needs a leading blank to replace; in a format that fills its width, such as
// 00:00:05, the sign is lost.
TEST(TimeFormats, FormatTimeTable) {
    const FormatCase cases[] = {
        {"zero with zeros, leading-zero rule", 0, 0, false, true, false, "   0:00"},
        {"zero without zeros is blank", 0, 0, false, false, false, "       "},
        {"zero without zeros shows DNF", 0, 0, false, false, true, "    DNF"},
        {"no time even with zeros", kNoTime, 0, false, true, false, "       "},
        {"no time with DNF", kNoTime, 3, false, true, true, "     DNF"},
        {"minutes rounded up", 6001, 1, false, false, false, " 1:01"},
        {"round down one first", 6001, 1, true, false, false, " 1:00"},
        {"tenths rounded up", 6001, 5, false, false, false, " 1:00.1"},
        {"tenths carry into the seconds", 5999, 5, false, false, false, " 1:00.0"},
        {"one hour in MM:SS", 360000, 1, false, false, false, "60:00"},
        {"one hour in HH:MM:SS", 360000, 3, false, false, false, "01:00:00"},
        {"negative takes the last blank", -500, 1, false, false, false, "-0:05"},
        {"negative without a blank has no sign", -500, 3, false, false, false, "00:00:05"},
        {"one day", 8640000, 17, false, false, false, "01-00:00:00"},
        {"leading zero hour", 32300, 0, false, false, false, "   5:23"},
        {"leading zero, minutes kept", 270000, 0, false, false, false, "  45:00"},
        {"hundredths keep the time", 372345, 7, false, false, false, " 1:02:03.45"},
        {"gun time of eight hours", 2910325, 7, false, false, false, " 8:05:03.25"},
        {"gun time zero is blank", 0, 7, false, false, false, "           "},
        {"H:MM:SS.01 leading zero", 4523, 9, false, false, false, "   0:45.23"},
        {"SS width five prints four", 1234, 13, false, false, false, "  13"},
        {"SS.01", 1234, 14, false, false, false, " 12.34"},
        {"0H:MM:SS.1", 372346, 16, false, false, false, "01:02:03.5"},
        {"0:MM:SS keeps its zero", 32300, 4, false, false, false, "0:05:23"},
        {"NONE is empty", 372345, 18, false, false, false, ""},
        {"MMM:SS zero text", 0, 2, false, true, false, "  0:00"},
        {"SS zero text", 0, 13, false, true, false, "  00"},
    };
    for (const auto& c : cases) {
        char out[kTimeTextBuffer];
        // Filling the buffer with 'x' makes a missing terminator or a skipped position show up in
        // the comparison.
        std::memset(out, 'x', sizeof out);
        format_time(c.time, c.code, c.roundDownOne, c.zeroShowsZeros, out, c.missingShowsDnf);
        EXPECT_STREQ(out, c.expected) << c.name;
    }
}

// Blank and DNF texts must be as wide as the format says. Codes outside the table write nothing,
// so the caller's buffer keeps its old content.
TEST(TimeFormats, ZeroTextsFitTheirWidthsAndUnknownCodesLeaveTheBufferAlone) {
    for (int code = 0; code < kNoTimeFormat; ++code) {
        if (code == 13) continue;  // "SS" prints one fewer than its width
        EXPECT_EQ(format_time(0, code, false, false, false).size(), static_cast<size_t>(TimeFormats[code].width))
            << code;
        EXPECT_EQ(format_time(0, code, false, false, true).size(), static_cast<size_t>(TimeFormats[code].width))
            << code;
    }
    char out[kTimeTextBuffer] = "unchanged";
    format_time(100, 19, false, false, out, false);
    EXPECT_STREQ(out, "unchanged");
    format_time(100, -1, false, false, out, false);
    EXPECT_STREQ(out, "unchanged");
    // The extremes of int fit the buffer.
    EXPECT_LT(format_time(-2147483647 - 1, 17).size(), static_cast<size_t>(kTimeTextBuffer));
    // This many hundredths make 357913 full minutes, so the MMM:SS text grows well past its three
    // minute digits and must still fit.
    EXPECT_LT(format_time(2147483646, 2).size(), static_cast<size_t>(kTimeTextBuffer));
}

// Names match without regard to case but must match in full, so "SS " with its blank is refused. A
// refused name returns -1 and still sets both outputs, to code 0 and its width 7.
TEST(TimeFormats, ParseTimeFormatNames) {
    int code = -5, width = -5;
    EXPECT_EQ(parse_time_format("h:mm:ss.01", code, width), 0);
    EXPECT_EQ(code, 9);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(parse_time_format("HH:MM", code, width), -1);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(width, 7);
    EXPECT_EQ(parse_time_format("ss", code, width), 0);
    EXPECT_EQ(code, 13);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(parse_time_format("none", code, width), 0);
    EXPECT_EQ(code, 18);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(parse_time_format("SS ", code, width), -1);
}

// The return value is the number of characters written. A zero time still takes five blanks, so
// the next time starts in its own column: five blanks, then " 1:00".
TEST(TimeFormats, WriteTimeWritesBlanksForMissing) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(write_time(0, 1, false, false, f), 5);
    EXPECT_EQ(write_time(6000, 1, false, false, f), 5);
    std::rewind(f);
    char text[32] = "";
    ASSERT_NE(std::fgets(text, sizeof text, f), nullptr);
    EXPECT_STREQ(text, "      1:00");
    std::fclose(f);
}

// Durations round up to tenths: 372345 is 1:02:03.45 and gives 3.5 seconds, and a single hundredth
// gives 0.1. Hours and minutes are written even when zero.
TEST(TimeFormats, IsoDurationAndDates) {
    std::string out;
    format_iso_duration(out, 372345);
    EXPECT_EQ(out, "PT1H2M3.5S");
    format_iso_duration(out, 1);
    EXPECT_EQ(out, "PT0H0M0.1S");

    // Codes 1 to 3 print a two-digit year and 4 to 7 a four-digit one, padded so that year 5
    // becomes 0005. The codes on either side, 0 and 8, give an empty text.
    const struct {
        int year, format;
        const char* expected;
    } dates[] = {{2024, 1, "03/07/24"},   {2024, 2, "07/03/24"},
                 {2024, 3, "24/03/07"},   {2024, 4, "2024-03-07"},
                 {2024, 5, "03/07/2024"}, {2024, 6, "07/03/2024"},
                 {2024, 7, "2024/03/07"}, {5, 4, "0005-03-07"},
                 {2024, 8, ""},           {2024, 0, ""}};
    for (const auto& d : dates) EXPECT_EQ((IDateStorage{d.year, 3, 7, d.format}.toString()), d.expected) << d.format;
}

}  // namespace
