#pragma once
// The text stamps some services give each registration (RaceEntry's and SignMeUp's
// "last_modified", "2026-10-01 08:12:00"; GetMeRegistered's "last_modified_date"), read as
// times so that a run keeps one no later than the moment it began on the service's clock.
//
// A change made while a run reads its pages may lie on a page already read; a later change
// on a later page brings a newer stamp. Keeping that stamp would make the next run ask only
// after it, and the first change is lost. So the stamp kept is the newest read, but never
// later than kStampMargin before the run's first reply, in the stamps' own zone and layout.
//
// The services name no zone for these texts. A stamp is never later than the service's clock
// at the reply that brought it, give or take the few minutes its stamps' clock may be off its
// Date, so the stamps read tell how far ahead of UTC the zone is at least; zones are whole
// quarter hours from UTC-12:00 to UTC+14:00. The least zone the stamps allow, a stamp a
// little ahead of its reply's clock read as that clock off rather than a zone further east, is
// the one taken: with no change read near the reply that brought it, the stamp kept may fall a
// little earlier than needed (a few registrations are read again), never later. A stamp that
// no zone explains (further ahead of the reply than UTC+14:00, or than its own zone says) is
// not taken: the caller tells the timer which registration holds it.

#include <optional>
#include <string>
#include <string_view>

// A stamp's date and time: "YYYY-MM-DD", 'T' or ' ', "HH:MM:SS", maybe a fraction of a second,
// maybe a zone ("Z", "+hh:mm", "-hhmm").
struct TextStamp {
    long long seconds = 0;    // the date and time written, counted as if they were UTC
    std::optional<int> zone;  // seconds ahead of UTC, when the text names its zone
    std::string text;         // as read
};
std::optional<TextStamp> readTextStamp(std::string_view text);

// The stamp in the same layout, moved by whole seconds (its fraction, if any, to zeros).
std::string movedTextStamp(const TextStamp& stamp, long long seconds);

// The newest text stamp of a run, and what the stamps read tell of the service's zone.
class TextStampBound {
public:
    enum class Noted {
        Taken,
        NoStamp,  // a text that is no stamp
        Ahead,    // a stamp later than the reply's clock in any zone: not taken
    };
    // A participant's stamp, from a reply the service sent at `replyAt` (Unix seconds on its
    // clock).
    Noted note(std::string_view stamp, long long replyAt);
    // The stamp a complete run keeps: the newest taken, at most `latest` (Unix seconds on the
    // service's clock: a little before the run's first reply) in the stamps' zone; never before
    // `runStamp`, the stamp the run asked from. `runStamp` when nothing was taken.
    std::string kept(long long latest, const std::string& runStamp) const;

private:
    std::optional<TextStamp> newest_;
    std::optional<long long> aheadOfReply_;  // the most a stamp without a zone was ahead of its reply's clock
};
