/*
 * Turns times in hundredths of a second, and dates, into fixed text layouts. A format code indexes
 * both tables and selects the cases in precisionOf and printPattern, so these four places have to
 * agree. The buffer version of format_time does the work: it rounds to the format's precision,
 * prints the digits or a substitute text, then blanks leading zeros and places the sign. The
 * string version and write_time are wrappers around it, while format_iso_duration and the date
 * text stand apart.
 */
#include "core/time_formats.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

// The position in the table is the code, so entries cannot be reordered, and "NONE" has to stay at
// kNoTimeFormat. The width is a value of its own, not the length of the name: "SS" has 5.
const TimeFormatInfo TimeFormats[kTimeFormatCount] = {
    {"H:MM:SS", 7},      {"MM:SS", 5},       {"MMM:SS", 6},       {"HH:MM:SS", 8},  {"0:MM:SS", 7},
    {"MM:SS.1", 7},      {"MM:SS.01", 8},    {"HH:MM:SS.01", 11}, {"H:MM:SS.1", 9}, {"H:MM:SS.01", 10},
    {"SS.1", 5},         {"0:MM:SS.1", 9},   {"0:MM:SS.01", 10},  {"SS", 5},        {"SS.01", 6},
    {"0H:MM:SS.01", 11}, {"0H:MM:SS.1", 10}, {"DD-HH:MM:SS", 11}, {"NONE", 0},
};

namespace {

// What is shown in place of a number. The texts of a row are equally long (five characters each
// for code 1), so columns stay aligned. There is no row for kNoTimeFormat, so format_time has to
// return before it looks one up.
struct NoNumberTexts {
    const char* zero;
    const char* missing;
    const char* blank;
};

// By code 0..17.
const NoNumberTexts kNoNumber[kNoTimeFormat] = {
    {"0:00:00", "    DNF", "       "},
    {" 0:00", "  DNF", "     "},
    {"  0:00", "   DNF", "      "},
    {"00:00:00", "     DNF", "        "},
    {"0:00:00", "    DNF", "       "},
    {" 0:00.0", "    DNF", "       "},
    {" 0:00.00", "     DNF", "        "},
    {" 0:00:00.00", "        DNF", "           "},
    {"0:00:00.0", "      DNF", "         "},
    {"0:00:00.00", "       DNF", "          "},
    {" 00.0", "  DNF", "     "},
    {"0:00:00.0", "      DNF", "         "},
    {"0:00:00.00", "       DNF", "          "},
    {"  00", " DNF", "    "},
    {" 00.00", "   DNF", "      "},
    {"00:00:00.00", "        DNF", "           "},
    {"00:00:00.0", "       DNF", "          "},
    {"00-00:00:00", "        DNF", "           "},
};

enum class Precision { Seconds, Tenths, Hundredths };

// The default covers the whole-second codes 0 to 4, 13 and 17.
Precision precisionOf(int code) {
    switch (code) {
    case 5:
    case 8:
    case 10:
    case 11:
    case 16: return Precision::Tenths;
    case 6:
    case 7:
    case 9:
    case 12:
    case 14:
    case 15: return Precision::Hundredths;
    default: return Precision::Seconds;
    }
}

void printPattern(char* out, int code, int64_t totalSeconds, int64_t fractionDigits) {
    // Times are ints, so every part fits an int.
    const int seconds = static_cast<int>(totalSeconds), fraction = static_cast<int>(fractionDigits);
    // m wraps at 60 while totalMinutes does not. 3725 seconds give h 1, m 2, s 5 and totalMinutes
    // 62, so code 0 prints "1:02:05" and code 1 "62:05".
    const int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60, totalMinutes = seconds / 60;
    char text[64];
    const size_t n = sizeof text;
    switch (code) {
    // Paired codes print the same digits here. They differ later, when format_time blanks the
    // leading zeros of codes 0, 8 and 9 but not of 4, 11 and 12.
    case 0:
    case 4: std::snprintf(text, n, "%d:%02d:%02d", h, m, s); break;
    case 1: std::snprintf(text, n, "%2d:%02d", totalMinutes, s); break;
    case 2: std::snprintf(text, n, "%3d:%02d", totalMinutes, s); break;
    case 3: std::snprintf(text, n, "%02d:%02d:%02d", h, m, s); break;
    case 5: std::snprintf(text, n, "%2d:%02d.%1d", totalMinutes, s, fraction); break;
    case 6: std::snprintf(text, n, "%2d:%02d.%02d", totalMinutes, s, fraction); break;
    case 7: std::snprintf(text, n, "%2d:%02d:%02d.%02d", h, m, s, fraction); break;
    case 8:
    case 11: std::snprintf(text, n, "%d:%02d:%02d.%1d", h, m, s, fraction); break;
    case 9:
    case 12: std::snprintf(text, n, "%d:%02d:%02d.%02d", h, m, s, fraction); break;
    case 10: std::snprintf(text, n, "%3d.%1d", seconds, fraction); break;
    case 13: std::snprintf(text, n, "%4d", seconds); break;
    case 14: std::snprintf(text, n, "%3d.%02d", seconds, fraction); break;
    case 15: std::snprintf(text, n, "%02d:%02d:%02d.%02d", h, m, s, fraction); break;
    case 16: std::snprintf(text, n, "%02d:%02d:%02d.%1d", h, m, s, fraction); break;
    // 90061 seconds give "01-01:01:01": one day, one hour, one minute, one second.
    case 17: std::snprintf(text, n, "%02d-%02d:%02d:%02d", seconds / 86400, seconds / 3600 % 24, m, s); break;
    default: text[0] = '\0'; break;
    }
    // strncpy pads with NULs up to its limit, so out is written to its full kTimeTextBuffer bytes
    // even for a short text. It adds no NUL when the text fills the limit, hence the next line.
    std::strncpy(out, text, kTimeTextBuffer - 1);
    out[kTimeTextBuffer - 1] = '\0';
}

}  // namespace

int parse_time_format(std::string_view name, int& code, int& width) {
    code = 0;
    width = 7;
    for (int i = 0; i < kTimeFormatCount; ++i) {
        const char* candidate = TimeFormats[i].name;
        // Comparing the lengths first keeps "MM:SS" from matching as the start of "MM:SS.1".
        if (name.size() == std::strlen(candidate) && strncasecmp(name.data(), candidate, name.size()) == 0) {
            code = i;
            width = TimeFormats[i].width;
            return 0;
        }
    }
    return -1;
}

void format_time(int time, int code, bool roundDownOne, bool zeroShowsZeros, char* out, bool missingShowsDnf) {
    if (code < 0 || code > kNoTimeFormat) return;
    if (code == kNoTimeFormat) {
        out[0] = '\0';
        return;
    }
    const bool present = time != 0;
    const int asPassed = time;
    // 64 bits, so that taking one off the smallest int and negating it cannot overflow.
    int64_t t = time;
    // This can change the rounded result: 1201 becomes 1200 and shows as 12 whole seconds, not 13.
    // A time of 1 becomes 0 but still counts as present.
    if (roundDownOne && t != 0) --t;
    const bool negative = t < 0;
    if (negative) t = -t;

    int64_t seconds = 0, fraction = 0;
    switch (precisionOf(code)) {
    case Precision::Tenths: {
        // Rounding comes before the split, so a carry reaches the minutes: 5999 gives 600 tenths,
        // then 60 seconds and 0, printed as " 1:00.0" in code 5. The sign is already off, so
        // negative times round away from zero.
        int64_t tenths = t / 10 + (t % 10 != 0 ? 1 : 0);
        seconds = tenths / 10;
        fraction = tenths % 10;
        break;
    }
    case Precision::Hundredths:
        seconds = t / 100;
        fraction = t % 100;
        break;
    case Precision::Seconds: seconds = t / 100 + (t % 100 != 0 ? 1 : 0); break;
    }

    // kNoTime is never printed as a number. It takes the missing or blank text even with
    // zeroShowsZeros, which affects only a time of 0.
    if (present && asPassed != kNoTime) printPattern(out, code, seconds, fraction);
    else if (!zeroShowsZeros || present)
        std::strcpy(out, missingShowsDnf ? kNoNumber[code].missing : kNoNumber[code].blank);
    else std::strcpy(out, kNoNumber[code].zero);

    // Blanks the zero hour, its colon and a zero tens digit of the minutes without changing the
    // length: "0:05:09" becomes "   5:09".
    if ((code == 0 || code == 8 || code == 9) && out[0] == '0') {
        out[0] = ' ';
        if (out[1] != '\0') {
            out[1] = ' ';
            if (out[2] == '0') out[2] = ' ';
        }
    }
    if (negative) {
        // The sign replaces the last blank, next to the digits, so this has to follow the blanking
        // above: "   5:09" becomes "  -5:09".
        for (size_t i = std::strlen(out); i-- > 0;) {
            if (out[i] == ' ') {
                out[i] = '-';
                break;
            }
        }
    }
}

std::string format_time(int time, int code, bool roundDownOne, bool zeroShowsZeros, bool missingShowsDnf) {
    // Starts empty because format_time leaves the buffer alone for a code outside its range.
    char buffer[kTimeTextBuffer] = "";
    format_time(time, code, roundDownOne, zeroShowsZeros, buffer, missingShowsDnf);
    return buffer;
}

int write_time(int time, int code, bool roundDownOne, bool zeroShowsZeros, FILE* file) {
    char buffer[kTimeTextBuffer] = "";
    format_time(time, code, roundDownOne, zeroShowsZeros, buffer, false);
    std::fputs(buffer, file);
    return static_cast<int>(std::strlen(buffer));
}

void format_iso_duration(std::string& out, int time) {
    int64_t t = time;
    // 372341 rounds up to 37235 tenths and gives "PT1H2M3.5S"; 0 gives "PT0H0M0.0S".
    int64_t tenths = t / 10 + (t % 10 != 0 ? 1 : 0);
    int64_t seconds = tenths / 10;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "PT%lldH%lldM%lld.%1lldS", (long long)(seconds / 3600),
                  (long long)(seconds / 60 % 60), (long long)(seconds % 60), (long long)(tenths % 10));
    out = buffer;
}

std::string IDateStorage::toString() const {
    if (format < 1 || format > 7) return {};
    char yearText[16];
    std::snprintf(yearText, sizeof yearText, "%d", year);
    // The two-digit year is the third and fourth characters of the year's text.
    std::string yy;
    // The check for the end of the text matters for years of fewer than four digits: 987 gives
    // just "7".
    for (int i = 2; i < 4 && yearText[i] != '\0'; ++i) yy += yearText[i];
    char mm[8], dd[8], yyyy[16];
    std::snprintf(mm, sizeof mm, "%02d", month);
    std::snprintf(dd, sizeof dd, "%02d", day);
    std::snprintf(yyyy, sizeof yyyy, "%04d", year);
    switch (format) {
    case 1: return std::string(mm) + "/" + dd + "/" + yy;
    case 2: return std::string(dd) + "/" + mm + "/" + yy;
    case 3: return yy + "/" + mm + "/" + dd;
    case 4: return std::string(yyyy) + "-" + mm + "-" + dd;
    case 5: return std::string(mm) + "/" + dd + "/" + yyyy;
    case 6: return std::string(dd) + "/" + mm + "/" + yyyy;
    default: return std::string(yyyy) + "/" + mm + "/" + dd;
    }
}
