// A workstation's "load" of an event's results over a live event: the event holds exactly what
// the files hold, whatever the reads did to its places since the save, and the next save writes
// the same again.

#include "core/protocol/results_replies.h"
#include "core/settings.h"
#include "core/version.h"
#include "core/ui_host.h"
#include "core/status_text.h"
#include "racedb/race_events.h"
#include "racedb/results_store.h"
#include "server/race_server.h"
#include "server_peer_helpers.h"
#include "support/loopback_socket.h"
#include "support/result_file_values.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// A named namespace: the folder's test files are compiled together.
namespace results_reload {

using namespace std::chrono_literals;
using Kind = ResultsStore::ReadKind;

// 21 chip finishers, runner 22 typed on the end row (waiting for his time), saved; then his own
// chip read fills his place and two more runners read. The workstation's load brings back the
// 22 runners and 21 times of the files, runner 22 waiting again, and the next save writes him.
TEST(ResultsReload, ALoadOverReadsSinceTheSaveKeepsTheTypedRunnerTheFilesHold) {
    qvtest::SessionRace race;
    ASSERT_TRUE(race.open());
    const int first = race.recordCount();
    std::vector<std::string> images;
    for (int i = 1; i <= 24; ++i) images.push_back(qvtest::sessionRecord(std::to_string(500 + i), "RUNNER"));
    ASSERT_TRUE(race.appendRecords(images));
    auto* fiveK = dynamic_cast<LocalEventResults*>(localRaceEvents().byName("5K"));
    ASSERT_NE(fiveK, nullptr);
    ASSERT_EQ(fiveK->AllocateNewMemorySize(100), kResultsOk);
    ASSERT_TRUE(fiveK->setN_bibs(0, true) && fiveK->setN_times(0, true));
    auto runner = [&](int n) { return first + n - 1; };
    constexpr int kStart = 360000;
    for (int n = 1; n <= 21; ++n)
        ASSERT_EQ(fiveK->storeRead(Kind::Finish, runner(n), kStart + n * 100), ResultsStore::ReadStore::Ok);
    ResultsStore::EditorEntry typed;
    typed.record = runner(22);
    ASSERT_EQ(fiveK->storeEntry(typed).status, ResultsStore::EntryStatus::Ok);
    ASSERT_FALSE(fiveK->save()) << "the results were not saved";
    const std::vector<int> fn2 = qvtest::resultFileValues(race / "5K.FN2", 2);
    const std::vector<int> tm4 = qvtest::resultFileValues(race / "5K.TM4", 4);
    ASSERT_EQ(fn2.size(), 22u);
    ASSERT_EQ(tm4.size(), 21u);
    ASSERT_EQ(fn2.back(), runner(22));

    for (int n = 22; n <= 24; ++n)
        ASSERT_EQ(fiveK->storeRead(Kind::Finish, runner(n), kStart + 3000 + n * 100), ResultsStore::ReadStore::Ok);
    ASSERT_EQ(fiveK->getN_bibs(), 24);
    ASSERT_EQ(fiveK->placeFlags(22) & static_cast<int>(kPlaceTogether), static_cast<int>(kPlaceTogether))
        << "runner 22's own read did not fill his place";

    const int port = qvtest::freeTcpPort();
    startRaceServer(race.master(), port);
    ASSERT_TRUE(qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s));
    qvtest::RawClient c(port);
    ASSERT_EQ(c.request("Hello|" + getVersionString()), "RUN5K");
    // The reads were stored straight into the event, not noted in the read journal as a device
    // row's are, but as changes the timer made: the load keeps none of them, and says that the
    // three places they changed went (kept, lost, refused at, why, typed gone, times waiting).
    c.send("Results|5K|load");
    EXPECT_EQ(protocol::parseResultsNumbers(c.exact(protocol::kLoadReplyNumbers * 4), protocol::kLoadReplyNumbers),
              (std::vector<int>{0, 0, 0, 0, 3, 0}));
    stopRaceServer();

    EXPECT_EQ(fiveK->getFinsInNewlyAllocatedArray(0, fiveK->getN_bibs()).value_or(std::vector<int>{}), fn2)
        << "the event does not hold the runners the files hold";
    EXPECT_EQ(fiveK->getTimesInNewlyAllocatedArray(0, fiveK->getN_times()).value_or(std::vector<int>{}), tm4);
    EXPECT_EQ(fiveK->placeFlags(22), static_cast<int>(kPlaceBibLine)) << "runner 22 does not wait as he did";
    ASSERT_FALSE(fiveK->save());
    EXPECT_EQ(qvtest::resultFileValues(race / "5K.FN2", 2), fn2) << "the next save dropped runner 22";
    EXPECT_EQ(qvtest::resultFileValues(race / "5K.TM4", 4), tm4);
}

// The server's line of its clients in the status pane, each second, leaves what the timer was
// told since (a save, a reload) in sight while it has nothing new to say: with one desk
// connected, the line does not change.
TEST(ServerStatusLine, LeavesWhatTheTimerWasToldWhileItHasNothingNew) {
    qvtest::SessionRace race;
    ASSERT_TRUE(race.open());
    ui::HeadlessUi::instance().reset();
    const int port = qvtest::freeTcpPort();
    startRaceServer(race.master(), port);
    ASSERT_TRUE(qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s));
    qvtest::RawClient c(port);
    ASSERT_EQ(c.request("Hello|" + getVersionString()), "RUN5K");
    auto status = [] { return ui::HeadlessUi::instance().paneText(ui::StatusPane::Status); };
    ASSERT_TRUE(qvtest::waitUntil([&] { return status().ends_with("\" connected"); }, 5s)) << status();
    setStatusText("Saved the results of 5K");
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(status(), "Saved the results of 5K");
    stopRaceServer();
}

}  // namespace results_reload
