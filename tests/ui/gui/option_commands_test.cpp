// The option commands of the main window: the chip options and their check marks, the choice
// of the race's online system, the "Online" pop-up of the chosen system and its sync switch,
// which is refused while the program cannot sync that service.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "core/race_paths.h"
#include "core/settings.h"
#include "core/sync_switches.h"
#include "core/race_state.h"
#include "timing/chip_read_routing.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/online/online_menus.h"
#include "ui/workspace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

class OptionCommandsTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        raceState().onlineSystem = 0;
        clearSyncSwitches();
    }
    void TearDown() override {
        setSyncDownloadAvailable(SyncService::Xact, false);
        clearSyncSwitches();
        raceState().onlineSystem = 0;
        chipReadMode = CHIP_TO_RESULTS;
        MainWindowTest::TearDown();
    }
    bool checked(int id) {
        const wxMenuItem* item = frame_->GetMenuBar()->FindItem(id);
        EXPECT_TRUE(item) << id;
        return item && item->IsChecked();
    }
    bool marked(SyncService s) { return fs::exists(raceDir() / syncServiceInfo(s).markerFile); }
};

struct ChipModeCase {
    const char* name;
    int command;
    int mode;
};

TEST_F(OptionCommandsTest, ChipOptionsSetTheirValueAndMoveTheCheckMark) {
    const int modeItems[] = {CM_CHIP_TO_RESULTS, CM_CHIP_INSERT_AUTO_SAVE, CM_CHIP_INSERT_MANUAL_SAVE,
                             CM_CHIP_TO_KEYBOARD, CM_CHIP_TO_KEYBOARD_AND_RESULTS};
    const ChipModeCase cases[] = {
        {"Chip to keyboard", CM_CHIP_TO_KEYBOARD, 5},
        {"Insert Chip - Auto save", CM_CHIP_INSERT_AUTO_SAVE, 4},
        {"Insert Chip - Manual save", CM_CHIP_INSERT_MANUAL_SAVE, 3},
        {"Chip to keyboard AND to results", CM_CHIP_TO_KEYBOARD_AND_RESULTS, 6},
        {"To results", CM_CHIP_TO_RESULTS, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(enabled(c.command)) << c.name;
        command(c.command);
        EXPECT_EQ(chipReadMode.load(), c.mode) << c.name;
        for (int item : modeItems) EXPECT_EQ(checked(item), item == c.command) << c.name << ": item " << item;
    }

    const bool bibBefore = Settings.useAmbBib;
    command(CM_CHIP_BIB_ID);
    command(CM_CHIP_CHIP_ID);
    EXPECT_FALSE(Settings.useAmbBib);
    EXPECT_TRUE(checked(CM_CHIP_CHIP_ID));
    EXPECT_FALSE(checked(CM_CHIP_BIB_ID));
    command(CM_CHIP_BIB_ID);
    EXPECT_TRUE(Settings.useAmbBib);
    EXPECT_TRUE(checked(CM_CHIP_BIB_ID));
    EXPECT_FALSE(checked(CM_CHIP_CHIP_ID));
    Settings.useAmbBib = bibBefore;

    for (auto [id, flag] : {std::pair{CM_CHIP_AUTO_LOAD, &Settings.championChipAutoLoad},
                            std::pair{CM_JCHIP_FILE_LOADING, &Settings.jChipFileLoading}}) {
        const bool before = *flag;
        command(id);
        EXPECT_EQ(*flag, !before) << id;
        EXPECT_EQ(checked(id), !before) << id;
        command(id);
        EXPECT_EQ(*flag, before) << id;
    }
}

TEST_F(OptionCommandsTest, OnlineWithoutASystemSaysSoAndShowsNoMenu) {
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    ASSERT_TRUE(enabled(CM_ONLINE_MENU));
    command(CM_ONLINE_MENU);
    ASSERT_EQ(headless().boxes().size(), 1u);
    EXPECT_EQ(headless().boxes()[0].text, "You have not picked an online system.\nGo to Tools/Online Systems.");
    EXPECT_EQ(workspace_->buildOnlineMenu(), nullptr);
}

struct SystemCase {
    const char* name;
    int command;
    int code;
    const char* title;
    int item;  // an item of its pop-up
};

TEST_F(OptionCommandsTest, ChoosingASystemMovesTheMarkAndPicksItsPopUp) {
    const SystemCase cases[] = {
        {"Texting (SMS)", CM_ONLINE_SYSTEM_SMS, 12, "Online System: Texting (SMS)", CM_SMS_SAVE_LOGIN},
        {"RunSignUp", CM_ONLINE_SYSTEM_RUN_SIGN_UP, 17, "Online System: RunSignUp", CM_QUORAVEL_RESULTS_NOTIFICATIONS},
        {"ActiveWorks", CM_ONLINE_SYSTEM_ACTIVE_WORKS, 2, "Online system: Active Works", CM_ACTIVE_WORKS_DOWNLOAD},
        {"ESEO", CM_ONLINE_SYSTEM_ESEO, 22, "Online System: ESEO", CM_ESEO_DOWNLOAD},
        {"Xact", CM_ONLINE_SYSTEM_XACT, 14, "Online system: Xact", CM_XACT_SYNC_TOGGLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(enabled(c.command));
        command(c.command);
        EXPECT_EQ(raceState().onlineSystem, c.code);
        for (int code = 1; code < kOnlineSystemCodes; ++code) {
            const int item = onlineSystemEntry(code).command;
            EXPECT_EQ(checked(item), item == c.command) << "item " << item;
        }
        std::unique_ptr<wxMenu> menu(workspace_->buildOnlineMenu());
        ASSERT_TRUE(menu);
        const wxMenuItem* title = menu->FindItemByPosition(0);
        EXPECT_EQ(title->GetItemLabelText().utf8_string(), c.title);
        EXPECT_TRUE(menu->FindItemByPosition(1)->IsSeparator());
        EXPECT_TRUE(menu->FindItem(c.item));
        // The title line is no command: it stays grey.
        menu->UpdateUI(frame_->GetEventHandler());
        EXPECT_FALSE(title->IsEnabled());
    }
}

TEST_F(OptionCommandsTest, XactSyncIsRefusedWhileNothingCanSyncAndShowsItsSwitchOtherwise) {
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    command(CM_ONLINE_SYSTEM_XACT);
    ASSERT_TRUE(enabled(CM_XACT_SYNC_TOGGLE));

    command(CM_XACT_SYNC_TOGGLE);
    EXPECT_FALSE(raceState().sync.xact);
    EXPECT_FALSE(marked(SyncService::Xact));
    ASSERT_EQ(headless().boxes().size(), 1u);
    EXPECT_NE(headless().boxes()[0].text.find("Xact is not available"), std::string::npos);
    std::unique_ptr<wxMenu> menu(workspace_->buildOnlineMenu());
    EXPECT_FALSE(menu->FindItem(CM_XACT_SYNC_TOGGLE)->IsChecked());

    // A program that carries out the Xact download turns it on, with its marker file.
    setSyncDownloadAvailable(SyncService::Xact, true);
    command(CM_XACT_SYNC_TOGGLE);
    EXPECT_TRUE(raceState().sync.xact);
    EXPECT_TRUE(marked(SyncService::Xact));
    menu.reset(workspace_->buildOnlineMenu());
    EXPECT_TRUE(menu->FindItem(CM_XACT_SYNC_TOGGLE)->IsChecked());

    // Choosing a system again turns every switch off; the file stays until the next toggle.
    command(CM_ONLINE_SYSTEM_XACT);
    EXPECT_FALSE(raceState().sync.xact);
    EXPECT_TRUE(marked(SyncService::Xact));
}

class OptionCommandsWithRealKeysTest : public OptionCommandsTest {};

TEST_F(OptionCommandsWithRealKeysTest, SyncWithServerChosenInTheXactPopUpIsRefused) {
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    command(CM_ONLINE_SYSTEM_XACT);
    qvtest::focusForKeys(*workspace_);
    ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*frame_); })) << "the main window has no key focus";
    // The pop-up opens at the mouse; "Sync with server" is its fourth item after Login,
    // Select event and Download registrations.
    bool opened = false;
    frame_->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        e.Skip();
        if (opened) return;
        opened = true;
        wxTheApp->CallAfter([] { qvtest::pressKeys("Down Down Down Down Return"); });
    });
    // A pop-up the keys did not close is closed with Esc after a while, failing the test.
    wxTimer rescue;
    rescue.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        ADD_FAILURE() << "the keys did not choose from the pop-up";
        qvtest::pressKeys("Escape");
    });
    rescue.StartOnce(8000);
    command(CM_ONLINE_MENU);
    rescue.Stop();
    EXPECT_TRUE(waitUntil([&] { return !headless().boxes().empty(); })) << "no refusal";
    EXPECT_TRUE(opened) << "the Xact pop-up did not open";
    EXPECT_FALSE(raceState().sync.xact);
    EXPECT_FALSE(marked(SyncService::Xact));
    ASSERT_EQ(headless().boxes().size(), 1u);
    EXPECT_NE(headless().boxes()[0].text.find("Xact is not available"), std::string::npos);
}

}  // namespace
