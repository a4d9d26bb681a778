// The race folder's disk fills up while workstations enter results: a save that cannot be
// written is refused at once (no box waits for the timer), the server goes on serving, no
// half-written file is left to be taken for the results, and what was entered survives the
// race's close and next opening through the read journal. Uploads are refused while the disk
// is nearly full. The race lives on a small file system of its own (tmpfs, mounted by the
// test; skipped where it cannot be mounted).

#include "core/ui_host.h"
#include "racedb/race_auto_save.h"
#include "server/clients_table.h"
#include "server/password_hash.h"
#include "server/race_server.h"
#include "server/roles_table.h"
#include "server_peer_helpers.h"
#include "support/session_fixture_helpers.h"
#include "support/small_disk.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using protocol::RoleRecord;
using qvtest::RawClient;

int noticesSaying(const std::string& text) {
    int n = 0;
    for (const auto& notice : ui::HeadlessUi::instance().notices()) n += notice.text.find(text) != std::string::npos;
    return n;
}

std::vector<std::string> stagedFiles(const fs::path& folder) {
    std::vector<std::string> staged;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".saving") staged.push_back(e.path().filename().string());
    return staged;
}

TEST(FullDisk, ASaveThatCannotBeWrittenIsRefusedAndTheJournalKeepsWhatWasEntered) {
    qvtest::TempDir dir;
    qvtest::copyFixture("races/session", dir.path());
    qvtest::SmallDisk disk(dir.path(), 16 * 1024 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    ui::HeadlessUi::instance().reset();
    RoleRecord timer = qvtest::roleWith("Timer", true, true, true);
    qvtest::writeFile(dir.path() / "QVClients.xml", clientsFileText({{"timer", hashPassword("pw", 1000), "Timer"}}));
    qvtest::writeFile(dir.path() / "QVRoles.xml", rolesFileText({timer}));
    qvtest::SessionRace race(qvtest::RaceOptions().inFolder(dir.path()));
    ASSERT_TRUE(race.open());
    const std::vector<int> finishers = qvtest::finishersOf("5K"), times = qvtest::timesOf("5K");
    const int port = qvtest::freeTcpPort();
    startRaceServer(race.master(), port);
    ASSERT_TRUE(qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s));
    RawClient c(port);
    ASSERT_EQ(qvtest::logOn(c, "timer", "pw"), "RUN5K");

    // Less than the reserve is free: an upload is refused, its bytes dropped.
    EXPECT_EQ(c.request("sendFile|notes.txt|5|"), "NAK");
    EXPECT_EQ(c.request("hello"), "NAK");
    EXPECT_FALSE(fs::exists(dir.path() / "notes.txt"));

    std::vector<int> entered = finishers, enteredTimes = times;
    ASSERT_TRUE(disk.fill());
    // A finisher and its time entered once the disk is full.
    EXPECT_EQ(c.request("Results|5K|setFinEnd|5"), "ACK");
    EXPECT_EQ(c.request("Results|5K|setTimeEnd|9999900"), "ACK");
    for (const char* save : {"Results|5K|save", "Results|5K|saveBibs", "Results|5K|saveTimes"}) {
        SCOPED_TRACE(save);
        const auto asked = std::chrono::steady_clock::now();
        EXPECT_EQ(c.request(save), "NAK");
        EXPECT_LT(std::chrono::steady_clock::now() - asked, 5s) << "answered at once";
        EXPECT_EQ(c.request("Ping"), "RUN5K") << "the server goes on serving";
    }
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty()) << "no box waits for the timer";
    EXPECT_EQ(stagedFiles(dir.path()), std::vector<std::string>{});
    // The auto save puts up no box either, and tells the timer once.
    autoSaveRace();
    autoSaveRace();
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
    EXPECT_EQ(noticesSaying("The auto save could not write the results"), 1);
    EXPECT_EQ(stagedFiles(dir.path()), std::vector<std::string>{});
    stopRaceServer();

    entered.push_back(5);
    enteredTimes.push_back(9999900);
    // The race closes with the disk still full, opens again (still full), and once more after
    // the timer has made room: each time the finisher is there, and the files get it at last.
    race.close();
    ASSERT_TRUE(race.open());
    EXPECT_EQ(qvtest::finishersOf("5K"), entered);
    EXPECT_EQ(qvtest::timesOf("5K"), enteredTimes);
    race.close();
    disk.release();
    ASSERT_TRUE(race.open());
    EXPECT_EQ(qvtest::finishersOf("5K"), entered);
    EXPECT_EQ(qvtest::timesOf("5K"), enteredTimes);
    race.close();
    ASSERT_TRUE(race.open());
    EXPECT_EQ(qvtest::finishersOf("5K"), entered) << "from the result files";
    EXPECT_EQ(stagedFiles(dir.path()), std::vector<std::string>{});
    race.close();
}

}  // namespace
