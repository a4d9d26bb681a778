/*
 * Converts between calendar fields, Unix seconds and date texts. Every conversion to Unix seconds
 * except the local-time one takes a day count from the calendar functions, multiplies it by 86400
 * and adds the time of day; the way back splits the seconds into days and a rest. Nothing here
 * keeps state between calls. Only normalizeIsoTime consults the machine's time zone; the other
 * functions do plain calendar arithmetic.
 */
#include "core/instants.h"

#include "core/calendar.h"
#include "core/scan_text.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kTicksPerSecond = 10'000'000;  // 100-nanosecond units
constexpr int64_t kTicksPerMillisecond = 10'000;

// Rounds towards minus infinity, where '/' rounds towards zero: floorDiv(-1, 86400) is -1, not 0.
// Times before 1970 depend on it.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

SystemTime systemTimeFromUnix(int64_t seconds, int milliseconds) {
    int64_t days = floorDiv(seconds, kSecondsPerDay);
    // Never negative, because the days were rounded down. For seconds = -1 the day is -1 and this
    // is 86399, which gives 23:59:59 on 31 December 1969.
    int64_t inDay = seconds - days * kSecondsPerDay;
    CivilDate date = civilFromDays(days);
    SystemTime t;
    t.year = static_cast<int>(date.year);
    t.month = date.month;
    t.dayOfWeek = weekdayOfDays(days);
    t.day = date.day;
    t.hour = static_cast<int>(inDay / 3600);
    t.minute = static_cast<int>(inDay / 60 % 60);
    t.second = static_cast<int>(inDay % 60);
    t.milliseconds = milliseconds;
    return t;
}

// Casting a NaN or an out-of-range double to an integer is undefined, so those cases are settled
// first. The limits lie a little inside the real range of about 9.223e18.
int64_t clampToInt64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2e18) return INT64_MAX;
    if (value <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(value);
}

}  // namespace

std::string httpDateNow() {
    // Fixed English names, because an HTTP date must not follow the locale. The weekday indexes
    // from 0 for Sunday, while the month counts from 1.
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    SystemTime t = unixToSystemTime(nowUnixTime());
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %d %s %d %02d:%02d:%02d GMT", kDays[t.dayOfWeek], t.day, kMonths[t.month - 1],
                  t.year, t.hour, t.minute, t.second);
    return buf;
}

int64_t httpDateToUnix(std::string_view text) {
    static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // "Sun, 06 Nov 1994 08:49:37 GMT": the weekday and its comma, then day, month, year, time.
    const size_t comma = text.find(", ");
    if (comma != 3 || text.size() != 29 || text.substr(26) != "GMT") return -1;
    std::string_view rest = text.substr(5);
    int day = 0, year = 0;
    if (!scan::readInt(rest, day) || rest.size() < 5 || rest[0] != ' ') return -1;
    // The position in the packed names gives the month: "Nov" is found at 30, and 30 / 3 + 1 is
    // 11. A match that straddles two names, such as "anF" at 1, fails the multiple-of-three test.
    const size_t month = kMonths.find(rest.substr(1, 3));
    if (month == std::string_view::npos || month % 3 != 0 || rest[4] != ' ') return -1;
    rest.remove_prefix(5);
    if (!scan::readInt(rest, year) || rest.empty() || rest[0] != ' ') return -1;
    int clock[3];
    if (scan::readInts(rest.substr(1, 8), "::", clock) < 3) return -1;
    const int m = static_cast<int>(month / 3) + 1;
    // Second 60 is accepted for a leap second; in the sum below it counts as the first second of
    // the next minute.
    if (!isCalendarDate(year, m, day) || year < 1970 || year > 9999 || clock[0] < 0 || clock[0] > 23 || clock[1] < 0 ||
        clock[1] > 59 || clock[2] < 0 || clock[2] > 60)
        return -1;
    return daysFromCivil(year, m, day) * kSecondsPerDay + int64_t{clock[0]} * 3600 + int64_t{clock[1]} * 60 + clock[2];
}

int64_t nowUnixTime() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

int64_t systemTimeToUnix(const SystemTime& utc) {
    return daysFromCivil(utc.year, utc.month, utc.day) * kSecondsPerDay + int64_t{utc.hour} * 3600 +
           int64_t{utc.minute} * 60 + utc.second;
}

SystemTime unixToSystemTime(int64_t seconds) { return systemTimeFromUnix(seconds, 0); }

std::string unixToIsoUtc(int64_t seconds) {
    SystemTime t = unixToSystemTime(seconds);
    // Holds even the widest values: six ints of 11 characters, six separators and the terminator
    // take 73 bytes.
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

int64_t isoUtcToUnix(std::string_view text) {
    int v[6];
    if (scan::readInts(text, "--T::", v) < 6) return -1;
    return daysFromCivil(v[0], v[1], v[2]) * kSecondsPerDay + int64_t{v[3]} * 3600 + int64_t{v[4]} * 60 + v[5];
}

std::string systemTimeToIsoText(const SystemTime& time) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                  time.minute, time.second);
    return buf;
}

SystemTime addSecondsToSystemTime(const SystemTime& time, double seconds) {
    int64_t offsetTicks = clampToInt64(seconds * kTicksPerSecond);
    // The offset is split into whole seconds and a rest, and only the rest is added to the
    // milliseconds. Moving 10:00:00.250 by -0.5 gives 2,500,000 - 5,000,000 = -2,500,000 ticks;
    // floorDiv borrows one second, leaving 7,500,000 ticks, so the result is 09:59:59.750.
    int64_t ticksInSecond = int64_t{time.milliseconds} * kTicksPerMillisecond + offsetTicks % kTicksPerSecond;
    int64_t wholeSeconds =
        systemTimeToUnix(time) + offsetTicks / kTicksPerSecond + floorDiv(ticksInSecond, kTicksPerSecond);
    ticksInSecond -= floorDiv(ticksInSecond, kTicksPerSecond) * kTicksPerSecond;
    // Ticks below a whole millisecond are cut off here, since SystemTime has no finer field.
    return systemTimeFromUnix(wholeSeconds, static_cast<int>(ticksInSecond / kTicksPerMillisecond));
}

std::string nowIso8601() { return formatIso8601Utc(nowUnixTime()); }

std::string formatIso8601Utc(int64_t seconds) { return unixToIsoUtc(seconds); }

std::string normalizeIsoTime(std::string_view text) {
    int v[6];
    if (scan::readInts(text, "--T::", v) < 6) return std::string(text);
    std::tm local{};
    local.tm_year = static_cast<int>(int64_t{v[0]} - 1900);
    local.tm_mon = static_cast<int>(int64_t{v[1]} - 1);
    local.tm_mday = v[2];
    local.tm_hour = v[3];
    local.tm_min = v[4];
    local.tm_sec = v[5];
    // A negative value makes mktime work out whether daylight saving applies on that date; the 0
    // left by the initialiser would claim standard time.
    local.tm_isdst = -1;
    return formatIso8601Utc(std::mktime(&local));
}
