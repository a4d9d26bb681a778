/*
 * Reads a date text into three numbers, assigns them to year, month and day by format, and turns
 * them into packed dates, Julian days, ISO texts or sortable keys. readDate does the reading for
 * all of these, and callers other than dateYear take fewer than three numbers as no date.
 * Two-digit years stay as read until a caller applies one of the two century rules. The current
 * year for those rules comes from the local clock, except in dateFieldToSortable, which takes it
 * from Settings.
 */
#include "core/dates.h"

#include "core/calendar.h"
#include "core/scan_text.h"
#include "core/settings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// The index is the format number minus one, so the order must not change. Format 8 has no name
// here.
constexpr const char* kFormatNames[] = {"MM/DD/YY",   "DD/MM/YY",   "YY/MM/DD",  "YYYY-MM-DD",
                                        "MM/DD/YYYY", "DD/MM/YYYY", "YYYY/MM/DD"};
// A packed century is 100 years of 372 days; the three constants must change together.
constexpr int kPackedCentury = 37200;
constexpr int kPackedYear = 372;
constexpr int kPackedMonth = 31;

// Format 8: the first six characters as three two-character numbers.
int readSixDigitDate(std::string_view text, int* values) {
    text = text.substr(0, 6);
    for (int i = 0; i < 3; ++i) {
        // Limiting the start to the text's size makes a short text give an empty pair; substr
        // would throw on a start past the end.
        std::string_view pair = text.substr(std::min<size_t>(text.size(), 2 * i), 2);
        if (!scan::readInt(pair, values[i])) return i;
    }
    return 3;
}

bool yearComesFirst(int format) { return format == 3 || format == 4 || format == 7 || format == 8; }

// Reads a date text in a format; numbers not read stay 0. Returns how many were read.
int readDate(std::string_view text, int format, int& year, int& month, int& day) {
    int v[3] = {0, 0, 0};
    int count = 0;
    switch (format) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 7: count = scan::readInts(text, "//", v); break;
    case 4: count = scan::readInts(text, "--", v); break;
    case 8: count = readSixDigitDate(text, v); break;
    default: return 0;
    }
    switch (format) {
    case 1:
    case 5:
        month = v[0];
        day = v[1];
        year = v[2];
        break;
    case 2:
    case 6:
        day = v[0];
        month = v[1];
        year = v[2];
        break;
    default:
        year = v[0];
        month = v[1];
        day = v[2];
        break;
    }
    return count;
}

PackedDate packDate(int year, int month, int day) {
    // 2024-03-15 packs to 15 + 24 * 372 + 3 * 31 - 32 = 9004.
    int64_t n = int64_t{day} + int64_t{year % 100} * kPackedYear + int64_t{month} * kPackedMonth - 32;
    int packed = static_cast<int>(n);
    // 1 January of a year 00 comes to 1 + 0 + 31 - 32 = 0, which would read as no date, so it
    // moves to 37200.
    return packed == 0 ? kPackedCentury : packed;
}

bool writeDate(std::string& out, int year, int month, int day, int format) {
    char buf[48];
    int yy = year % 100;
    switch (format) {
    case 1: std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", month, day, yy); break;
    case 2: std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", day, month, yy); break;
    case 3: std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", yy, month, day); break;
    case 4: std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day); break;
    case 5: std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", month, day, year); break;
    case 6: std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", day, month, year); break;
    case 7: std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", year, month, day); break;
    case 8: std::snprintf(buf, sizeof buf, "%02d%02d%d", year, month, day); break;
    default: return false;
    }
    out = buf;
    return true;
}

}  // namespace

int fullYearPastOrPresent(int year, int currentYear) {
    if (year >= 100) return year;
    int lastTwo = currentYear % 100;
    int century = currentYear - lastTwo;
    // In 2025, year 25 becomes 2025 and 26 becomes 1926.
    return year > lastTwo ? century - 100 + year : century + year;
}

int fullYearUpToTwoAhead(int year, int currentYear) {
    if (year >= 100) return year;
    int lastTwo = currentYear % 100;
    int century = currentYear - lastTwo;
    // In 2025, year 27 becomes 2027 and 28 becomes 1928.
    return year > lastTwo + 2 ? century - 100 + year : century + year;
}

int currentLocalYear() { return static_cast<int>(localToday().year); }

int dateFormatNumber(std::string_view name) {
    for (int i = 0; i < 7; ++i) {
        std::string_view known = kFormatNames[i];
        // The sizes are compared first because strncasecmp alone would accept "MM/DD/YYYY" as
        // "MM/DD/YY".
        if (name.size() == known.size() && strncasecmp(name.data(), known.data(), known.size()) == 0) return i + 1;
    }
    return 9;
}

void formatDate(std::string& out, int year, int month, int day) {
    writeDate(out, year, month, day, Settings.dateFormat);
}

std::string formatDateAs(int year, int month, int day, int format) {
    std::string text;
    if (format >= 1 && format <= 7) writeDate(text, year, month, day, format);
    return text;
}

std::string formatPackedDate(PackedDate date, int format) {
    // Undoes packDate: 9004 is year 24 with 76 left, and 76 is month 76 / 31 + 1 = 3, day 76 % 31
    // + 1 = 15.
    int inYear = date % kPackedYear;
    return formatDateAs(date / kPackedYear, inYear / kPackedMonth + 1, inYear % kPackedMonth + 1, format);
}

PackedDate parseDate(std::string_view text, int format) {
    int year = 0, month = 0, day = 0;
    if (readDate(text, format, year, month, day) < 3) return 0;
    return packDate(year, month, day);
}

PackedDate parseDate(char* text, int format, int width, bool check) {
    int year = 0, month = 0, day = 0;
    if (readDate(text, format, year, month, day) < 3) return 0;
    if (check) {
        // Both throws come before the rewriting, so the caller's text is unchanged when they
        // happen.
        if (month < 1 || month > 12) throw "Error in month";
        if (day < 1 || day > 31) throw "Error in day";
    }
    if (width > 0) {
        // The century goes only into the rewritten text; the packed date returned at the end keeps
        // just the last two digits of the year.
        std::string formatted = formatDateAs(fullYearPastOrPresent(year, currentLocalYear()), month, day, format);
        if (!formatted.empty() && formatted.size() <= static_cast<size_t>(width)) {
            std::memcpy(text, formatted.data(), formatted.size());
            std::memset(text + formatted.size(), ' ', width - formatted.size());
            text[width] = '\0';
        }
    }
    return packDate(year, month, day);
}

int packedDateYears(int n) {
    n %= kPackedCentury;
    // The remainder of a negative number is negative in C++. From year 90 to year 24 the
    // difference is -24552; adding 37200 gives 12648, which is 34 years.
    if (n < 0) n += kPackedCentury;
    return n / kPackedYear;
}

int dateToJulian(std::string_view text, int format) {
    int year = 0, month = 0, day = 0;
    if (readDate(text, format, year, month, day) < 3) return 0;
    return julianDay(year, month, day);
}

int julianDay(int year, int month, int day) {
    year = fullYearPastOrPresent(year, currentLocalYear());
    // Needed because daysFromCivil would carry 31 February into March. It follows the century step
    // so that 29 February is judged by the full year.
    if (!isCalendarDate(year, month, day)) return 0;
    return static_cast<int>(daysFromCivil(year, month, day) + kJulianDayOfUnixEpoch);
}

int dateYear(std::string_view text, int format) {
    if (text.empty() || format < 1 || format > 8) return 0;
    int year = 0, month = 0, day = 0;
    int count = readDate(text, format, year, month, day);
    if (count == 3) return fullYearUpToTwoAhead(year, currentLocalYear());
    // In these formats the year is the first number, so one number is enough to know it; in the
    // others it is the third and is still missing here.
    if (count >= 1 && yearComesFirst(format)) return year;
    return -1;
}

std::string toIsoDate(std::string_view text, int format) {
    int year = 0, month = 0, day = 0;
    if (readDate(text, format, year, month, day) == 3) year = fullYearUpToTwoAhead(year, currentLocalYear());
    else year = month = day = 0;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

void dateFieldToSortable(char* field, int length) {
    if (length <= 0 || length > 12) return;
    int format = Settings.dateFormat;
    if (format < 1 || format > 7) return;
    int year = 0, month = 0, day = 0;
    // The field is both source and target, so the date is read completely before anything is
    // written over it.
    if (readDate(std::string_view(field, strnlen(field, length)), format, year, month, day) < 3) return;
    // The sum serves as the full current year, so currentCentury has to be in years, such as 2000
    // and not 20.
    year = fullYearPastOrPresent(year, Settings.currentCentury + Settings.currentYear2);
    char key[48];
    int keyLength = std::snprintf(key, sizeof key, "%04d%02d%02d", year, month, day);
    // A field of 6 keeps "202403" of "20240315"; a field of 10 gets the whole key and two blanks.
    int copied = std::min(keyLength, length);
    std::memcpy(field, key, copied);
    std::memset(field + copied, ' ', length - copied);
}
