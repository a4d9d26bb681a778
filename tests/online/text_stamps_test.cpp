// The text stamp a run keeps: the newest read, never later than the margin before the run's
// start on the service's clock, in the stamps' own zone (named, or the least the stamps allow,
// a real zone from UTC-12:00 to UTC+14:00) and layout; never before the stamp the run asked
// from. A stamp that no zone explains is not taken.

#include "core/instants.h"
#include "online/downloads/participant_download.h"
#include "online/downloads/text_stamps.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The run's first reply: 2026-12-17 14:00:00 UTC.
constexpr long long kStart = 1797516000;

struct Read {
    const char* stamp;
    long long replyAfter;  // seconds after the run's start that its reply came
    TextStampBound::Noted noted = TextStampBound::Noted::Taken;
};
constexpr TextStampBound::Noted kAhead = TextStampBound::Noted::Ahead;

struct StampCase {
    const char* name;
    std::vector<Read> read;
    const char* runStamp;
    const char* kept;
};

TEST(TextStamps, TheStampKeptIsNoLaterThanTheRunsStartOnTheServicesClock) {
    ASSERT_EQ(unixToIsoUtc(kStart), "2026-12-17T14:00:00Z");
    const StampCase cases[] = {
        {"old stamps stay as read",
         {{"2026-10-01 08:12:00", 0}, {"2026-10-01 08:03:00", 2}},
         "",
         "2026-10-01 08:12:00"},
        {"a change during the run, five hours behind UTC",
         {{"2026-10-01 08:12:00", 0}, {"2026-12-17 09:00:30", 31}},
         "",
         "2026-12-17 08:59:50"},
        {"a change during the run in UTC, with its fraction",
         {{"2026-12-17T14:00:40.250", 40}},
         "",
         "2026-12-17T13:59:50.000"},
        {"a zone of three quarters of an hour", {{"2026-12-17 19:45:05", 5}}, "", "2026-12-17 19:44:50"},
        {"a zone the stamp names", {{"2026-12-17T15:00:10+01:00", 200}}, "", "2026-12-17T14:59:50+01:00"},
        {"a stamp read long after it was made gives a zone too far behind, never ahead",
         {{"2026-12-17 09:00:00", 3600}},
         "",
         "2026-12-17 07:59:50"},
        {"never before the stamp asked from", {{"2026-10-01 08:12:00", 0}}, "2026-11-01 00:00:00",
         "2026-11-01 00:00:00"},
        {"texts that are no stamps are not taken",
         {{"yesterday", 0, TextStampBound::Noted::NoStamp},
          {"2026-02-30 10:00:00", 0, TextStampBound::Noted::NoStamp},
          {"", 0, TextStampBound::Noted::NoStamp}},
         "2026-11-01 00:00:00", "2026-11-01 00:00:00"},
        // The service's stamps run a little ahead of its Date: that clock is off, the zone is UTC.
        {"stamps 12 s ahead of the reply's clock", {{"2026-12-17 14:00:42", 30}}, "", "2026-12-17 13:59:50"},
        {"stamps 30 s ahead of the reply's clock", {{"2026-12-17 14:01:30", 60}}, "", "2026-12-17 13:59:50"},
        {"stamps 5 minutes ahead, five hours behind UTC", {{"2026-12-17 09:05:20", 20}}, "", "2026-12-17 08:59:50"},
        {"the furthest zone east, UTC+14:00", {{"2026-12-18 04:00:05", 5}}, "", "2026-12-18 03:59:50"},
        {"a stamp beyond any zone is not taken",
         {{"2026-10-01 08:12:00", 0}, {"2100-01-01 00:00:00", 5, kAhead}},
         "",
         "2026-10-01 08:12:00"},
        {"a stamp a day ahead is not taken either", {{"2026-12-18 14:00:00", 0, kAhead}}, "2026-11-01 00:00:00",
         "2026-11-01 00:00:00"},
        {"a stamp ahead of its own named zone is not taken",
         {{"2026-10-01T08:12:00Z", 0}, {"2026-12-17T14:30:00Z", 0, kAhead}},
         "",
         "2026-10-01T08:12:00Z"},
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextStampBound bound;
        for (const Read& r : c.read) EXPECT_EQ(bound.note(r.stamp, kStart + r.replyAfter), r.noted) << r.stamp;
        EXPECT_EQ(bound.kept(kStart - kStampMargin, c.runStamp), c.kept);
    }
}

}  // namespace
