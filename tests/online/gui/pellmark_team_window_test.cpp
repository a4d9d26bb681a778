// Pellmark > Download Teams > Download Teams from the main window: refused without a sign-in,
// then, signed in at the stand-in, the chosen event's teams downloaded on the worker behind
// the wait dialog and appended to the open race's data file.

#include "support/gui/main_window_helpers.h"

#include "../pellmark_team_helpers.h"
#include "core/race_state.h"
#include "core/registry.h"
#include "online/race_online_clients.h"
#include "online/clients/service_keys.h"
#include "online_window_helpers.h"
#include "ui/base/command_ids.h"
#include "ui/workspace.h"
#include "download_window_helpers.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class PellmarkTeamWindowTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        closeRaceOnlineClients();
        qvtest::writeFile(raceDir() / "sample.frm", qvtest::teamFormText());
        qvtest::writeFile(raceDir() / "sample.DTA", std::string(qvtest::kTeamRecordLength - 2, ' ') + "\r\n");
        qvtest::writeFile(raceDir() / "PellmarkRace.txt", R"({"eventId":41,"name":"Lake Relay"})");
        qvtest::writeFile(raceDir() / "Pellmark_fields_mapping_teams.ini", qvtest::teamMappingText());
        qvtest::ServiceKeyLines() << "Pellmark client id=pid\nPellmark client secret=psec\n";
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
        workspace_->SetupWindow();
        pump();
    }
    void TearDown() override {
        closeRaceOnlineClients();
        qvtest::clearServiceKeys();
        if (openRegKey()) {
            for (const char* name : {"Pellmark base URL", "Online CA file"}) deleteRegValue(name);
            closeRegKey();
        }
        MainWindowTest::TearDown();
    }
};

TEST_F(PellmarkTeamWindowTest, DownloadTeamsWritesOneRecordPerTeam) {
    Json::Value teams;
    teams["teams"] = 4;
    teams["members"] = 3;
    qvtest::ServiceStandIn standIn(qvtest::teamAnswers(teams));
    ASSERT_TRUE(standIn.started());
    qvtest::writeSetting("Pellmark base URL", standIn.baseUrl("/api/"));
    qvtest::writeSetting("Online CA file", standIn.caFile());
    command(CM_ONLINE_SYSTEM_PELLMARK);
    pump();
    ASSERT_TRUE(enabled(CM_PELLMARK_DOWNLOAD_TEAMS));

    command(CM_PELLMARK_DOWNLOAD_TEAMS);
    ASSERT_EQ(headless().boxes().size(), 1u);
    EXPECT_EQ(headless().boxes()[0].text, "You must be signed in to download teams.");
    EXPECT_EQ(standIn.requests().size(), 0u);

    ASSERT_EQ(raceOnlineClient(OnlineService::Pellmark)->signIn("timer", "pw", true), OnlineStatus::Ok);
    headless().reset();
    qvtest::WaitLinesSeen lines;
    command(CM_PELLMARK_DOWNLOAD_TEAMS);
    ASSERT_TRUE(waitFor([&] { return qvtest::readTeamRecords((raceDir() / "sample.DTA").string()).size() == 4; },
                        30000));
    EXPECT_TRUE(headless().boxes().empty()) << headless().boxes().front().text;
    EXPECT_EQ(lines.top, "Lake Relay");
    EXPECT_EQ(lines.middle, "Downloading Participants");
    const auto records = qvtest::readTeamRecords((raceDir() / "sample.DTA").string());
    EXPECT_EQ(records[3].name, "Team 4");
    EXPECT_EQ(records[3].member1, "Runner 4-1");
    EXPECT_EQ(records[3].member3, "Runner 4-3");
    EXPECT_EQ(records[3].swag3, "3");
    EXPECT_EQ(records[3].dob, "1984-11-05");
}

}  // namespace
