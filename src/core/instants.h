#pragma once
// Instants for the online services: calendar times, Unix seconds, ISO 8601 and HTTP date
// texts. Texts are returned as strings rather than in a shared buffer, so any thread may call.

#include <cstdint>
#include <string>
#include <string_view>

// A calendar date and time of day, as the services exchange them.
struct SystemTime {
    int year = 1601;
    int month = 1;      // 1..12
    int dayOfWeek = 1;  // 0 Sunday .. 6 Saturday
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

// The current UTC time as an HTTP date, "Sun, 6 Nov 1994 08:49:37 GMT".
std::string httpDateNow();

// Unix seconds of an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT", the form every reply's
// Date header takes); -1 for anything else.
int64_t httpDateToUnix(std::string_view text);

// The current UTC time in Unix seconds.
int64_t nowUnixTime();

// Unix seconds of a UTC calendar time (whole seconds; the milliseconds are dropped).
int64_t systemTimeToUnix(const SystemTime& utc);

// The UTC calendar time of Unix seconds.
SystemTime unixToSystemTime(int64_t seconds);

// Unix seconds as "YYYY-MM-DDTHH:MM:SSZ".
std::string unixToIsoUtc(int64_t seconds);

// Unix seconds of a "YYYY-MM-DDTHH:MM:SSZ" text read as UTC; -1 when the six numbers are not
// all there.
int64_t isoUtcToUnix(std::string_view text);

// A calendar time as "YYYY-MM-DDTHH:MM:SS" (no zone letter).
std::string systemTimeToIsoText(const SystemTime& time);

// The calendar time moved by a number of seconds, to the hundred nanoseconds.
SystemTime addSecondsToSystemTime(const SystemTime& time, double seconds);

// The current UTC time as "YYYY-MM-DDTHH:MM:SSZ".
std::string nowIso8601();

// Unix seconds as "YYYY-MM-DDTHH:MM:SSZ" (the same layout as unixToIsoUtc).
std::string formatIso8601Utc(int64_t seconds);

// Reads "YYYY-MM-DDTHH:MM:SS" as a local time (daylight saving as the local rules say for
// that date) and gives the same instant in UTC as "YYYY-MM-DDTHH:MM:SSZ". Anything after the
// seconds is ignored. A text without the six numbers is returned unchanged.
std::string normalizeIsoTime(std::string_view text);
