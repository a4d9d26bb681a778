#pragma once
// Window tests: starts wx once per test process (under the display that xvfb-run gives) with
// the headless UI host answering message boxes and a form's edit controls taking the keyboard
// focus, as the program's start-up has them. Each test starts with the window UI host taking
// questions again, whatever a closed main window left. The toolkit's assertions are
// logged as the program logs them, never shown in a box; a test during which one fired fails.

#include "core/ui_host.h"
#include "ui/base/image_readers.h"
#include "ui/racedb/screen_controls.h"
#include "ui/toolkit_assertions.h"
#include "ui/base/wx_ui_host.h"

#include <gtest/gtest.h>
#include <wx/wx.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace qvtest {

class WxTest : public ::testing::Test {
protected:
    WxTest() {
        WxUiHost::instance().setRefusing(false);
        // No window test waits without a bound: 150 s into the test, a modal dialog or main
        // loop it still waits in is ended, and the test fails (150 s: slow under load, yet well
        // within CTest's time-out).
        if (!wxTheApp) return;
        deadline_ = std::make_unique<wxTimer>();
        deadline_->Bind(wxEVT_TIMER, [](wxTimerEvent&) {
            ADD_FAILURE() << "the test still waited for a window after 150 s";
            WxUiHost::instance().setRefusing(true);  // workers waiting on the UI thread give up
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<wxDialog*>(w); dialog && dialog->IsModal())
                    dialog->EndModal(wxID_CANCEL);
            if (wxTheApp->IsMainLoopRunning()) wxTheApp->ExitMainLoop();
        });
        deadline_->StartOnce(150'000);
    }
    ~WxTest() override {
        if (deadline_) deadline_->Stop();
        EXPECT_EQ(toolkitAssertionCount(), assertionsBefore_) << "the toolkit asserted: " << lastToolkitAssertion();
    }

    static void SetUpTestSuite() {
        if (wxTheApp) return;
        static int argc = 1;
        static char name[] = "qvtest";
        static char* argv[] = {name, nullptr};
        installToolkitAssertHandler();  // as the program's start-up does
        wxApp::SetInstance(new wxApp());
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display: run window tests under xvfb-run";
        wxTheApp->CallOnInit();
        installImageReaders();  // as the program's start-up does
        // The toolkit's own messages go to the test's output: a message box shown at idle
        // time would wait, unseen by the deadline below, for a key nobody presses.
        delete wxLog::SetActiveTarget(new wxLogStderr());
        ui::installUiHost(&ui::HeadlessUi::instance());
        // Cursor moves over a form reach its edit controls, as with the program's windows.
        static ScreenFieldFocus focus;
        raceWindowsSlot().install(&focus);
    }

    // Lets pending events (sizes, idle, CallAfter) run.
    static void pump(int rounds = 5) {
        for (int i = 0; i < rounds; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxYield();
        }
    }
    // Pumps events until the condition holds; false when the deadline passes first.
    static bool waitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= end) return false;
            pump(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // The toolkit assertions the test has seen so far; a test that makes one on purpose counts it.
    int assertionsBefore_ = toolkitAssertionCount();

private:
    std::unique_ptr<wxTimer> deadline_;
};

}  // namespace qvtest
