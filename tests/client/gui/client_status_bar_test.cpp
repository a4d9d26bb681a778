// The workstation's status bar: the read count with the reads that wait for the server is read
// whole while any wait (its pane grows to it), and the pane is as narrow as before once none do.

#include "apps/qvclient/client_wiring.h"
#include "support/wx_test_env.h"
#include "ui/base/wx_ui_host.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"

#include <gtest/gtest.h>

namespace {

class ClientStatusBar : public qvtest::WxTest {
protected:
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
    }
    MainFrame* frame = nullptr;
};

TEST_F(ClientStatusBar, TheReadsThatWaitForTheServerAreReadWhole) {
    frame = makeWorkstationWindow(ConnectStart{"127.0.0.1", 1, "", 10});
    frame->Show();
    pump();
    wxStatusBar* bar = frame->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    const int activity = static_cast<int>(ui::StatusPane::Activity);
    const auto paneWidth = [&] {
        wxRect pane;
        return bar->GetFieldRect(activity, pane) ? pane.width : 0;
    };
    const int narrow = paneWidth();
    struct Case {
        const char* shown;  // as the workstation's clock shows the read count
        bool wider;
    };
    const Case cases[] = {
        {"5K:4/4, 61 reads wait for the server", true},
        {"10K:1200/1204, 1 read waits for the server", true},
        {"5K:4/4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        WxUiHost::instance().setPaneText(ui::StatusPane::Activity, c.shown);
        pump();
        EXPECT_EQ(bar->GetStatusText(activity), c.shown);
        EXPECT_GE(paneWidth(), bar->GetTextExtent(c.shown).x) << "the pane cuts its text";
        if (c.wider) EXPECT_GT(paneWidth(), narrow);
        else EXPECT_EQ(paneWidth(), narrow) << "the pane stays wide without its long text";
    }
}

}  // namespace
