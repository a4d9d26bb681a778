// The RTRT sync download in the wired program: its switch turns on from the Online menu, and
// the sync command downloads the race's changed registrations from the stand-in HTTPS
// service on the loop's sync worker, without a wait dialog and without a question.

#include "apps/gui/sync_command_helpers.h"
#include "core/sync_switches.h"
#include "online/clients/service_keys.h"
#include "ui/base/command_ids.h"
#include "support/stand_in_helpers.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class RtrtSyncCommandTest : public qvtest::SyncCommandTest {
protected:
    void writeServiceFiles() override {
        qvtest::writeFile(raceDir() / "RTRTEvent.txt", R"({"name":"Lake Run","desc":"","date":"2026-10-31"})");
        qvtest::writeFile(raceDir() / "RTRT.ini", R"({"lasta":"1"})");
        qvtest::writeFile(raceDir() / "RTRT_fields_mapping.ini", "pid=registration_id\r\nfname=first_name\r\n");
        qvtest::ServiceKeyLines() << "RTRT application id=app1\nRTRT application token=pk-secret\n";
    }
    void TearDown() override {
        qvtest::clearServiceKeys();
        SyncCommandTest::TearDown();
    }
};

TEST_F(RtrtSyncCommandTest, TheSwitchTurnsOnAndTheCommandDownloadsOnTheSyncWorker) {
    Json::Value login;
    login["success"]["type"] = "ok";
    login["info"]["user"]["fname"] = "A";
    login["info"]["user"]["lname"] = "B";
    login["appid"] = "ua";
    login["token"] = "t1";
    Json::Value pages = qvtest::standInAnswer("GET", "/events/Lake%20Run/profiles", Json::Value());
    pages["service_pages"]["shape"] = "rtrt";
    pages["service_pages"]["count"] = 3;
    pages["service_pages"]["first_id"] = 700;
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({qvtest::standInAnswer("POST", "/login", login), pages}));
    ASSERT_TRUE(standIn.started());
    keepSetting("RTRT base URL", standIn.baseUrl("/"));
    keepSetting("Online CA file", standIn.caFile());
    keepSetting("RTRT login", "timer@example.org");
    keepSetting("RTRT password", "pw");

    command(CM_RTRT_SYNC_TOGGLE);
    ASSERT_TRUE(syncSwitch(SyncService::Rtrt)) << "the switch was refused";
    EXPECT_TRUE(std::filesystem::exists(raceDir() / "RTRTSyncWithServer.txt"));
    ASSERT_TRUE(enabled(CM_RTRT_SYNC_DOWNLOAD));

    bool dialogSeen = false;
    // Participants 2 and 3 changed after the kept marker.
    runSyncCommand(CM_RTRT_SYNC_DOWNLOAD, 4, dialogSeen);
    if (HasFatalFailure()) return;
    const std::string data = (raceDir() / "sample.DTA").string();
    const auto stored = qvtest::readDownloadedRecords(data);
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[2].registrationId, "702");
    EXPECT_EQ(stored[3].registrationId, "703");
    EXPECT_EQ(stored[3].firstName, "First3");
    EXPECT_FALSE(dialogSeen);
    for (const auto& box : headless().boxes()) EXPECT_NE(box.text.find("logged into RTRT"), std::string::npos) << box.text;
    EXPECT_TRUE(headless().questions().empty());
    EXPECT_NE(qvtest::readFile(raceDir() / "RTRT.ini").find("\"3\""), std::string::npos);
}

}  // namespace
