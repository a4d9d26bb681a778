// The wired program's online clients belong to the open race: closing the race drops them and
// the RunSignUp session of Change event, while a worker's client lives on; a RunSignUp sync
// switch kept on at race open asks for the login through the credential dialog.

#include "apps/qvserver/server_wiring.h"
#include "core/settings.h"
#include "core/sync_switches.h"
#include "core/race_state.h"
#include "online/race_online_clients.h"
#include "online/clients/runsignup_change_event.h"
#include "support/gui/main_window_helpers.h"
#include "ui/online/active_dialog.h"
#include "ui/workspace.h"
#include "ui/base/wx_ui_host.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class OnlineRaceSession : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        wireServerProgram();
        MainWindowTest::SetUp();
        saved_ = Settings;
    }
    void TearDown() override {
        setSyncDownloadAvailable(SyncService::RunSignUp, false);
        clearSyncSwitches();
        closeRaceOnlineClients();
        MainWindowTest::TearDown();
        Settings = saved_;
    }
    ProgramSettings saved_;
};

TEST_F(OnlineRaceSession, ClosingTheRaceDropsItsClientsAndSession) {
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    const std::shared_ptr<OnlineClients> before = raceOnlineClients();
    const std::shared_ptr<ServiceClient> held = raceOnlineClient(OnlineService::RunSignUp);
    sharedRunSignUpSession() = RunSignUpSession{"https://127.0.0.1/rest/", "key", "secret"};
    ASSERT_TRUE(workspace_->CmRaceClose(false));
    EXPECT_FALSE(raceState().raceOpen);
    EXPECT_FALSE(sharedRunSignUpSession().has_value()) << "Change event would still use the closed race's login";
    EXPECT_NE(raceOnlineClients(), before);
    EXPECT_NE(raceOnlineClient(OnlineService::RunSignUp), held);
    EXPECT_EQ(held->service(), OnlineService::RunSignUp) << "a worker's client is still whole";
}

TEST_F(OnlineRaceSession, ASyncSwitchKeptOnAtRaceOpenAsksForTheLogin) {
    setSyncDownloadAvailable(SyncService::RunSignUp, true);
    std::ofstream(raceDir() / "RunSignupSyncWithServer.txt");
    headless().scriptAnswer(ui::BoxAnswer::Yes);
    std::string caption;
    whenModal<ActiveDialog>([&](ActiveDialog& d) {
        caption = WxUiHost::fromWx(d.GetTitle());
        d.EndModal(wxID_CANCEL);
    });
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    EXPECT_EQ(caption, "RunSignUp Registration");
    EXPECT_TRUE(syncSwitch(SyncService::RunSignUp));
    EXPECT_EQ(raceState().registrationPlatform, 9);
}

}  // namespace
