// Listings' UPLOAD TO in the wired engine against the stand-in HTTPS service: RunSignUp's
// participants document of the listed records goes to the named event and the ids come
// back into the records; RTRT's batch document and job line go out and leave no file behind.

#include "apps/qvserver/server_listing_outputs.h"
#include "apps/qvserver/server_wiring.h"
#include "core/json_text.h"
#include "core/online_session.h"
#include "core/race_state.h"
#include "core/ui_host.h"
#include "listing/run_listing_file.h"
#include "online/race_online_clients.h"
#include "support/stand_in_helpers.h"
#include "support/upload_race_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Puts the value at column 21, so "UPLOAD TO" is followed by 11 blanks. The longest keyword used
// here, "RUNSIGNUP EVENT", has 15 characters and fits.
std::string listingLine(const std::string& keyword, const std::string& value = "") {
    std::string text = keyword;
    if (!value.empty()) {
        text.resize(20, ' ');
        text += value;
    }
    return text + "\r\n";
}

// Fills in the access key directly, so the client counts as signed in without a login request.
// That is why the RTRT test scripts one answer and expects one request.
class RtrtSession : public ServiceClient {
public:
    explicit RtrtSession(ServiceSettings settings) : ServiceClient(OnlineService::Rtrt, std::move(settings)) {
        accessKey_ = "rtrt-user";
    }
};

struct UploadListingRace {
    qvtest::TempDir work;
    qvtest::ScopedCurrentDir cwd{work.path()};
    qvtest::SessionRace race{qvtest::uploadRaceOptions(qvtest::uploadFixtureEntrants()).opened()};

    UploadListingRace() {
        wireServerEngine();
        ui::HeadlessUi::instance().reset();
        qvtest::writeUploadRaceFiles(race, "4321");
    }
    // The platform number and the two RTRT session strings are globals that outlive the fixture,
    // so they are put back here for the next test. The clients are closed while the race is still
    // open.
    ~UploadListingRace() {
        closeRaceOnlineClients();
        raceState().registrationPlatform = 0;
        rtrtSessionAppId.clear();
        rtrtSessionToken.clear();
        race.close();
        listingOutputsSlot().install(nullptr);
    }
    // The base URL ends in /rest/, the start of the paths in the scripted answers. The CA file
    // lets the client accept the local service's certificate.
    ServiceSettings settingsOf(const qvtest::ServiceStandIn& standIn) {
        ServiceSettings settings;
        settings.baseUrl = standIn.baseUrl("/rest/");
        settings.caFile = standIn.caFile();
        settings.timeoutSeconds = 10;
        return settings;
    }
    // Writes the listing over the same UP.lst on each call and hands back the result of the run.
    bool run(const std::string& listing) {
        race.write("UP.lst", listing);
        return runListingForOpenRace("UP.lst");
    }
};

TEST(ListingUploads, UploadToRunSignUpSendsTheListedParticipantsAndStoresTheirIds) {
    UploadListingRace r;
    Json::Value script(Json::arrayValue);
    Json::Value login;
    ASSERT_TRUE(parseJsonString(R"({"tmp_key":"k1","tmp_secret":"s1","user":{"user":{"first_name":"A"}}})", login));
    script.append(qvtest::standInAnswer("POST", "/rest/login/", login));
    Json::Value accept = qvtest::standInAnswer("POST", "/rest/race/4321/participants/", Json::Value());
    // The service numbers the accepted participants from 810, so the two that are sent get 810 and
    // 811.
    accept["accept_participants"]["first_id"] = 810;
    script.append(accept);
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    auto client = std::make_shared<ServiceClient>(OnlineService::QuoravelResults, r.settingsOf(standIn));
    ASSERT_EQ(client->signIn("timer", "pw", true), OnlineStatus::Ok);
    raceOnlineClients()->install(client);

    (void)r.run(listingLine("EXPORT") + listingLine("UPLOAD TO", "runsignup") + listingLine("RUNSIGNUP EVENT", "10K") +
                listingLine("SELECT", "Bib") + listingLine("<", "3"));
    // The first request is the login and the second the upload, hence index 1 below.
    ASSERT_EQ(standIn.requests().size(), 2u);
    const Json::Value upload = standIn.requests()[1];
    // The listing names the event as 10K, and the request must carry that event's id instead of
    // the name.
    EXPECT_EQ(upload["form"]["event_id"][0].asString(), "222");
    const Json::Value& participants = upload["request_json"]["participants"];
    ASSERT_EQ(participants.size(), 2u) << upload["body"].asString();
    // In a form a bare plus sign means a blank, so this address shows that the document was
    // encoded on its way out.
    EXPECT_EQ(participants[0]["user"]["email"].asString(), "ann+tri@example.org");
    EXPECT_EQ(qvtest::uploadFieldOf(qvtest::uploadRecordOf(r.race, 1), "RegId"), "810");
    // The ids go back by position: the second participant sent was record 2, so it receives the
    // second id.
    EXPECT_EQ(qvtest::uploadFieldOf(qvtest::uploadRecordOf(r.race, 2), "RegId"), "811");
    EXPECT_FALSE(fs::exists(r.work / "RunSignUpJsonUpload.txt")) << "the document stays in memory";
    EXPECT_EQ(r.race.file("RunSignUp.ini").find("upload_lasta"), std::string::npos)
        << "a listing's selection stores no upload time";
}

TEST(ListingUploads, UploadToRtrtSendsTheBatchAndDeletesItsFiles) {
    UploadListingRace r;
    // The event's name becomes part of the path, as in the scripted answer below.
    r.race.write("RTRTEvent.txt", R"({"name":"SPRING24","date":"2030-06-01"})");
    r.race.write("RTRT_fields_mapping.ini", "bib=Bib\nname=Name\n");
    Json::Value script(Json::arrayValue);
    Json::Value reply;
    // One key_val for each record sent, in the order of the batch: R1 belongs to bib 1 and R2 to
    // bib 2, where it is stored as pid.
    ASSERT_TRUE(parseJsonString(R"({"info":{"records_affected":[{"key_val":"R1"},{"key_val":"R2"}]}})", reply));
    script.append(qvtest::standInAnswer("POST", "/rest/admin/events/SPRING24/profiles", reply));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    raceOnlineClients()->install(std::make_shared<RtrtSession>(r.settingsOf(standIn)));
    // The upload takes the application id and token from these globals, not from the client, so
    // both are set beside it.
    rtrtSessionAppId = "app-2";
    rtrtSessionToken = "tok-2";

    (void)r.run(listingLine("EXPORT") + listingLine("UPLOAD TO", "RTRT") + listingLine("SELECT", "Bib") +
                listingLine("<", "3"));
    ASSERT_EQ(standIn.requests().size(), 1u);
    const Json::Value upload = standIn.requests()[0];
    EXPECT_EQ(upload["query"]["jobtype"][0].asString(), "complete");
    // Two records fit in one batch, so it is the first of one.
    EXPECT_EQ(upload["query"]["batch"][0].asString(), "1/1");
    const Json::Value& list = upload["json"]["list"];
    ASSERT_EQ(list.size(), 2u) << upload["body"].asString();
    // A name with a comma and quotes must come through the batch document unchanged.
    EXPECT_EQ(list[1]["name"].asString(), "Bob, \"JR\"");
    EXPECT_EQ(qvtest::uploadFieldOf(qvtest::uploadRecordOf(r.race, 2), "pid"), "R2");
    // Checked after the run has returned, when the upload is over and its two working files must
    // be gone.
    EXPECT_FALSE(fs::exists(r.work / "RTRTPutRegistrations.txt"));
    EXPECT_FALSE(fs::exists(r.work / "RTRTMetadata.txt"));
}

}  // namespace
