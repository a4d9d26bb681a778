#include "online/downloads/text_stamps.h"

#include "core/calendar.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

constexpr long long kSecondsPerDay = 86400;
constexpr long long kFurthestBehind = -12 * 3600;  // UTC-12:00
constexpr long long kFurthestAhead = 14 * 3600;    // UTC+14:00

long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Reads `count` digits at `at` into value; false when any is no digit.
bool digits(std::string_view text, size_t at, size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// "Z", "+hh:mm", "+hhmm" (or '-'): seconds ahead of UTC.
std::optional<int> zoneOf(std::string_view text) {
    if (text == "Z") return 0;
    if (text.size() != 6 && text.size() != 5) return std::nullopt;
    if (text[0] != '+' && text[0] != '-') return std::nullopt;
    int hours = 0, minutes = 0;
    const size_t minuteAt = text.size() == 6 ? 4 : 3;
    if (text.size() == 6 && text[3] != ':') return std::nullopt;
    if (!digits(text, 1, 2, hours) || !digits(text, minuteAt, 2, minutes) || hours > 14 || minutes > 59)
        return std::nullopt;
    const int seconds = hours * 3600 + minutes * 60;
    return text[0] == '-' ? -seconds : seconds;
}

// Where the stamp's fraction of a second begins and ends (both 19 without one).
size_t fractionEnd(std::string_view text) {
    size_t end = 19;
    if (end < text.size() && text[end] == '.')
        for (++end; end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]));) ++end;
    return end;
}

}  // namespace

std::optional<TextStamp> readTextStamp(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    if (!digits(text, 0, 4, year) || !digits(text, 5, 2, month) || !digits(text, 8, 2, day) ||
        !digits(text, 11, 2, hour) || !digits(text, 14, 2, minute) || !digits(text, 17, 2, second))
        return std::nullopt;
    if (!isCalendarDate(year, month, day) || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const size_t end = fractionEnd(text);
    if (end == 20) return std::nullopt;  // a point without digits
    TextStamp stamp;
    if (end < text.size()) {
        stamp.zone = zoneOf(text.substr(end));
        if (!stamp.zone) return std::nullopt;
    }
    stamp.seconds = daysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600LL + minute * 60LL + second;
    stamp.text = std::string(text);
    return stamp;
}

std::string movedTextStamp(const TextStamp& stamp, long long seconds) {
    const long long moved = stamp.seconds + seconds;
    const long long days = floorDiv(moved, kSecondsPerDay);
    const long long inDay = moved - days * kSecondsPerDay;
    const CivilDate date = civilFromDays(days);
    char head[40];
    std::snprintf(head, sizeof head, "%04lld-%02d-%02d%c%02lld:%02lld:%02lld", static_cast<long long>(date.year),
                  date.month, date.day, stamp.text[10], inDay / 3600, inDay / 60 % 60, inDay % 60);
    std::string out = head;
    const size_t end = fractionEnd(stamp.text);
    if (end > 19) out.append(1, '.').append(end - 20, '0');
    out += stamp.text.substr(end);
    return out;
}

TextStampBound::Noted TextStampBound::note(const std::string& id, std::string_view text, ReplyClock reply) {
    const std::optional<TextStamp> stamp = readTextStamp(text);
    if (!stamp) return Noted::NoStamp;
    const long long utc = stamp->seconds - stamp->zone.value_or(0);
    const bool taken = stamp->zone ? named_.note(id, utc, reply, 0) : unnamed_.note(id, stamp->seconds, reply, kFurthestAhead);
    // One stamped ahead may still be the newest: the bound holds it back.
    if (!newest_ || utc > newest_->seconds - newest_->zone.value_or(0)) newest_ = stamp;
    return taken ? Noted::Taken : Noted::Ahead;
}

std::string TextStampBound::kept(long long latest, const std::string& runStamp) const {
    if (!newest_) return runStamp;
    // The latest the newest stamp may be, as written: in its named zone, the stamps' clock within
    // the margin behind the service's; else anywhere the zones and that margin allow.
    const long long last = newest_->zone ? latest + *newest_->zone + named_.bound(-kClockMargin, 0)
                                         : latest + unnamed_.bound(kFurthestBehind - kClockMargin, kFurthestAhead);
    const std::string kept = newest_->seconds <= last ? newest_->text : movedTextStamp(*newest_, last - newest_->seconds);
    const std::optional<TextStamp> asked = readTextStamp(runStamp);
    const std::optional<TextStamp> bounded = readTextStamp(kept);
    if (asked && bounded && asked->seconds - asked->zone.value_or(0) >= bounded->seconds - bounded->zone.value_or(0))
        return runStamp;
    return kept;
}
