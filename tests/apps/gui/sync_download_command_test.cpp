// The RunSignUp sync download in the wired program: its switch turns on from the Online menu,
// and the sync command downloads the race's new registrations from the stand-in HTTPS service
// on the loop's sync worker, without a wait dialog and without a box.

#include "apps/gui/sync_command_helpers.h"
#include "core/sync_switches.h"
#include "ui/base/command_ids.h"
#include "support/stand_in_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class SyncDownloadCommandTest : public qvtest::SyncCommandTest {
protected:
    void writeServiceFiles() override {
        qvtest::writeFile(raceDir() / "RunSignUpRace.txt",
                          R"({"race":{"race_id":7,"name":"Lake Run","events":[{"event_id":11,"name":"5K"}]}})");
        qvtest::writeFile(raceDir() / "RunSignUp.ini",
                          R"({"reg_start":0,"reg_unix_time":0,"events":[{"event_name":"5K","reg_start":0,)"
                          R"("reg_unix_time":0,"selected":true}]})");
        qvtest::writeFile(raceDir() / "RunSignUp_fields_mapping.ini",
                          "bib_num=Bib\r\nlast_modified=\r\ngender=\r\nevent_id=\r\n");
    }
};

TEST_F(SyncDownloadCommandTest, TheSwitchTurnsOnAndTheCommandDownloadsOnTheSyncWorker) {
    Json::Value login;
    login["tmp_key"] = "cmd-key";
    login["tmp_secret"] = "cmd-sec";
    login["user"]["user"]["first_name"] = "S";
    Json::Value pages = qvtest::standInAnswer("GET", "/rest/race/7/participants/", Json::Value());
    pages["participant_pages"]["count"] = 2;
    pages["participant_pages"]["first_id"] = 700;
    pages["participant_pages"]["event_id"] = 11;
    qvtest::ServiceStandIn standIn(
        qvtest::downloadAnswers({qvtest::standInAnswer("POST", "/rest/login/", login), pages}));
    ASSERT_TRUE(standIn.started());
    keepSetting("RunSignUp base URL", standIn.baseUrl());
    keepSetting("Online CA file", standIn.caFile());
    keepSetting("RunSignUp login", "timer");
    keepSetting("RunSignUp password", "pw");

    command(CM_RUN_SIGN_UP_SYNC_TOGGLE);
    ASSERT_TRUE(syncSwitch(SyncService::RunSignUp)) << "the switch was refused";
    EXPECT_TRUE(std::filesystem::exists(raceDir() / "RunSignupSyncWithServer.txt"));

    const size_t boxes = headless().boxes().size();
    bool dialogSeen = false;
    runSyncCommand(CM_RUN_SIGN_UP_SYNC_DOWNLOAD, 4, dialogSeen);
    if (HasFatalFailure()) return;
    const std::string data = (raceDir() / "sample.DTA").string();
    const auto stored = qvtest::readDownloadedRecords(data);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[2].registrationId, "701");
    EXPECT_EQ(stored[3].registrationId, "702");
    EXPECT_EQ(stored[3].bib, "2");
    EXPECT_FALSE(dialogSeen);
    EXPECT_EQ(headless().boxes().size(), boxes);
}

}  // namespace
