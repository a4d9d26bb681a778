// The data-entry window's new entrant reaches the online service while the RunSignUp sync
// switch is on: typed with real keys, saved with F12, sent by the wired program to the
// stand-in HTTPS service as a one-row CSV document (read there by Python's csv module), and
// the registration id the service gives lands in the new record.

#include "apps/qvserver/server_wiring.h"
#include "core/json_text.h"
#include "core/main_loop.h"
#include "core/settings.h"
#include "core/online_session.h"
#include "core/race_state.h"
#include "core/sync_switches.h"
#include "online/uploads/entrant_sync_upload.h"
#include "online/race_online_clients.h"
#include "racedb/database_state.h"
#include "racedb/record_engine.h"
#include "racedb/record_store.h"
#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "ui/base/command_ids.h"
#include "ui/racedb/enter_window.h"
#include "ui/racedb/screen_controls.h"
#include "ui/workspace.h"
#include "support/stand_in_helpers.h"
#include "support/upload_race_helpers.h"

#include <gtest/gtest.h>

namespace {

// The upload race open in the wired main window, its service the stand-in, signed in.
class UploadWithRealKeysTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        wireServerProgram();
        MainWindowTest::SetUp();
    }
    // The sync switch, the upload work, the race's clients and the registration platform are not
    // members of this fixture, so they are put back here or a later test would start with them.
    // Uploads are stopped before the clients are closed.
    void TearDown() override {
        syncSwitch(SyncService::RunSignUp) = false;
        stopEntrantUploads();
        closeRaceOnlineClients();
        raceState().registrationPlatform = 0;
        MainWindowTest::TearDown();
    }
    // Returns void because gtest's ASSERT macros leave the enclosing function without a value. The
    // tests call it first, since sign-in and the menu commands work on the open race.
    void openUploadRace() {
        const qvtest::RaceOptions race = qvtest::uploadRaceOptions(qvtest::uploadFixtureEntrants());
        qvtest::writeFile(raceDir() / "UPL.frm", race.form);
        qvtest::writeFile(raceDir() / "UPL.DTA", race.data);
        workspace_->OpenRace((raceDir() / "UPL.frm").string());
        ASSERT_TRUE(raceState().raceOpen);
        // The service's names stand on the left, the race's own field labels on the right. The
        // registration_id line is why the ids are looked for in RegId.
        qvtest::writeFile(raceDir() / "RunSignUp_fields_mapping.ini",
                          "first_name=Name\nemail=Email\nbib_num=Bib\nregistration_id=RegId\nevent_name=Event\n");
        // The upload turns an entrant's event name into the service's id through this list: 5K is
        // 111 and 10K is 222.
        qvtest::writeFile(raceDir() / "RunSignUpRace.txt",
                          R"({"race":{"race_id":"4321","name":"Spring Run","events":[{"event_id":"111","name":"5K"},)"
                          R"({"event_id":"222","name":"10K"}]}})");
    }
    void signIn(OnlineService service, int firstId) {
        Json::Value script(Json::arrayValue);
        Json::Value login;
        ASSERT_TRUE(parseJsonString(R"({"tmp_key":"k1","tmp_secret":"s1","user":{"user":{"first_name":"A"}}})", login));
        script.append(qvtest::standInAnswer("POST", "/rest/login/", login));
        // The accepting answer is scripted once, with firstId as the id the service gives out. The
        // path carries 4321, the race_id written to RunSignUpRace.txt, so the two must change
        // together.
        Json::Value accept = qvtest::standInAnswer("POST", "/rest/race/4321/participants/", Json::Value());
        accept["accept_participants"]["first_id"] = firstId;
        script.append(accept);
        standIn_ = std::make_unique<qvtest::ServiceStandIn>(script);
        ASSERT_TRUE(standIn_->started());
        ServiceSettings settings;
        settings.baseUrl = standIn_->baseUrl("/rest/");
        settings.caFile = standIn_->caFile();
        settings.timeoutSeconds = 10;
        auto client = std::make_shared<ServiceClient>(service, settings);
        // This uses the scripted login answer. The client is installed only once it is signed in.
        ASSERT_EQ(client->signIn("timer", "pw", true), OnlineStatus::Ok);
        raceOnlineClients()->install(client);
    }
    std::vector<Json::Value> uploads() {
        std::vector<Json::Value> out;
        for (const Json::Value& r : standIn_->requests())
            if (r["path"].asString() == "/rest/race/4321/participants/") out.push_back(r);
        return out;
    }
    // The RegId of the live record whose bib is the text.
    std::string storedId(const std::string& bib) {
        // An empty result means that the count failed, that no live record has the bib, or that
        // the record has no id yet. A caller waiting for a certain id therefore just polls again.
        int records = 0, live = 0;
        if (recordStore().count(records, live) != RecordStatus::Ok) return {};
        // Record 0 is never read: with a count of 5, the loop takes records 1 to 4.
        for (int n = 1; n < records; ++n) {
            std::string image;
            // A leading backslash marks a record that is not live. The status is tested first, so
            // the image is looked at only after a good read.
            if (recordStore().read(n, image) != RecordStatus::Ok || image[0] == '\\') continue;
            if (qvtest::uploadFieldOf(image, "Bib") == bib) return qvtest::uploadFieldOf(image, "RegId");
        }
        return {};
    }
    // Belongs to the fixture, so it outlives the helper that starts it and still answers while
    // TearDown stops the uploads.
    std::unique_ptr<qvtest::ServiceStandIn> standIn_;
};

TEST_F(UploadWithRealKeysTest, UploadRegistrationsAllFromTheMenuSendsEveryEventAndStoresTheIds) {
    openUploadRace();
    signIn(OnlineService::QuoravelResults, 300);
    command(CM_QUORAVEL_RESULTS_UPLOAD_ALL);
    // The uploads are waited for, then the ids, because an id can be stored only after the service
    // has answered.
    ASSERT_TRUE(waitFor([&] { return uploads().size() == 3; }, 20000)) << "uploads: " << uploads().size();
    // Both bibs expect 300, as the one scripted answer gives the same first_id to every post.
    EXPECT_TRUE(waitFor([&] { return storedId("2") == "300" && storedId("1") == "300"; }, 20000));
    EXPECT_EQ(storedId("4"), "") << "the blank event was not uploaded";
    EXPECT_EQ(headless().paneText(ui::StatusPane::Status), "Total uploaded: 3");
}

// A signed-in RTRT session (its sign-in needs the installation's key file).
class RtrtWindowSession : public ServiceClient {
public:
    explicit RtrtWindowSession(ServiceSettings settings) : ServiceClient(OnlineService::Rtrt, std::move(settings)) {
        // Setting the key directly takes the place of signIn, so no login request is sent and the
        // RTRT tests can count every request as an upload.
        accessKey_ = "rtrt-user";
    }
};

TEST_F(UploadWithRealKeysTest, RtrtUploadAllFromTheMenuSendsOneJobAndStoresTheProfileIds) {
    openUploadRace();
    qvtest::writeFile(raceDir() / "RTRTEvent.txt", R"({"name":"SPRING24","date":"2030-06-01"})");
    qvtest::writeFile(raceDir() / "RTRT_fields_mapping.ini", "bib=Bib\nname=Name\n");
    Json::Value reply;
    ASSERT_TRUE(parseJsonString(R"({"info":{"records_affected":[{"key_val":"Q1"},{"key_val":"Q2"}]}})", reply));
    Json::Value script(Json::arrayValue);
    // SPRING24 in the path is the name from RTRTEvent.txt.
    script.append(qvtest::standInAnswer("POST", "/rest/admin/events/SPRING24/profiles", reply));
    standIn_ = std::make_unique<qvtest::ServiceStandIn>(script);
    ASSERT_TRUE(standIn_->started());
    ServiceSettings settings;
    settings.baseUrl = standIn_->baseUrl("/rest/");
    settings.caFile = standIn_->caFile();
    raceOnlineClients()->install(std::make_shared<RtrtWindowSession>(settings));
    rtrtSessionAppId = "app-3";
    rtrtSessionToken = "tok-3";
    command(CM_RTRT_UPLOAD_ALL);
    ASSERT_TRUE(waitFor([&] { return standIn_->requests().size() == 1; }, 20000));
    // One more than the three sent by the registration upload: the entrant with the blank event is
    // included here.
    EXPECT_EQ(standIn_->requests()[0]["json"]["list"].size(), 4u) << "the live records";
    auto pidOf = [&](int n) {
        std::string image;
        return recordStore().read(n, image) == RecordStatus::Ok ? qvtest::uploadFieldOf(image, "pid") : std::string();
    };
    // The reply names no bibs, so its ids can only be matched by position: Q1 goes to record 1 and
    // Q2 to record 2.
    EXPECT_TRUE(waitFor([&] { return pidOf(1) == "Q1" && pidOf(2) == "Q2"; }, 20000));
    rtrtSessionAppId.clear();
    rtrtSessionToken.clear();
}

// The minute's RTRT sync ends with the upload of the changed registrations (the command the
// timer sends after the download): after an upload of all, it sends the records whose
// modified entry sorts after the kept upload time, as one incremental job, and no box.
TEST_F(UploadWithRealKeysTest, RtrtSyncUploadSendsTheChangedRegistrationsAsAnIncrementalJob) {
    openUploadRace();
    qvtest::writeFile(raceDir() / "RTRTEvent.txt", R"({"name":"SPRING24","date":"2030-06-01"})");
    qvtest::writeFile(raceDir() / "RTRT_fields_mapping.ini", "bib=Bib\nname=Name\n");
    Json::Value reply;
    ASSERT_TRUE(parseJsonString(R"({"info":{"records_affected":[]}})", reply));
    Json::Value script(Json::arrayValue);
    // Two answers, one for the upload of all and one for the sync that follows it.
    script.append(qvtest::standInAnswer("POST", "/rest/admin/events/SPRING24/profiles", reply));
    script.append(qvtest::standInAnswer("POST", "/rest/admin/events/SPRING24/profiles", reply));
    standIn_ = std::make_unique<qvtest::ServiceStandIn>(script);
    ASSERT_TRUE(standIn_->started());
    ServiceSettings settings;
    settings.baseUrl = standIn_->baseUrl("/rest/");
    settings.caFile = standIn_->caFile();
    raceOnlineClients()->install(std::make_shared<RtrtWindowSession>(settings));
    rtrtSessionAppId = "app-4";
    rtrtSessionToken = "tok-4";
    command(CM_RTRT_UPLOAD_ALL);
    ASSERT_TRUE(waitFor([&] { return standIn_->requests().size() == 1; }, 20000));
    pump();
    // Name, a search field, stands in as the modified field: its texts sort after any time.
    const int savedModified = Settings.modifiedField;
    // findField gives the entry before the one wanted, so the field itself is its next.
    Settings.modifiedField = dbState().mainDatabase->findField("Name")->next->entryNumber;
    // Clears what the first upload left, so the check for boxes covers the sync alone.
    headless().reset();
    ASSERT_TRUE(mainLoop().runSyncCommand(kSyncRtrtUploadChanged));
    mainLoop().finishJobs([this] { pump(); });
    // Put back only after the jobs have finished, because the upload picks its records by this
    // field, and before the next assertion can end the test.
    Settings.modifiedField = savedModified;
    ASSERT_EQ(standIn_->requests().size(), 2u) << "the sync sent no upload";
    const Json::Value r = standIn_->requests()[1];
    EXPECT_EQ(r["query"]["jobtype"][0].asString(), "incremental");
    EXPECT_EQ(r["query"]["batch"][0].asString(), "1/1");
    EXPECT_EQ(r["json"]["list"].size(), 4u) << "the live records";
    EXPECT_TRUE(headless().boxes().empty());
    rtrtSessionAppId.clear();
    rtrtSessionToken.clear();
}

using EntrantUploadWithRealKeysTest = UploadWithRealKeysTest;

TEST_F(EntrantUploadWithRealKeysTest, ANewEntrantSavedWithF12IsUploadedAndGetsItsRegistrationId) {
    openUploadRace();
    signIn(OnlineService::RunSignUp, 64000);
    syncSwitch(SyncService::RunSignUp) = true;

    command(CM_ENTER_EDIT_NAMES);
    pump();
    EnterWindow* w = EnterWindow::current();
    ASSERT_NE(w, nullptr);
    FieldDef* bib = dbState().mainDatabase->findField("Bib")->next;
    qvtest::focusForKeys(*w);
    // Real keys go to whichever window has the focus, so typing waits until the bib field has it.
    ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == static_cast<wxWindow*>(bib->editControl); }))
        << "the bib field never had the keyboard focus";
    headless().reset();
    qvtest::pressKeys("7 Tab J o e Tab j plus k at e period i o Tab 5 K F12");

    ASSERT_TRUE(waitFor([&] { return uploads().size() == 1; }, 20000)) << "the entrant was not uploaded";
    const Json::Value upload = uploads()[0];
    EXPECT_EQ(upload["form"]["event_id"][0].asString(), "111");
    const Json::Value& csv = upload["request_csv"];
    // Row 0 is the header and row 1 the entrant. The columns come as bib, name, email, not in the
    // mapping file's order.
    ASSERT_EQ(csv.size(), 2u) << upload["body"].asString();
    EXPECT_EQ(csv[1][0].asString(), "7");
    EXPECT_EQ(csv[1][1].asString(), "Joe");
    EXPECT_EQ(csv[1][2].asString(), "j+k@e.io");

    // The id goes into the new entrant's record.
    EXPECT_TRUE(waitFor([&] { return storedId("7") == "64000"; }, 20000)) << "id: " << storedId("7");
}

}  // namespace
