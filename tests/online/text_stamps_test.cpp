// The text stamp a run keeps: the newest read, never later than the margin before the run's
// start on the service's clock, moved by what the stamps read allow: the second latest of the
// registrations, so that no single registration stamped ahead is read as a zone, in the stamps'
// named zone or any from UTC-12:00 to UTC+14:00; never before the stamp the run asked from. A
// stamp later than the reply's clock in every zone says nothing of the zone.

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
    const char* id = nullptr;  // the registration's (each read its own without one)
    bool dated = true;         // the reply's clock is its Date
};
constexpr TextStampBound::Noted kAhead = TextStampBound::Noted::Ahead;
constexpr TextStampBound::Noted kTaken = TextStampBound::Noted::Taken;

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
        // One registration alone may be stamped ahead: the window of the furthest zone west.
        {"one change during the run, five hours behind UTC",
         {{"2026-10-01 08:12:00", 0}, {"2026-12-17 09:00:30", 31}},
         "",
         "2026-12-17 01:44:50"},
        {"two changes during the run, five hours behind UTC",
         {{"2026-12-17 09:00:30", 31}, {"2026-12-17 09:00:20", 31}},
         "",
         "2026-12-17 08:59:39"},
        {"two changes during the run in UTC, with a fraction",
         {{"2026-12-17T14:00:40.250", 40}, {"2026-12-17T14:00:35.000", 40}},
         "",
         "2026-12-17T13:59:45.000"},
        {"one registration read again in a later pass is still one",
         {{"2026-12-17 14:00:03", 5, kTaken, "a"}, {"2026-12-17 14:00:03", 60, kTaken, "a"}},
         "",
         "2026-12-17 01:44:50"},
        {"a zone the stamp names, the stamps' clock up to the margin behind",
         {{"2026-12-17T15:00:10+01:00", 200}},
         "",
         "2026-12-17T14:44:50+01:00"},
        {"a zone the stamps name, two changes",
         {{"2026-12-17T15:00:10+01:00", 200}, {"2026-12-17T15:00:05+01:00", 200}},
         "",
         "2026-12-17T14:56:35+01:00"},
        // A registration stamped ahead is never read as a zone: the one before it bounds the stamp.
        {"one registration 20 minutes ahead in UTC",
         {{"2026-12-17 14:20:00", 5}, {"2026-12-17 14:00:03", 5}},
         "",
         "2026-12-17 13:59:48"},
        {"one registration 2 hours ahead in UTC+5:30",
         {{"2026-12-17 21:30:00", 10}, {"2026-12-17 19:30:02", 10}},
         "",
         "2026-12-17 19:29:42"},
        {"stamps 30 s behind the reply's clock", {{"2026-12-17 13:59:40", 10}, {"2026-12-17 13:59:35", 10}}, "",
         "2026-12-17 13:59:15"},
        {"stamps 30 s ahead of the reply's clock", {{"2026-12-17 14:01:30", 60}, {"2026-12-17 14:01:20", 60}}, "",
         "2026-12-17 14:00:10"},
        {"the furthest zone east, UTC+14:00", {{"2026-12-18 04:00:05", 5}, {"2026-12-18 04:00:04", 5}}, "",
         "2026-12-18 03:59:49"},
        {"stamps a little past UTC+14:00 are held to it",
         {{"2026-12-18 04:03:05", 5}, {"2026-12-18 04:03:04", 5}},
         "",
         "2026-12-18 03:59:50"},
        {"never before the stamp asked from", {{"2026-10-01 08:12:00", 0}}, "2026-11-01 00:00:00",
         "2026-11-01 00:00:00"},
        {"texts that are no stamps are not taken",
         {{"yesterday", 0, TextStampBound::Noted::NoStamp},
          {"2026-02-30 10:00:00", 0, TextStampBound::Noted::NoStamp},
          {"", 0, TextStampBound::Noted::NoStamp}},
         "2026-11-01 00:00:00", "2026-11-01 00:00:00"},
        // A stamp ahead in every zone is the newest, held back as far as the stamps allow.
        {"a stamp beyond any zone is not the next run's start",
         {{"2026-10-01 08:12:00", 0}, {"2100-01-01 00:00:00", 5, kAhead}},
         "",
         "2026-12-17 01:44:50"},
        {"a stamp a day ahead is not either", {{"2026-12-18 14:00:00", 0, kAhead}}, "2026-11-01 00:00:00",
         "2026-12-17 01:44:50"},
        {"a stamp ahead of its own named zone is not either",
         {{"2026-10-01T08:12:00Z", 0}, {"2026-12-17T14:30:00Z", 0, kAhead}},
         "",
         "2026-12-17T13:44:50Z"},
        // This machine's clock may be the margin off the service's.
        {"without a Date, a stamp 10 minutes ahead is taken",
         {{"2026-12-17T14:10:00Z", 0, kTaken, nullptr, false}},
         "",
         "2026-12-17T13:44:50Z"},
    };
    for (const StampCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextStampBound bound;
        for (size_t i = 0; i < c.read.size(); ++i) {
            const Read& r = c.read[i];
            const std::string id = r.id ? r.id : std::to_string(i);
            EXPECT_EQ(bound.note(id, r.stamp, {kStart + r.replyAfter, r.dated}), r.noted) << r.stamp;
        }
        EXPECT_EQ(bound.kept(kStart - kStampMargin, c.runStamp), c.kept);
    }
}

}  // namespace
