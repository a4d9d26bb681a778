// The main window of the wired program takes the race's name and date from its rules into
// its caption: when the race opens, when the rules file is saved again, and when rules are
// loaded off the window's thread. A record the rules failed to update opens in its data-entry
// window.

#include "apps/qvserver/server_wiring.h"
#include "core/app_globals.h"
#include "core/main_loop.h"
#include "core/settings.h"
#include "core/race_state.h"
#include "racedb/entry_rules.h"
#include "racedb/race_session_from_master.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "ui/main_frame.h"
#include "ui/racedb/enter_window.h"
#include "ui/workspace.h"
#include "racedb/race_windows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

class RaceCaption : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        wireServerProgram();
        fs::copy(fs::path(QV_SOURCE_DIR) / "samples" / "sample", race_, fs::copy_options::recursive);
        installRaceSession(&session_);
        frame_ = new MainFrame();
        frame_->Show();
        pump();
    }
    void TearDown() override {
        if (raceState().raceOpen) frame_->workspace()->CmRaceClose(false, true);
        frame_->Destroy();
        pump();
        installRaceSession(nullptr);
        Settings.raceName.clear();
        Settings.raceDate.clear();
    }
    void writeRules(const std::string& lines) { qvtest::writeFile(race_ / "sample.INI", "[CONTROL]\r\n" + lines); }
    std::string caption() const { return frame_->GetTitle().utf8_string(); }

    qvtest::TempDir dir_;
    qvtest::ScopedCurrentDir cwd_{dir_.path()};
    fs::path race_ = dir_ / "race";
    MasterRaceSession session_;
    MainFrame* frame_ = nullptr;
};

TEST_F(RaceCaption, TheRulesNameAndDateGoIntoTheCaption) {
    writeRules("DATE FORMAT         YYYY-MM-DD\r\nRACE NAME           Spring 5K\r\nRACE DATE           2024-06-01\r\n");
    frame_->workspace()->OpenRace((race_ / "sample.frm").string());
    ASSERT_TRUE(raceState().raceOpen);
    const std::string folder = race_.string() + "/";
    EXPECT_EQ(caption(), folder + "sample --- 2024-06-01 - Spring 5K");

    // Saved again without a date: the main loop's next second reloads the rules.
    writeRules("RACE NAME           Autumn Run\r\n");
    fs::last_write_time(race_ / "sample.INI", fs::last_write_time(race_ / "sample.INI") + std::chrono::seconds(5));
    mainLoop().tick({9, 0, 40});
    mainLoop().tick({9, 0, 41});
    EXPECT_EQ(caption(), folder + "sample --- Autumn Run");

    // Rules loaded for a network client's listing: the caption follows on the window's thread.
    std::thread worker([] { raceWindows().setCaption("from a worker"); });
    worker.join();
    for (int i = 0; i < 100 && caption() != "from a worker"; ++i) {
        pump(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(caption(), "from a worker");

    frame_->workspace()->CmRaceClose(false, true);
    EXPECT_EQ(caption(), "Quoravel");
}

// What the rules' update of every record asks after a record failed: from any thread, the
// main window opens the data-entry window on it.
TEST_F(RaceCaption, ARecordTheRulesFailedToUpdateOpensInTheDataEntryWindow) {
    frame_->workspace()->OpenRace((race_ / "sample.frm").string());
    ASSERT_TRUE(raceState().raceOpen);
    ASSERT_EQ(EnterWindow::current(), nullptr);
    std::thread worker([] { raceWindows().openEntry(3); });
    worker.join();
    ASSERT_TRUE(waitUntil([] { return EnterWindow::current() != nullptr; }))
        << "no data-entry window within 10 s";
    EXPECT_EQ(EnterWindow::current()->model().currentRecord(), 3);
}

}  // namespace
