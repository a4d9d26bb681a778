// The announcer following an event that a timing device feeds: a reader on a loopback TCP
// connection stores a finisher, and the announcer shows it within its update seconds (the
// once-a-second timer's ticks are driven by the test).

#include "support/device_peer_helpers.h"
#include "timing_race_helpers.h"

#include "timing/device_table.h"
#include "listing/announcer_model.h"
#include "listing/listing_def.h"
#include "listing/prt_ctl.h"
#include "racedb/database_state.h"
#include "racedb/results_store.h"
#include "timing/device_rows.h"

#include <gtest/gtest.h>

namespace {

TEST(AnnouncerFollow, AFinisherStoredByAReaderIsAnnouncedWithinTheUpdateSeconds) {
    qvtest::TimingRace race{20};
    race.addEvent("Finish");
    const int port = qvtest::freeTcpPort();
    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, port, 9600, true, false, DEV_JCHIP, "*", error)) << error;

    ListingDef def;
    def.fields.push_back(std::make_unique<ListingField>());
    PrtCtl prt;
    AnnouncerSettings settings;
    settings.recordsPerPage = 31;
    settings.updateSeconds = 5;
    AnnouncerModel model(AnnouncerHandOff{def, prt, kAnnounceWanted, settings, "Finish", ""}, *dbState().mainDatabase);
    ASSERT_NE(model.followedEvent(), nullptr);

    qvtest::BackgroundPoll poll;
    qvtest::DevicePeer reader;
    ASSERT_TRUE(reader.connectTo(port));
    reader.send("N0010Finish\r");
    EXPECT_EQ(reader.receiveUntil("\r"), "S0010\r");
    model.followTick();  // a tick before the read
    reader.send("C7     010:00:00.000000001\r\n");
    ASSERT_TRUE(qvtest::waitFor([&] { return race.event("Finish")->getN_bibs() == 1; })) << "the reader's read stored";
    int ticks = 0;
    while (ticks < 5 && model.history().empty()) {
        model.followTick();
        ++ticks;
    }
    EXPECT_EQ(model.history(), (std::deque<int>{7})) << "announced after " << ticks << " one-second ticks";
    EXPECT_LE(ticks, 5);
    poll.stop();
}

}  // namespace
