#include "core/day_numbers.h"
#include "timing/chronotrack_connections.h"

#include <gtest/gtest.h>

namespace {

TEST(ChronoTrackConnections, EntriesRecordTheDayNumberOfTheirDay) {
    int64_t before = todayDayNumber();
    ConnectionId id("CONN9", "Finish", 4);
    int64_t after = todayDayNumber();
    EXPECT_GE(id.created, before);
    EXPECT_LE(id.created, after);
    EXPECT_EQ(id.text(), "CONN9 Finish 4 " + std::to_string(id.created));
}

}  // namespace
