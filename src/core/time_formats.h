#pragma once
// Time display formats: how a time in hundredths of a second is shown in listings, the
// results editor, the announcer, the live-results board and uploads. Each format has a
// name (as listing files write it), a code (as columns store it) and a column width.
// The largest int stands for "no time".

#include <cstdio>
#include <string>
#include <string_view>

inline constexpr int kTimeFormatCount = 19;
inline constexpr int kNoTimeFormat = 18;    // "NONE"
inline constexpr int kNoTime = 2147483647;  // did not finish
inline constexpr int kTimeTextBuffer = 24;  // room format_time needs

struct TimeFormatInfo {
    const char* name;
    int width;
};

// By code, 0 to 18.
extern const TimeFormatInfo TimeFormats[kTimeFormatCount];

// Sets code 0 and width 7, then looks the name up (whole text, any case): 0 with the code and
// width of the format, -1 for an unknown name.
int parse_time_format(std::string_view name, int& code, int& width);

// Writes the time in the format into out (at least kTimeTextBuffer bytes). A time of 0 is
// missing unless zeroShowsZeros; a missing time is blanks, or "DNF" with missingShowsDnf.
// roundDownOne takes one hundredth off a non-zero time before it is rounded up to the
// format's precision. Code 18 gives an empty text; a code outside 0..18 leaves out alone.
void format_time(int time, int code, bool roundDownOne, bool zeroShowsZeros, char* out, bool missingShowsDnf);
std::string format_time(int time, int code, bool roundDownOne = false, bool zeroShowsZeros = false,
                        bool missingShowsDnf = false);

// format_time with blanks for a missing time, written to the file; returns the length.
int write_time(int time, int code, bool roundDownOne, bool zeroShowsZeros, FILE* file);

// The ISO-8601 duration of a time, rounded up to tenths: "PT1H2M3.5S".
void format_iso_duration(std::string& out, int time);

// A date with its format number (1 MM/DD/YY, 2 DD/MM/YY, 3 YY/MM/DD, 4 YYYY-MM-DD,
// 5 MM/DD/YYYY, 6 DD/MM/YYYY, 7 YYYY/MM/DD).
struct IDateStorage {
    int year = 0;
    int month = 0;
    int day = 0;
    int format = 1;

    // The date in its format; empty for a format outside 1..7.
    std::string toString() const;
};
