/*
 * Checks date texts, packed day numbers and instants by running tables of named cases, with the
 * name printed when a case fails. Format numbers 1 to 8 choose the order, separators and year
 * width of a date text, and the tests follow such texts into packed numbers, Julian days, years,
 * ISO texts and sort keys. Some functions take the format or the current year from the global
 * Settings, so their tests set those fields first. The second half takes instants through Unix
 * seconds, calendar fields and ISO or HTTP texts, partly against the running clock.
 */
#include "core/dates.h"
#include "core/instants.h"
#include "core/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>

namespace {

// Two-digit years without a fixed century in these tables are 00 to 24, which read the same
// in any year from 2024 to 2099.

TEST(Dates, FormatNamesHaveTheirNumbers) {
    struct Case {
        const char* name;
        const char* text;
        int number;
    };
    // Upper and lower case both match, but the whole name has to: one trailing blank is enough to
    // give 9, the number for an unknown name.
    static const Case kCases[] = {
        {"month first, two-digit year", "MM/DD/YY", 1},
        {"day first, two-digit year", "DD/MM/YY", 2},
        {"year first, two-digit year", "YY/MM/DD", 3},
        {"iso", "YYYY-MM-DD", 4},
        {"month first in lower case", "mm/dd/yyyy", 5},
        {"day first", "DD/MM/YYYY", 6},
        {"year first", "yyyy/mm/dd", 7},
        {"six digits have no name", "YYYYMMDD", 9},
        {"name with a blank", "MM/DD/YY ", 9},
        {"empty", "", 9},
    };
    for (const Case& c : kCases) EXPECT_EQ(dateFormatNumber(c.text), c.number) << c.name;
}

TEST(Dates, PackedDatesOfDateTexts) {
    struct Case {
        const char* name;
        const char* text;
        int format;
        // The packed number has no century. A month takes 31 places and a year 12 * 31 = 372, so
        // 12/31/99 is 31 + 99 * 372 + 12 * 31 - 32 = 37199.
        PackedDate packed;
    };
    // 4 July 2024: 4 + 24 * 372 + 7 * 31 - 32.
    constexpr int kJuly4 = 9117;
    // 0 means that no date was read. 1 January 00 would also come to 1 + 0 + 31 - 32 = 0, so it is
    // kept as 100 * 372 = 37200 and stays apart from a failed read.
    static const Case kCases[] = {
        {"first day of a century is kept as 37200", "01/01/00", 1, 37200},
        {"last day of a century", "12/31/99", 1, 37199},
        {"format 1 month/day/year", "7/4/24", 1, kJuly4},
        {"format 2 day/month/year", "4/7/24", 2, kJuly4},
        {"format 3 year/month/day", "24/07/04", 3, kJuly4},
        {"format 4 with dashes", "2024-07-04", 4, kJuly4},
        {"format 5 four-digit year", "07/04/2024", 5, kJuly4},
        {"format 6 four-digit year", "04/07/2024", 6, kJuly4},
        {"format 7 four-digit year", "2024/07/04", 7, kJuly4},
        {"format 8 six digits", "240704", 8, kJuly4},
        {"format 8 reads only the first six characters", "24070499", 8, kJuly4},
        {"blanks before numbers", " 7/ 4/24", 1, kJuly4},
        {"any century gives the same number", "07/04/1924", 5, kJuly4},
        {"only two numbers", "7/4", 1, 0},
        {"wrong separator for format 4", "2024/07/04", 4, 0},
        {"format 8 too short", "2407", 8, 0},
        {"unknown format", "7/4/24", 9, 0},
        {"not a date", "July 4", 1, 0},
        {"empty", "", 1, 0},
    };
    for (const Case& c : kCases) EXPECT_EQ(parseDate(c.text, c.format), c.packed) << c.name;
}

TEST(Dates, ParseDateRewritesTheTextInItsFormat) {
    struct Case {
        const char* name;
        const char* text;
        int format;
        int width;
        const char* rewritten;
    };
    // The width is the size of the field to fill. 07/04/24 takes 8 places, so width 10 adds two
    // blanks, while width 7 leaves the text as it was and still returns the day.
    static const Case kCases[] = {
        {"padded to two digits", "7/4/24", 1, 8, "07/04/24"},
        {"blank-filled to the width", "7/4/24", 1, 10, "07/04/24  "},
        {"left alone when the date does not fit", "7/4/24", 1, 7, "7/4/24"},
        {"no rewrite without a width", "7/4/24", 1, 0, "7/4/24"},
        {"four-digit year kept", "7/4/2024", 5, 10, "07/04/2024"},
        {"two-digit year gets its century", "1/2/00", 5, 10, "01/02/2000"},
        {"day first", "4/7/24", 2, 8, "04/07/24"},
        {"iso", "2024-7-4", 4, 10, "2024-07-04"},
        {"six-digit format is not written", "240704", 8, 10, "240704"},
        {"text without a date is left alone", "7/4", 1, 8, "7/4"},
    };
    for (const Case& c : kCases) {
        // The zero fill ends the text wherever the rewrite stops, and 32 characters leave room
        // beyond the widest field of 10 used here.
        char buffer[32] = {};
        std::strcpy(buffer, c.text);
        // The call without a width gives the number to compare with: neither a rewrite nor a date
        // that does not fit may change the result.
        int expectedDay = parseDate(c.text, c.format);
        EXPECT_EQ(parseDate(buffer, c.format, c.width, false), expectedDay) << c.name;
        EXPECT_STREQ(buffer, c.rewritten) << c.name;
    }
}

// The check throws a plain text, so the catch takes const char*. Month and day are checked
// separately, against 1 to 12 and 1 to 31, without asking how long the month is.
TEST(Dates, CheckedParseThrowsForImpossibleMonthsAndDays) {
    struct Case {
        const char* name;
        const char* text;
        const char* error;  // null: no throw
    };
    static const Case kCases[] = {
        {"month 13", "13/01/24", "Error in month"},
        {"month 0", "0/01/24", "Error in month"},
        {"day 32", "12/32/24", "Error in day"},
        {"day 0", "12/0/24", "Error in day"},
        {"31 February passes the check", "2/31/24", nullptr},
        {"no date is no error", "12/", nullptr},
    };
    for (const Case& c : kCases) {
        char buffer[32] = {};
        std::strcpy(buffer, c.text);
        const char* thrown = nullptr;
        try {
            parseDate(buffer, 1, 8, true);
        } catch (const char* text) {
            thrown = text;
        }
        if (c.error) {
            ASSERT_NE(thrown, nullptr) << c.name;
            EXPECT_STREQ(thrown, c.error) << c.name;
            // Month and day are checked before the buffer is written, so after a throw the caller
            // still has the text as it was entered.
            EXPECT_STREQ(buffer, c.text) << c.name << ": no rewrite after an error";
        } else {
            EXPECT_EQ(thrown, nullptr) << c.name;
        }
        // Without the check any numbers are taken.
        std::strcpy(buffer, c.text);
        // The text is copied in again because the checked call, with its width of 8, may have
        // rewritten it. Width 0 keeps this call from writing.
        EXPECT_NO_THROW(parseDate(buffer, 1, 0, false)) << c.name;
    }
}

// Both functions choose the latest century that keeps a two-digit year within a limit: the current
// year for the first, two years more for the second. In 2024 the second limit is 2026, so 26
// becomes 2026 and 27 falls back to 1927, while the first already sends 25 to 1925.
TEST(Dates, CenturiesOfTwoDigitYears) {
    struct Case {
        const char* name;
        int year;
        int currentYear;
        int pastOrPresent;
        int upToTwoAhead;
    };
    // In 2000 the limits lie just past a century boundary: 99 must drop to 1999 in both columns,
    // while 02 gives 1902 or 2002.
    static const Case kCases[] = {
        {"next year", 25, 2024, 1925, 2025},
        {"this year", 24, 2024, 2024, 2024},
        {"two years ahead", 26, 2024, 1926, 2026},
        {"three years ahead", 27, 2024, 1927, 1927},
        {"last year", 23, 2024, 2023, 2023},
        {"year 00 in 2000", 0, 2000, 2000, 2000},
        {"year 99 in 2000", 99, 2000, 1999, 1999},
        {"year 02 in 2000", 2, 2000, 1902, 2002},
        {"four-digit years stay", 2030, 2024, 2030, 2030},
        {"year 100 is not a two-digit year", 100, 2024, 100, 100},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(fullYearPastOrPresent(c.year, c.currentYear), c.pastOrPresent) << c.name;
        EXPECT_EQ(fullYearUpToTwoAhead(c.year, c.currentYear), c.upToTwoAhead) << c.name;
    }
}

// formatDate takes the format from Settings and writes into the caller's string; formatDateAs
// takes it as an argument and returns the text. For formats 1 to 7 both must agree. Settings keeps
// its value after the test, so a test that depends on it has to set it first.
TEST(Dates, FormatDateWritesTheSettingsFormat) {
    struct Case {
        const char* name;
        int format;
        const char* text;  // null: formatDateAs gives nothing
    };
    static const Case kCases[] = {
        {"1", 1, "07/04/24"},   {"2", 2, "04/07/24"},   {"3", 3, "24/07/04"},   {"4", 4, "2024-07-04"},
        {"5", 5, "07/04/2024"}, {"6", 6, "04/07/2024"}, {"7", 7, "2024/07/04"},
    };
    for (const Case& c : kCases) {
        Settings.dateFormat = c.format;
        std::string out;
        formatDate(out, 2024, 7, 4);
        EXPECT_EQ(out, c.text) << c.name;
        EXPECT_EQ(formatDateAs(2024, 7, 4, c.format), c.text) << c.name;
    }
    // Format 8 writes the year as given and the day without padding; formatDateAs has no 8.
    Settings.dateFormat = 8;
    std::string out;
    // Year 24, month 07 and day 4 join to 24074. The month is padded although the day is not, so
    // the text has only five characters here.
    formatDate(out, 24, 7, 4);
    EXPECT_EQ(out, "24074");
    EXPECT_EQ(formatDateAs(2024, 7, 4, 8), "");
    // An unknown format leaves the caller's string alone instead of emptying it; the string gets a
    // known content first to show this.
    Settings.dateFormat = 9;
    out = "kept";
    formatDate(out, 2024, 7, 4);
    EXPECT_EQ(out, "kept");
}

// Unpacking is division: 9117 / 372 gives year 24 with 189 left, and 189 / 31 gives 6 full months
// with 3 left, which is the 4th of the 7th month. The century is lost in packing, so four-digit
// formats write 0024.
TEST(Dates, PackedDatesFormatBackToTheirDates) {
    struct Case {
        const char* name;
        PackedDate packed;
        int format;
        const char* text;
    };
    // 37200 divides to year 100 and must still print as 00. 31 February is 8989 = 24 * 372 + 61,
    // and 61 is one full month and 30 days, so it comes back as it went in.
    static const Case kCases[] = {
        {"4 July 24", 9117, 1, "07/04/24"},
        {"four-digit formats show the two-digit year", 9117, 4, "0024-07-04"},
        {"day first", 9117, 6, "04/07/0024"},
        {"last day of a century", 37199, 1, "12/31/99"},
        {"first day of a century", 37200, 1, "01/01/00"},
        {"31 February exists in packed dates", parseDate("2/31/24", 1), 1, "02/31/24"},
    };
    for (const Case& c : kCases) EXPECT_EQ(formatPackedDate(c.packed, c.format), c.text) << c.name;
}

// A difference across a century is negative and has to be wrapped by 37200. 7/4/90 packs to 33669;
// 9117 - 33669 = -24552, plus 37200 is 12648, and 12648 / 372 = 34 years. A birthday one day later
// leaves 12647, which is only 33 whole years.
TEST(Dates, WholeYearsOfPackedDateDifferences) {
    struct Case {
        const char* name;
        int difference;
        int years;
    };
    const int race = parseDate("7/4/24", 1);
    // Whole centuries vanish: 37200 and 74400 both give 0, and -1 wraps to 37199, which is 99
    // years. A hundred years therefore look the same as none.
    const Case kCases[] = {
        {"on the birthday across the century", race - parseDate("7/4/90", 1), 34},
        {"the day before the birthday", race - parseDate("7/5/90", 1), 33},
        {"same century", race - parseDate("7/4/04", 1), 20},
        {"the kept 37200 is zero", 37200, 0},
        {"one day short of a century", -1, 99},
        {"two centuries", 74400, 0},
        {"one year", 372, 1},
    };
    for (const Case& c : kCases) EXPECT_EQ(packedDateYears(c.difference), c.years) << c.name;
}

// Unlike parseDate, dateToJulian holds the day against the calendar and gives 0 for one that does
// not exist. A four-digit year is honoured even in format 1, on which the 1900 and 2023 cases
// depend.
TEST(Dates, JulianDayNumbers) {
    struct Case {
        const char* name;
        const char* text;
        int format;
        int julian;
    };
    // The 24 years from 1 January 2000 to 1 January 2024 have 6 leap days, so 24 * 365 + 6 = 8766
    // days, and 59 more lead to 29 February: 2451545 + 8825 = 2460370.
    static const Case kCases[] = {
        {"1 January 2000", "01/01/2000", 1, 2451545},
        {"two-digit year", "1/1/00", 1, 2451545},
        {"iso", "2000-01-01", 4, 2451545},
        {"six digits", "000101", 8, 2451545},
        {"leap day", "02/29/2024", 1, 2460370},
        {"30 February does not exist", "02/30/2024", 1, 0},
        {"29 February of a common year", "02/29/2023", 1, 0},
        {"1900 was no leap year", "02/29/1900", 1, 0},
        {"month 13", "13/01/2024", 1, 0},
        {"day 0", "01/00/2024", 1, 0},
        {"no date", "01/2024", 1, 0},
    };
    for (const Case& c : kCases) EXPECT_EQ(dateToJulian(c.text, c.format), c.julian) << c.name;
}

// dateYear also takes a text that breaks off. It gives 0 for an empty text or an unknown format,
// and -1 when the numbers end before the year is reached.
TEST(Dates, YearsOfDateTexts) {
    struct Case {
        const char* name;
        const char* text;
        int format;
        int year;
    };
    // With the year first, it is read before the text ends, but an incomplete date gets no
    // century: 24/07 gives 24, while the complete 7/4/00 gives 2000.
    static const Case kCases[] = {
        {"four-digit year", "07/04/2024", 5, 2024},
        {"two-digit year gets its century", "7/4/00", 1, 2000},
        {"iso", "2024-07-04", 4, 2024},
        {"empty text", "", 1, 0},
        {"format 0", "7/4/24", 0, 0},
        {"format 9", "7/4/24", 9, 0},
        {"year last and not read", "7/4", 1, -1},
        {"day first and year not read", "04/07", 2, -1},
        {"nothing read", "abc", 5, -1},
        {"year first, read without century", "24/07", 3, 24},
        {"year first, four digits", "2024/07", 7, 2024},
        {"six digits cut short", "2407", 8, 24},
    };
    for (const Case& c : kCases) EXPECT_EQ(dateYear(c.text, c.format), c.year) << c.name;
}

// Without a date the result is still ten characters long, so a caller has to compare with
// 0000-00-00 and cannot test for an empty text.
TEST(Dates, IsoDatesOfDateTexts) {
    struct Case {
        const char* name;
        const char* text;
        int format;
        const char* iso;
    };
    static const Case kCases[] = {
        {"month first", "7/4/2024", 5, "2024-07-04"}, {"day first, two-digit year", "4/7/24", 2, "2024-07-04"},
        {"six digits", "240704", 8, "2024-07-04"},    {"iso stays", "2024-07-04", 4, "2024-07-04"},
        {"no date", "4.7.24", 2, "0000-00-00"},       {"unknown format", "7/4/2024", 0, "0000-00-00"},
    };
    for (const Case& c : kCases) EXPECT_EQ(toIsoDate(c.text, c.format), c.iso) << c.name;
}

// The field is rewritten in place as year, month and day digits, so that comparing fields as text
// puts them in date order. Blanks fill the rest: a field of 10 gets 8 digits and 2 blanks.
TEST(Dates, DateFieldsBecomeSortableKeys) {
    struct Case {
        const char* name;
        int format;
        const char* field;
        int length;
        const char* key;
    };
    static const Case kCases[] = {
        {"month first, four-digit year", 5, "7/4/2024  ", 10, "20240704  "},
        {"two-digit year of this century", 1, "07/04/24", 8, "20240704"},
        {"two-digit year ahead is of the last century", 1, "07/04/25", 8, "19250704"},
        {"day first", 2, "4/7/24      ", 12, "20240704    "},
        {"iso", 4, "2024-07-04", 10, "20240704  "},
        {"short field gets the key cut", 1, "7/4/24", 6, "202407"},
        {"field longer than 12 stays", 4, "2024-07-04   ", 13, "2024-07-04   "},
        {"six-digit format stays", 8, "240704", 6, "240704"},
        {"no date stays", 1, "n/a       ", 10, "n/a       "},
    };
    // The current year is pinned so that the keys do not depend on the clock. Year 24 is not later
    // than it and becomes 2024; 25 is later and becomes 1925.
    Settings.currentYear2 = 24;
    Settings.currentCentury = 2000;
    for (const Case& c : kCases) {
        Settings.dateFormat = c.format;
        char field[32] = {};
        std::strcpy(field, c.field);
        // The function gets the length of the field, not of the buffer; the zeros behind the field
        // let the result be compared as a C string.
        dateFieldToSortable(field, c.length);
        EXPECT_STREQ(field, c.key) << c.name;
    }
}

// In a record the length is the only limit the function has, and one character too many would
// spoil the next field.
TEST(Dates, SortableKeysStayInsideTheirField) {
    Settings.dateFormat = 1;
    Settings.currentYear2 = 24;
    Settings.currentCentury = 2000;
    // A field inside a record: no terminator, the next field follows at once.
    char record[] = "07/04/24|NEXT";
    dateFieldToSortable(record, 8);
    EXPECT_STREQ(record, "20240704|NEXT");
    // The key 20240704 is cut to the six places there are, so year and month remain and the day is
    // lost to sorting.
    char shortField[] = "7/4/24|NEXT";
    dateFieldToSortable(shortField, 6);
    EXPECT_STREQ(shortField, "202407|NEXT");
}

// Instants.

TEST(Instants, IsoTextsToUnixSeconds) {
    struct Case {
        const char* name;
        const char* text;
        int64_t seconds;
    };
    static const Case kCases[] = {
        {"one day after the epoch", "1970-01-02T00:00:00Z", 86400},
        {"the epoch", "1970-01-01T00:00:00Z", 0},
        {"a March day of a leap-century year", "2000-03-01T12:34:56Z", 951914096},
        {"a leap day", "2024-02-29T23:59:59Z", 1709251199},
        {"beyond 32-bit seconds", "2038-01-19T03:14:08Z", 2147483648LL},
        {"without the zone letter", "1970-01-02T00:00:00", 86400},
        {"date only", "2024-02-29", -1},
        {"not a time", "yesterday", -1},
    };
    for (const Case& c : kCases) EXPECT_EQ(isoUtcToUnix(c.text), c.seconds) << c.name;
}

// A reply's Date header: the HTTP date form only, a day the calendar has.
TEST(Instants, HttpDatesToUnixSeconds) {
    struct Case {
        const char* name;
        const char* text;
        int64_t seconds;
    };
    // 1709251199 is also what the ISO text of the same instant gives above, so the two readers
    // agree. 29 February 2025 has the right shape and is refused because 2025 is no leap year.
    static const Case kCases[] = {
        {"RFC 9110's example", "Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"a leap day", "Thu, 29 Feb 2024 23:59:59 GMT", 1709251199},
        {"no such day", "Sat, 29 Feb 2025 10:00:00 GMT", -1},
        {"not GMT", "Sun, 06 Nov 1994 08:49:37 UTC", -1},
        {"no month", "Sun, 06 Nox 1994 08:49:37 GMT", -1},
        {"an hour past the day", "Sun, 06 Nov 1994 24:49:37 GMT", -1},
        {"the asctime form", "Sun Nov  6 08:49:37 1994", -1},
        {"empty", "", -1},
    };
    for (const Case& c : kCases) EXPECT_EQ(httpDateToUnix(c.text), c.seconds) << c.name;
}

TEST(Instants, UnixSecondsToCalendarTimes) {
    struct Case {
        const char* name;
        int64_t seconds;
        // Filled in the order year, month, day of the week, day, hour, minute, second,
        // milliseconds. Sunday is 0, so the epoch's Thursday is 4.
        SystemTime time;
        const char* iso;
    };
    static const Case kCases[] = {
        {"the epoch, a Thursday", 0, {1970, 1, 4, 1, 0, 0, 0, 0}, "1970-01-01T00:00:00Z"},
        {"a Wednesday", 951914096, {2000, 3, 3, 1, 12, 34, 56, 0}, "2000-03-01T12:34:56Z"},
        {"a leap day", 1709251199, {2024, 2, 4, 29, 23, 59, 59, 0}, "2024-02-29T23:59:59Z"},
        {"beyond 32-bit seconds", 2147483648LL, {2038, 1, 2, 19, 3, 14, 8, 0}, "2038-01-19T03:14:08Z"},
        {"before the epoch", -86400, {1969, 12, 3, 31, 0, 0, 0, 0}, "1969-12-31T00:00:00Z"},
    };
    for (const Case& c : kCases) {
        SystemTime t = unixToSystemTime(c.seconds);
        EXPECT_EQ(t.year, c.time.year) << c.name;
        EXPECT_EQ(t.month, c.time.month) << c.name;
        EXPECT_EQ(t.dayOfWeek, c.time.dayOfWeek) << c.name;
        EXPECT_EQ(t.day, c.time.day) << c.name;
        EXPECT_EQ(t.hour, c.time.hour) << c.name;
        EXPECT_EQ(t.minute, c.time.minute) << c.name;
        EXPECT_EQ(t.second, c.time.second) << c.name;
        // The way back starts from the table's fields, not from t, so an error in one conversion
        // cannot be cancelled by the same error in the other.
        EXPECT_EQ(systemTimeToUnix(c.time), c.seconds) << c.name;
        EXPECT_EQ(unixToIsoUtc(c.seconds), c.iso) << c.name;
        EXPECT_EQ(formatIso8601Utc(c.seconds), c.iso) << c.name;
        // systemTimeToIsoText writes no zone letter, so the Z is added for the comparison.
        EXPECT_EQ(systemTimeToIsoText(t) + "Z", c.iso) << c.name;
    }
}

// The sum can carry in both directions. 100 milliseconds less 0.25 seconds is -150, so a second is
// borrowed, which leaves 850 milliseconds and 23:59:59 on the last day of the year before.
TEST(Instants, AddingSecondsCarriesIntoTheDate) {
    struct Case {
        const char* name;
        SystemTime start;
        double seconds;
        const char* iso;
        int milliseconds;
    };
    // An hour is 3600 * 10,000,000 = 36,000,000,000 units of a hundred nanoseconds, while 32 bits
    // end at 4,294,967,295.
    static const Case kCases[] = {
        {"into a leap day", {2024, 2, 3, 28, 23, 59, 59, 0}, 1.5, "2024-02-29T00:00:00", 500},
        {"back over the year's end", {2000, 1, 6, 1, 0, 0, 0, 100}, -0.25, "1999-12-31T23:59:59", 850},
        {"an hour, beyond 32-bit hundred nanoseconds", {2024, 7, 4, 4, 10, 0, 0, 0}, 3600, "2024-07-04T11:00:00", 0},
        {"nothing", {2024, 7, 4, 4, 10, 0, 0, 250}, 0, "2024-07-04T10:00:00", 250},
    };
    for (const Case& c : kCases) {
        SystemTime t = addSecondsToSystemTime(c.start, c.seconds);
        EXPECT_EQ(systemTimeToIsoText(t), c.iso) << c.name;
        // The ISO text stops at whole seconds, so the milliseconds need a check of their own.
        EXPECT_EQ(t.milliseconds, c.milliseconds) << c.name;
    }
}

// The clock is read before and after the two texts are made, so both must lie between the readings
// even if a second ticks over on the way.
TEST(Instants, CurrentTimeTextsAgreeWithTheClock) {
    int64_t before = nowUnixTime();
    std::string iso = nowIso8601();
    std::string http = httpDateNow();
    int64_t after = nowUnixTime();
    // Without this bound a clock stuck at 0 would agree with texts made from the same 0.
    EXPECT_GE(before, 1700000000);
    int64_t isoSeconds = isoUtcToUnix(iso);
    EXPECT_GE(isoSeconds, before);
    EXPECT_LE(isoSeconds, after);

    // The day of the month is written without a leading zero, 6 and not 06. The layout needs its
    // own check because strptime accepts both.
    std::regex layout(
        R"(^(Sun|Mon|Tue|Wed|Thu|Fri|Sat), [1-9]\d? (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d GMT$)");
    EXPECT_TRUE(std::regex_match(http, layout)) << http;
    std::tm parsed{};
    ASSERT_NE(strptime(http.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parsed), nullptr) << http;
    // timegm takes the fields as UTC; mktime would take them as local time and could move the
    // result out of the bounds.
    int64_t httpSeconds = timegm(&parsed);
    EXPECT_GE(httpSeconds, before);
    EXPECT_LE(httpSeconds, after);
}

// Gives the process a time zone with known rules: five hours behind UTC, but four from the second
// Sunday in March to the first in November. So 10:00 is 15:00Z in January and 14:00Z in July.
// tzset makes the C library read the changed variable.
TEST(Instants, LocalTimesBecomeUtc) {
    ::setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    ::tzset();
    struct Case {
        const char* name;
        const char* text;
        const char* utc;
    };
    // The written -08:00 is dropped, not applied: 10:00 counts as local time and gives 15:00Z,
    // where the offset would give 18:00Z.
    static const Case kCases[] = {
        {"winter time", "2024-01-15T10:00:00", "2024-01-15T15:00:00Z"},
        {"summer time", "2024-07-04T10:00:00", "2024-07-04T14:00:00Z"},
        {"fraction and zone after the seconds are ignored", "2024-01-15T10:00:00.123-08:00", "2024-01-15T15:00:00Z"},
        {"into the next day", "2024-12-31T22:30:00", "2025-01-01T03:30:00Z"},
        {"not a time stays", "soon", "soon"},
    };
    for (const Case& c : kCases) EXPECT_EQ(normalizeIsoTime(c.text), c.utc) << c.name;
}

}  // namespace
