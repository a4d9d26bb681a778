// The text stamp a run keeps: the newest read, never later than the margin before the run's
// start on the service's clock, in the stamps' own zone (named, or the least the stamps allow)
// and layout; never before the stamp the run asked from.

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
};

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
        {"texts that are no stamps are not taken", {{"yesterday", 0}, {"2026-02-30 10:00:00", 0}, {"", 0}},
         "2026-11-01 00:00:00", "2026-11-01 00:00:00"},
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextStampBound bound;
        for (const Read& r : c.read) bound.note(r.stamp, kStart + r.replyAfter);
        EXPECT_EQ(bound.kept(kStart, c.runStamp), c.kept);
    }
}

}  // namespace
