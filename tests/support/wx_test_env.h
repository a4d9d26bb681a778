#pragma once
// Window tests: starts wx once per test process (under the display that xvfb-run gives) with
// the headless UI host answering message boxes. Each test starts with the window UI host
// taking questions again, whatever a closed main window left.

#include "core/ui_host.h"
#include "ui/wx_ui_host.h"

#include <gtest/gtest.h>
#include <wx/wx.h>

namespace qvtest {

class WxTest : public ::testing::Test {
protected:
    WxTest() { WxUiHost::instance().setRefusing(false); }

    static void SetUpTestSuite() {
        if (wxTheApp) return;
        static int argc = 1;
        static char name[] = "qvtest";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp());
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display: run window tests under xvfb-run";
        wxTheApp->CallOnInit();
        ui::installUiHost(&ui::HeadlessUi::instance());
    }

    // Lets pending events (sizes, idle, CallAfter) run.
    static void pump(int rounds = 5) {
        for (int i = 0; i < rounds; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxYield();
        }
    }
};

}  // namespace qvtest
