#include "core/settings.h"
#include "core/ui_host.h"
#include "support/wx_test_env.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/base/wx_ui_host.h"
#include "ui/base/workspace_host.h"
#include "ui/base/menus.h"
#include "ui/workspace.h"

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

// A program's host of its own: two menus, one command it enters itself (which QVServer's own
// Workspace also has), one it refuses, and its own status screen texts.
class OwnHost : public WorkspaceHost {
public:
    int ownSeen = 0;
    std::vector<HostMenu> frameMenus() override {
        auto* file = new wxMenu;
        file->Append(CM_READS_WITHOUT_EVENT, "Reads without an event ...");
        file->Append(CM_CHIP_CHIP_ID, "Chip ID");
        file->Append(CM_JCHIP_FILE_LOADING, "J-Chip file loading");
        auto* help = new wxMenu;
        help->Append(CM_HELP_ABOUT, "&About...");
        return {{file, "&Station", GROUP_FILE}, {help, "&Help", GROUP_HELP}};
    }
    bool mayRun(int command) const override { return command != CM_CHIP_CHIP_ID; }
    void addCommands(CommandTable& table, WorkspaceAccess&) override {
        table.add(CM_READS_WITHOUT_EVENT, [this](CommandSite&) { ++ownSeen; });
    }
    bool raceOpen() const override { return false; }
    std::string programTitle() const override { return "Station"; }
    std::string noRaceText() const override { return "Waiting for the station's race"; }
};

bool enabledOnFrame(MainFrame& frame, int id) {
    wxUpdateUIEvent update(id);
    update.SetEventObject(&frame);
    frame.ProcessWindowEvent(update);
    return update.GetSetEnabled() ? update.GetEnabled() : true;
}

void sendCommand(MainFrame& frame, int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(&frame);
    frame.ProcessWindowEvent(command);
}

// The main window is the program's: its bar is the host's menus, the Workspace's table holds the
// commands the host entered and none of QVServer's, a command the host refuses is greyed and goes
// nowhere, and the status screen says what the host says while no race is open. Without a host
// it is QVServer's.
TEST_F(MainFrameTest, TakesItsMenusCommandsRightsAndStatusTextFromTheProgramsHost) {
    OwnHost host;
    installWorkspaceHost(&host);
    auto* frame = new MainFrame();
    frame->Show();
    pump();
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabelText(0), "Station");
    EXPECT_EQ(bar->GetMenuLabelText(1), "Help");

    const bool keptBib = Settings.useAmbBib;
    // Taken by the host: QVServer's own "Reads without an event" is not entered beside it.
    EXPECT_TRUE(enabledOnFrame(*frame, CM_READS_WITHOUT_EVENT));
    sendCommand(*frame, CM_READS_WITHOUT_EVENT);
    EXPECT_EQ(host.ownSeen, 1);
    // Refused: greyed, and the Workspace's "Chip ID" (which would clear the option) never runs.
    Settings.useAmbBib = true;
    EXPECT_FALSE(enabledOnFrame(*frame, CM_CHIP_CHIP_ID));
    sendCommand(*frame, CM_CHIP_CHIP_ID);
    EXPECT_TRUE(Settings.useAmbBib);
    Settings.useAmbBib = keptBib;
    // QVServer's "J-Chip file loading" is not this program's: greyed, and it changes nothing.
    const bool keptJChip = Settings.jChipFileLoading;
    EXPECT_FALSE(enabledOnFrame(*frame, CM_JCHIP_FILE_LOADING));
    sendCommand(*frame, CM_JCHIP_FILE_LOADING);
    EXPECT_EQ(Settings.jChipFileLoading, keptJChip);

    frame->workspace()->Refresh();
    EXPECT_TRUE(waitUntil([&] { return frame->workspace()->shownNoRaceText() == host.noRaceText(); }));
    frame->Destroy();
    pump();

    // Without a host of its own the program's frame is QVServer's.
    installWorkspaceHost(nullptr);
    frame = new MainFrame();
    frame->Show();
    pump();
    EXPECT_EQ(frame->GetMenuBar()->GetMenuLabelText(0), "File");
    EXPECT_TRUE(enabledOnFrame(*frame, CM_CHIP_CHIP_ID));
    frame->workspace()->Refresh();
    EXPECT_TRUE(waitUntil(
        [&] { return frame->workspace()->shownNoRaceText() == "Open a *.frm file or previous race from File menu."; }));
    frame->Destroy();
    pump();
}

}  // namespace
