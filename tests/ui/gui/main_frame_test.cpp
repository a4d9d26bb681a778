#include "core/ui_host.h"
#include "support/wx_test_env.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/base/wx_ui_host.h"

#include <thread>

namespace {

class MainFrameTest : public qvtest::WxTest {};

TEST_F(MainFrameTest, HasSevenPanesAndTwoDockedToolBars) {
    auto* frame = new MainFrame();
    frame->Show();
    pump();
    ASSERT_NE(frame->GetStatusBar(), nullptr);
    EXPECT_EQ(frame->GetStatusBar()->GetFieldsCount(), 7);
    EXPECT_EQ(frame->GetTitle(), "Quoravel");

    wxAuiPaneInfo& main = frame->dockManager().GetPane("Toolbar");
    wxAuiPaneInfo& master = frame->dockManager().GetPane("Master Toolbar");
    ASSERT_TRUE(main.IsOk());
    ASSERT_TRUE(master.IsOk());
    EXPECT_EQ(main.caption, "Toolbar");
    EXPECT_TRUE(main.IsToolbar());
    EXPECT_EQ(main.dock_direction, wxAUI_DOCK_TOP);
    EXPECT_EQ(master.dock_direction, wxAUI_DOCK_TOP);
    EXPECT_EQ(frame->mainToolbar()->GetToolCount(), 28u + 12u);  // 28 buttons, 12 separators
    EXPECT_EQ(frame->masterToolbar()->GetToolCount(), 7u);
    EXPECT_NE(frame->mainToolbar()->FindTool(CM_OPEN_RACE), nullptr);
    EXPECT_NE(frame->masterToolbar()->FindTool(CM_CLOSE_RACE_BUTTON), nullptr);
    // The buttons follow the commands' enablers: Open Race always, Close Race with a race open.
    EXPECT_TRUE(frame->mainToolbar()->GetToolEnabled(CM_OPEN_RACE));
    EXPECT_FALSE(frame->mainToolbar()->GetToolEnabled(CM_CLOSE_RACE));
    EXPECT_FALSE(frame->masterToolbar()->GetToolEnabled(CM_CLOSE_RACE_BUTTON));

    // A worker's status text reaches the pane through the UI thread.
    ui::installUiHost(&WxUiHost::instance());
    std::thread([] { WxUiHost::instance().setPaneText(ui::StatusPane::Clients, "Clients: 2"); }).join();
    pump();
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(2), "Clients: 2");
    ui::installUiHost(&ui::HeadlessUi::instance());

    frame->Destroy();
    pump();
}

}  // namespace
