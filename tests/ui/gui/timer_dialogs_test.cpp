// The small dialogs of Initialize as a timer uses them with real keys: the internal timer set
// to a typed time of day and stopped, the push button started on a serial port with the
// internal timer, and the language of the listings' words chosen under Preferences.

#include "support/gui/dialog_script_helpers.h"
#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "core/race_state.h"
#include "timing/device_table.h"
#include "core/internal_clock.h"
#include "core/main_loop.h"
#include "core/settings.h"
#include "timing/device_rows.h"
#include "support/serial_peer_helpers.h"
#include "ui/workspace.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using qvtest::DialogScript;
using qvtest::ModalAnswers;
using ui::StatusPane;

// The button of the dialog with the label, focused, then the keys.
ModalAnswers::Answer pressButton(const char* label, const std::string& keys) {
    return [label, keys](wxDialog& d) {
        wxWindow* button = nullptr;
        for (wxWindow* w : d.GetChildren())
            if (dynamic_cast<wxButton*>(w) && w->GetLabel() == label) button = w;
        ASSERT_NE(button, nullptr) << label;
        button->SetFocus();
        qvtest::pressKeys(keys);
    };
}

class TimerDialogsWithRealKeysTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
        internalTimer = 0;
        saved_ = Settings;
    }
    void TearDown() override {
        stopDeviceRows();
        internalTimer = 0;
        Settings = saved_;
        MainWindowTest::TearDown();
    }
    // Runs the command with the answers; false when they were not all given in time.
    bool run(int command, std::vector<ModalAnswers::Answer> answers) {
        const size_t count = answers.size();
        ModalAnswers script(std::move(answers));
        this->command(command);
        EXPECT_EQ(script.answered(), static_cast<int>(count));
        return !script.timedOut() && script.answered() == static_cast<int>(count);
    }
    // The race clock pane once the main loop shows a running timer (it writes the pane when
    // the timer's second changes), or at once while none runs.
    std::string raceClock() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        do {
            mainLoop().tick(localTickTime());
            if (internalTimer.load() == 0 || !headless().paneText(StatusPane::Timer).empty()) break;
            wait(50);
        } while (std::chrono::steady_clock::now() < end);
        return headless().paneText(StatusPane::Timer);
    }

    ProgramSettings saved_;
};

TEST_F(TimerDialogsWithRealKeysTest, TheInternalTimerStartsAtTheTypedTimeAndStops) {
    struct Case {
        const char* name;
        ModalAnswers::Answer answer;
        bool running;
        const char* clock;  // the start of the race clock pane's text while it runs
    };
    const Case cases[] = {
        {"typed time, Enter", ModalAnswers::typeInto("Hour", "1 0 Tab 3 0 Tab 0 5 Return"), true, "10:30:0"},
        {"Esc changes nothing", ModalAnswers::typeInto("Hour", "2 Escape"), true, "10:30:"},
        {"Stop", pressButton("Stop", "space"), false, nullptr},
        {"a second start", ModalAnswers::typeInto("Hour", "7 Return"), true, "7:00:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(run(CM_START_INTERNAL_TIMER, {c.answer}));
        EXPECT_EQ(internalTimer.load() != 0, c.running);
        // A stopped timer shows no time.
        const std::string clock = raceClock();
        EXPECT_TRUE(c.running ? clock.starts_with(c.clock) : clock.empty()) << clock;
    }
}

TEST_F(TimerDialogsWithRealKeysTest, ThePushButtonStartsItsRowWithTheInternalTimer) {
    qvtest::SerialPeer pushButton;
    pushButton.useAsPort(6);
    ASSERT_TRUE(run(CM_INIT_PUSH_BUTTON, {ModalAnswers::typeInto("COM Port", "6 Tab 1 2 Tab Tab Return")}));
    EXPECT_TRUE(headless().boxes().empty()) << headless().boxes().front().text;
    ASSERT_EQ(deviceRows().size(), 1);
    EXPECT_EQ(deviceRows().at(0)->device, kPushButtonDevice);
    EXPECT_EQ(Settings.pushButtonPort, 6);
    EXPECT_TRUE(raceClock().starts_with("12:00:0")) << headless().paneText(StatusPane::Timer);

    // Stop stops the timer only; the push button's row goes on.
    ASSERT_TRUE(run(CM_INIT_PUSH_BUTTON, {pressButton("Stop", "space")}));
    EXPECT_EQ(internalTimer.load(), 0);
    EXPECT_EQ(raceClock(), "");
    EXPECT_EQ(deviceRows().size(), 1);
}

TEST_F(TimerDialogsWithRealKeysTest, LanguageChosenUnderPreferencesIsKeptByItsOk) {
    struct Case {
        const char* name;
        int before;
        const char* keys;  // in the Language dialog, from its first choice
        int after;
    };
    const Case cases[] = {
        {"the second choice, OK", 0, "Down Tab space", 1},
        {"moved, then Esc", 1, "Down Down Escape", 1},
        {"the last choice, OK", 2, "Down Down Tab space", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings.language = c.before;
        DialogScript script({
            {"Preferences", pressButton("Language", "space")},
            {"Language",
             [keys = std::string(c.keys)](wxDialog& d) {
                 // The keys start on the language in force.
                 for (wxWindow* w : d.GetChildren())
                     if (auto* choice = dynamic_cast<wxRadioButton*>(w); choice && choice->GetValue())
                         choice->SetFocus();
                 qvtest::pressKeys(keys);
             }},
            // Preferences' Cancel keeps what Language stored.
            {"Preferences", [](wxDialog&) { qvtest::pressKeys("Escape"); }},
        });
        command(CM_PREFERENCES);
        EXPECT_EQ(script.done(), 3);
        EXPECT_FALSE(script.timedOut());
        EXPECT_EQ(Settings.language, c.after);
    }
}

}  // namespace
