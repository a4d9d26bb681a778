// The race's menus on the main window's bar: they stay there whatever work window is active;
// "Results" lists the events and "Online" the chosen system's items, so one choice does what
// the command would; Tools / Miscellaneous reaches the ignored chip reads.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "core/race_state.h"
#include "listing/run_listing_file.h"
#include "ui/base/child.h"
#include "ui/base/command_ids.h"
#include "ui/editor/edit_file.h"
#include "ui/base/workspace_state.h"
#include "ui/listing/display_windows.h"
#include "ui/main_frame.h"
#include "ui/racedb/results_editor_window.h"
#include "ui/workspace.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using qvtest::MainWindowTest;

const std::vector<std::string> kRaceMenus{"File",   "Database", "Listings", "Results",
                                          "Online", "Tools",    "Window",   "Help"};

class RaceMenusTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
        // The Workspace's timers: the main loop's tick keeps the bar's menus current.
        workspace_->SetupWindow();
        pump();
    }
    qvtest::DisplayWindows displayWindows_;

    void runListing(const std::string& statements) {
        qvtest::writeFile(raceDir() / "SHOW.lst", statements);
        runListingForOpenRace("SHOW.lst");
        pump();
    }
    // The bar's menu of the title (without mnemonic), null when none.
    wxMenu* barMenu(const char* title) {
        wxMenuBar* bar = frame_->GetMenuBar();
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            if (bar->GetMenuLabelText(i) == title) return bar->GetMenu(i);
        return nullptr;
    }
    std::vector<std::string> labels(wxMenu* menu) {
        std::vector<std::string> out;
        for (wxMenuItem* item : menu->GetMenuItems())
            if (!item->IsSeparator()) out.push_back(item->GetItemLabelText().utf8_string());
        return out;
    }
    std::vector<std::string> captions() {
        std::vector<std::string> out;
        for (Child* child : frame_->children()) out.push_back(child->caption());
        return out;
    }
};

TEST_F(RaceMenusTest, TheRaceMenusStayWhateverWorkWindowIsActive) {
    struct Case {
        const char* name;
        std::function<void()> open;
        const char* caption;
    };
    const Case cases[] = {
        {"database browser", [this] { command(CM_BROWSE_DATABASE); }, "Browse Database"},
        {"announcer", [this] { runListing("ANNOUNCE\nFIELD               Name\nEVENT               5K\n"); },
         "Announce"},
        {"live-results board",
         [this] { runListing("LIVE RESULTS\nFIELD               Name\nEVENT               5K\n"); }, "Live Results"},
        {"new text file", [this] { command(CM_FILE_NEW); }, "untitled1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        ASSERT_TRUE(waitFor([&] { return frame_->activeChild() && frame_->activeChild()->caption() == c.caption; }))
            << "the window did not become active";
        wait(50);
        EXPECT_EQ(menuTitles(), kRaceMenus);
        // The race's commands on those menus still work from there.
        EXPECT_TRUE(enabled(CM_REPORTS));
        EXPECT_TRUE(enabled(CM_ENTER_EDIT_NAMES));
    }
}

// With a text editor's frame in front the bar holds its Edit and Search menus as well, and
// its Database items work as the race's own: grey only while their window is open.
TEST_F(RaceMenusTest, TheTextEditorsDatabaseItemsOpenTheirWindows) {
    qvtest::writeFile(raceDir() / "notes.txt", "notes\n");
    ASSERT_NE(workspace_->openEditFile((raceDir() / "notes.txt").string(), false, false), nullptr);
    ASSERT_TRUE(waitFor([&] { return frame_->activeChild() && frame_->activeChild()->menuResource == MENU_TEXT_EDITOR; }));
    wait(50);
    EXPECT_EQ(menuTitles(), (std::vector<std::string>{"File", "Edit", "Search", "Database", "Listings", "Results",
                                                      "Online", "Tools", "Window", "Help"}));
    struct Case {
        const char* name;
        int id;
        bool (*open)();  // its window is open
    } const cases[] = {
        {"Enter/Edit Names", CM_EDITOR_ENTER_EDIT_NAMES, [] { return workspaceState().enterOpen; }},
        {"Browse database", CM_EDITOR_BROWSE_DATABASE, [] { return workspaceState().browseOpen; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(workspace_->findEditFile((raceDir() / "notes.txt").string()), nullptr);
        workspace_->findEditFile((raceDir() / "notes.txt").string())->Activate();
        pump();
        EXPECT_TRUE(enabled(c.id)) << "grey with the editor in front";
        command(c.id);
        EXPECT_TRUE(waitFor(c.open)) << "the command opened nothing";
        EXPECT_FALSE(enabled(c.id)) << "not grey while its window is open";
    }
}

// Results on the bar lists the events: choosing one opens its editor at once. Online lists
// the chosen system's items, and follows a new choice of system.
TEST_F(RaceMenusTest, ResultsAndOnlineOpenWhatTheirCommandsOffer) {
    wxMenu* results = barMenu("Results");
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(labels(results), (std::vector<std::string>{" 1  Start", " 2  5K", " 3  10K"}));
    const int fiveK = results->FindItem(" 2  5K");
    ASSERT_NE(fiveK, wxNOT_FOUND);
    command(fiveK);
    pump();
    EXPECT_EQ(captions(), (std::vector<std::string>{"Results for event: 5K"}));

    wxMenu* online = barMenu("Online");
    ASSERT_NE(online, nullptr);
    EXPECT_EQ(labels(online), (std::vector<std::string>{"No online system chosen (Tools / Online system)"}));

    command(CM_ONLINE_SYSTEM_RUN_SIGN_UP);
    // The next tick of the main loop builds the menu again.
    ASSERT_TRUE(waitFor([&] {
        wxMenu* menu = barMenu("Online");
        return menu && menu->FindItem(CM_QUORAVEL_RESULTS_NOTIFICATIONS);
    })) << "Online never listed the RunSignUp items";
}

class RaceMenusWithRealKeysTest : public RaceMenusTest {
protected:
    void press(const std::string& keys) {
        qvtest::focusForKeys(*frame_);
        wait(200);
        qvtest::pressKeys(keys);
    }
    // Waits for a work window to open; without one, closes the menus that the keys left open.
    bool opened() {
        if (waitFor([&] { return !frame_->children().empty(); })) return true;
        qvtest::pressKeys("Escape Escape Escape");
        wait(200);
        return false;
    }
};

TEST_F(RaceMenusWithRealKeysTest, AnEventChosenUnderResultsOpensItsEditor) {
    press("alt+r Down Return");
    ASSERT_TRUE(opened()) << "no editor opened";
    EXPECT_EQ(captions(), (std::vector<std::string>{"Results for event: 5K"}));
    EXPECT_TRUE(headless().boxes().empty()) << headless().boxes().front().text;
}

TEST_F(RaceMenusWithRealKeysTest, ViewEditIgnoredChipsOpensTheRacesIgnoredReadsInTheEditor) {
    const std::string path = raceDir().string() + "/IgnoredRawChipReads.txt";
    press("alt+t m Down Down Return");
    ASSERT_TRUE(opened()) << "no editor opened";
    EXPECT_EQ(captions(), (std::vector<std::string>{path}));
    EXPECT_EQ(workspace_->findEditFile(path), frame_->activeChild());
    EXPECT_TRUE(headless().boxes().empty()) << headless().boxes().front().text;
}

}  // namespace
