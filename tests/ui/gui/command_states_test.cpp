// One enabler per command: for every command of the Workspace's table, its menu-bar item, its
// pop-up item (Initialize, Miscellaneous) and its tool-bar button show the same state as the
// command's enabler, with no race, with a race and with a work window active. The pop-ups are
// shown for real and closed with Esc, which starts no command.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "core/race_state.h"
#include "ui/base/child.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/workspace.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;

class CommandStatesWithRealKeysTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The items of each pop-up as it opens.
        frame_->Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& e) {
            e.Skip();
            if (!showingPopup_ || !e.GetMenu()) return;
            record(*e.GetMenu());
            popupOpenedAt_ = Clock::now();
        });
        workspace_->Bind(wxEVT_MENU, [this](wxCommandEvent& e) {
            ++commands_;
            e.Skip();
        });
        // Ends an open pop-up with Esc; one that Esc leaves open is ended by a click beside it.
        escaper_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (popupOpenedAt_ == Clock::time_point()) return;
            const auto open = Clock::now() - popupOpenedAt_;
            if (open > std::chrono::milliseconds(200) && escapes_ == popups_) {
                ++escapes_;
                qvtest::pressKeys("Escape");
            } else if (open > std::chrono::seconds(3)) {
                ADD_FAILURE() << "Esc left the pop-up open";
                popupOpenedAt_ = Clock::time_point();
                [[maybe_unused]] int rc = std::system("xdotool mousemove 1000 650 click 1");
            }
        });
        escaper_.Start(50);
    }
    void TearDown() override {
        escaper_.Stop();
        MainWindowTest::TearDown();
    }

    void record(const wxMenu& menu) {
        for (const wxMenuItem* item : menu.GetMenuItems()) {
            if (item->IsSubMenu()) record(*item->GetSubMenu());
            else if (!item->IsSeparator()) popupItems_[item->GetId()] = item->IsEnabled();
        }
    }

    // Shows both pop-ups as their buttons do and records their items.
    void showPopups() {
        popupItems_.clear();
        showingPopup_ = true;
        for (void (Workspace::*show)() : {&Workspace::showInitializeMenu, &Workspace::showMiscellaneousMenu}) {
            popupOpenedAt_ = Clock::time_point();
            const int before = escapes_;
            (workspace_->*show)();
            ++popups_;
            EXPECT_EQ(escapes_, before + 1) << "the pop-up did not open";
            escapes_ = popups_;
            popupOpenedAt_ = Clock::time_point();
        }
        showingPopup_ = false;
        pump();
    }

    // Every command of the Workspace's table: each place that shows it agrees with its enabler.
    void checkAgreement(const char* state) {
        SCOPED_TRACE(state);
        wxMenuBar* bar = frame_->GetMenuBar();
        bar->UpdateMenus();
        wait(100);  // the tool bars follow on idle
        showPopups();
        EXPECT_EQ(commands_, 0) << "closing a pop-up with Esc started a command";
        int places = 0;
        for (int id = 1; id < 0x7FFF; ++id) {
            if (!workspace_->handlesCommand(id)) continue;
            const bool on = enabled(id);
            if (const wxMenuItem* item = bar->FindItem(id)) {
                ++places;
                EXPECT_EQ(item->IsEnabled(), on) << "menu item " << item->GetItemLabelText() << " (" << id << ")";
            }
            if (auto it = popupItems_.find(id); it != popupItems_.end()) {
                ++places;
                EXPECT_EQ(it->second, on) << "pop-up item " << id;
            }
            for (wxAuiToolBar* tools : {frame_->mainToolbar(), frame_->masterToolbar()})
                if (tools->FindTool(id)) {
                    ++places;
                    EXPECT_EQ(tools->GetToolEnabled(id), on)
                        << "button " << tools->FindTool(id)->GetLabel() << " (" << id << ")";
                }
        }
        EXPECT_GT(places, 50);
    }

    wxTimer escaper_;
    bool showingPopup_ = false;
    Clock::time_point popupOpenedAt_;
    int popups_ = 0, escapes_ = 0, commands_ = 0;
    std::map<int, bool> popupItems_;
};

TEST_F(CommandStatesWithRealKeysTest, MenusPopUpsAndToolBarsAgreeWithTheEnablerOfEveryCommand) {
    qvtest::focusForKeys(*frame_);
    ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*frame_); })) << "the main window has no key focus";
    checkAgreement("no race");

    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    checkAgreement("a race");

    auto* child = new Child(frame_, "Editor");
    child->setWorkWindow(nullptr, nullptr);
    child->Show();
    child->Activate();
    ASSERT_TRUE(waitUntil([&] { return frame_->activeChild() == child; })) << "the work window is not active";
    checkAgreement("a work window active");
    EXPECT_TRUE(raceState().raceOpen);
}

}  // namespace
