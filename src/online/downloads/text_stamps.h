#pragma once
// The text stamps some services give each registration (RaceEntry's and SignMeUp's
// "last_modified", "2026-10-01 08:12:00"; GetMeRegistered's "last_modified_date"), read as
// times so that a run keeps one no later than the moment it began on the service's clock.
//
// The services name no zone for these texts (a text that names one is read in it). A stamp is
// never later than the service's clock at the reply that brought it, save the few minutes its
// clock may be off, in a zone from UTC-12:00 to UTC+14:00: one later than that in every zone is
// a registration stamped ahead, and tells nothing of the zone. Within those zones a stamp ahead
// cannot be told from a change made a moment ago in a zone further east, so no stamp is read as
// the zone: the stamp kept is bounded as stamp_bounds.h says, by the second latest registration
// read.

#include "online/downloads/stamp_bounds.h"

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

// The newest text stamp of a run, and what the stamps read tell of the clock that wrote them.
class TextStampBound {
public:
    enum class Noted {
        Taken,
        NoStamp,  // a text that is no stamp
        Ahead,    // a stamp later than the reply's clock in any zone: no offset
    };
    // A registration's stamp, from a reply the service sent at `reply` on its clock.
    Noted note(const std::string& id, std::string_view stamp, ReplyClock reply);
    // The stamp a complete run keeps: the newest taken, at most `latest` (Unix seconds on the
    // service's clock: a little before the run's first reply) moved by the offset the stamps
    // allow; never before `runStamp`, the stamp the run asked from. `runStamp` when nothing was
    // taken.
    std::string kept(long long latest, const std::string& runStamp) const;

private:
    std::optional<TextStamp> newest_;
    StampOffsets unnamed_;  // stamps without a zone, as written
    StampOffsets named_;    // stamps naming their zone, in UTC
};
