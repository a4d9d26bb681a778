// Menus closed with Esc: the key closes the menu and nothing else, whether the menu has items
// to choose or all of them are grey, or is a menu dropped from another; no command starts and
// no question is asked.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "core/race_state.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/workspace.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct MenuCase {
    const char* name;
    const char* keysToOpen;  // from the menu bar's first menu, with a race open
    const char* escapes;     // one per menu open
};

const MenuCase kMenuCases[] = {
    {"File, items to choose", "F10", "Escape"},
    {"Tools, Initialize", "F10 Right Down Down Down Right", "Escape Escape"},
    {"Results, events to choose", "F10 Right Right Right", "Escape"},
    {"Online, all grey", "F10 Right Right Right Right", "Escape"},
};

class MenusWithRealKeysTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        frame_->Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& e) {
            ++opened_;
            e.Skip();
        });
        frame_->Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& e) {
            ++closed_;
            e.Skip();
        });
        // Every command that no work window takes ends at the Workspace.
        workspace_->Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
            ++commands_;
            e.Skip();
        });
    }
    // Presses the keys in the main window and waits until what they do has happened.
    void press(const std::string& keys, const char* what, const std::function<bool()>& done) {
        EXPECT_TRUE(pressAndWait(keys, done)) << "after " << keys << ", still waiting for " << what;
    }

    int opened_ = 0, closed_ = 0, commands_ = 0;
};

TEST_F(MenusWithRealKeysTest, EscapeClosesTheMenuAndStartsNoCommand) {
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    qvtest::focusForKeys(*frame_);
    ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*frame_); })) << "the main window has no key focus";
    for (const MenuCase& c : kMenuCases) {
        SCOPED_TRACE(c.name);
        opened_ = closed_ = commands_ = 0;
        press(c.keysToOpen, "the menu to open", [&] { return opened_ > 0; });
        ASSERT_GT(opened_, 0) << "the menu did not open";
        press(c.escapes, "the menus to close", [&] { return closed_ == opened_; });
        EXPECT_EQ(closed_, opened_) << "a menu is still open";
        EXPECT_EQ(commands_, 0);
        EXPECT_TRUE(headless().boxes().empty()) << headless().boxes().front().text;
        ASSERT_TRUE(raceState().raceOpen);
    }
    // With no menu open, Esc is the main window's key again: it closes the race after asking.
    press("Escape", "the question", [&] { return !headless().boxes().empty(); });
    ASSERT_EQ(headless().boxes().size(), 1u);
    EXPECT_EQ(headless().boxes()[0].text, "Okay to close this race?");
}

}  // namespace
