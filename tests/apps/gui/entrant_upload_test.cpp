// The data-entry window's new entrant reaches the online service while the RunSignUp sync
// switch is on: typed with real keys, saved with F12, sent by the wired program to the
// stand-in HTTPS service as a one-row CSV document (read there by Python's csv module), and
// the registration id the service gives lands in the new record.

#include "apps/qvserver/server_wiring.h"
#include "core/json_text.h"
#include "core/sync_switches.h"
#include "online/entrant_sync_upload.h"
#include "online/race_online_clients.h"
#include "racedb/database_state.h"
#include "racedb/record_engine.h"
#include "racedb/record_store.h"
#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "ui/command_ids.h"
#include "ui/racedb/enter_window.h"
#include "ui/racedb/screen_controls.h"
#include "ui/workspace.h"
#include "online/stand_in_helpers.h"
#include "online/upload_race_helpers.h"

#include <gtest/gtest.h>

namespace {

class EntrantUploadWithRealKeysTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        wireServerProgram();
        MainWindowTest::SetUp();
    }
    void TearDown() override {
        syncSwitch(SyncService::RunSignUp) = false;
        stopEntrantUploads();
        MainWindowTest::TearDown();
    }
};

TEST_F(EntrantUploadWithRealKeysTest, ANewEntrantSavedWithF12IsUploadedAndGetsItsRegistrationId) {
    const qvtest::RaceOptions race = qvtest::uploadRaceOptions(qvtest::uploadFixtureEntrants());
    qvtest::writeFile(raceDir() / "UPL.frm", race.form);
    qvtest::writeFile(raceDir() / "UPL.DTA", race.data);
    workspace_->OpenRace((raceDir() / "UPL.frm").string());
    ASSERT_TRUE(raceState().raceOpen);
    qvtest::writeFile(raceDir() / "RunSignUp_fields_mapping.ini",
                      "first_name=Name\nemail=Email\nbib_num=Bib\nregistration_id=RegId\nevent_name=Event\n");
    qvtest::writeFile(raceDir() / "RunSignUpRace.txt",
                      R"({"race":{"race_id":"4321","name":"Spring Run","events":[{"event_id":"111","name":"5K"}]}})");

    Json::Value script(Json::arrayValue);
    Json::Value login;
    ASSERT_TRUE(parseJsonString(R"({"tmp_key":"k1","tmp_secret":"s1","user":{"user":{"first_name":"A"}}})", login));
    script.append(qvtest::standInAnswer("POST", "/rest/login/", login));
    Json::Value accept = qvtest::standInAnswer("POST", "/rest/race/4321/participants/", Json::Value());
    accept["accept_participants"]["first_id"] = 64000;
    script.append(accept);
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    ServiceSettings settings;
    settings.baseUrl = standIn.baseUrl("/rest/");
    settings.caFile = standIn.caFile();
    settings.timeoutSeconds = 10;
    auto client = std::make_shared<ServiceClient>(OnlineService::RunSignUp, settings);
    ASSERT_EQ(client->signIn("timer", "pw", true), OnlineStatus::Ok);
    raceOnlineClients()->install(client);
    syncSwitch(SyncService::RunSignUp) = true;

    command(CM_ENTER_EDIT_NAMES);
    pump();
    EnterWindow* w = EnterWindow::current();
    ASSERT_NE(w, nullptr);
    FieldDef* bib = dbState().mainDatabase->findField("Bib")->next;
    qvtest::focusForKeys(*w);
    ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == static_cast<wxWindow*>(bib->editControl); }))
        << "the bib field never had the keyboard focus";
    headless().reset();
    qvtest::pressKeys("7 Tab J o e Tab j plus k at e period i o Tab 5 K F12");

    auto uploadCount = [&] {
        size_t n = 0;
        for (const Json::Value& r : standIn.requests()) n += r["path"].asString() == "/rest/race/4321/participants/";
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return uploadCount() == 1; }, 20000)) << "the entrant was not uploaded";
    Json::Value upload;
    for (const Json::Value& r : standIn.requests())
        if (r["path"].asString() == "/rest/race/4321/participants/") upload = r;
    EXPECT_EQ(upload["form"]["event_id"][0].asString(), "111");
    const Json::Value& csv = upload["request_csv"];
    ASSERT_EQ(csv.size(), 2u) << upload["body"].asString();
    EXPECT_EQ(csv[1][0].asString(), "7");
    EXPECT_EQ(csv[1][1].asString(), "Joe");
    EXPECT_EQ(csv[1][2].asString(), "j+k@e.io");

    // The id goes into the new entrant's record.
    auto storedId = [&] {
        int records = 0, live = 0;
        if (recordStore().count(records, live) != RecordStatus::Ok) return std::string();
        for (int n = 1; n < records; ++n) {
            std::string image;
            if (recordStore().read(n, image) != RecordStatus::Ok) continue;
            if (qvtest::uploadFieldOf(image, "Bib") == "7") return qvtest::uploadFieldOf(image, "RegId");
        }
        return std::string();
    };
    EXPECT_TRUE(waitFor([&] { return storedId() == "64000"; }, 20000)) << "id: " << storedId();
}

}  // namespace
