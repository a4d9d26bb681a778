// SYNC TO RACE.INI and the results service's reports in the wired engine: the sync keeps one
// registration id per record number in the race's online profile, and a later report to the
// results service sends those ids with its rows to the stand-in HTTPS service.

#include "apps/qvserver/server_wiring.h"
#include "core/json_text.h"
#include "core/race_state.h"
#include "core/ui_host.h"
#include "listing/listing_online_hooks.h"
#include "listing/listing_outputs.h"
#include "listing/listing_run_flags.h"
#include "listing/listing_runner.h"
#include "listing/run_listing_file.h"
#include "online/uploads/listing_reports.h"
#include "online/online_profile.h"
#include "online/race_online_clients.h"
#include "online/clients/service_keys.h"
#include "support/stand_in_helpers.h"
#include "support/upload_race_helpers.h"
#include "support/test_support.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

std::string profileListingLine(const std::string& keyword, const std::string& value = "") {
    std::string text = keyword;
    if (!value.empty()) {
        // The keyword is padded to 20 characters so that the value starts in the 21st column:
        // "FIELD" gets 15 spaces before "Bib". A keyword longer than 20 characters would be cut by
        // the resize when a value is given.
        text.resize(20, ' ');
        text += value;
    }
    return text + "\r\n";
}

// The wiring sits in a constructor so that it can be a member of the fixture and run at a fixed
// point among the other members, before the fixture's constructor body.
struct ProfileEngineWired {
    ProfileEngineWired() { wireServerEngine(); }
};

// The order of the members matters, as they are built from top to bottom: the temporary folder
// exists and is current before the engine is wired, and the engine is wired before the race opens.
// They are destroyed in reverse, so the folder goes last.
struct ProfileRoutesRace {
    qvtest::TempDir work;
    qvtest::ScopedCurrentDir cwd{work.path()};
    ProfileEngineWired wired;
    qvtest::SessionRace race{qvtest::uploadRaceOptions(qvtest::uploadFixtureEntrants()).opened()};

    ProfileRoutesRace() {
        ui::HeadlessUi::instance().reset();
        // The race number given here, 4321, is the one the tests look for in request paths such as
        // /rest/race/4321/participants/.
        qvtest::writeUploadRaceFiles(race, "4321");
        // Both report pauses are set to zero so that the tests spend no real time on them.
        setListingReportPauses({std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
    }
    // The RunSignUp-style sign-in answer of the stand-in.
    static Json::Value loginAnswer() {
        Json::Value login;
        // EXPECT is used because the function returns a value, and the ASSERT macros need a void
        // function. The key k1 and secret s1 come back in the logout test, which looks for them in
        // the logout request.
        EXPECT_TRUE(
            parseJsonString(R"({"tmp_key":"k1","tmp_secret":"s1","user":{"user":{"first_name":"A"}}})", login));
        return qvtest::standInAnswer("POST", "/rest/login/", login);
    }
    // Signs a client of the service in at the stand-in (under root) and makes it the race's.
    static void signInAt(const qvtest::ServiceStandIn& standIn, OnlineService service, const char* root) {
        ServiceSettings settings;
        settings.baseUrl = standIn.baseUrl(root);
        settings.caFile = standIn.caFile();
        settings.timeoutSeconds = 10;
        auto client = std::make_shared<ServiceClient>(service, settings);
        // A failed sign-in leaves this helper before the install, so the race gets no client from
        // it. The ASSERT ends just this function, and the calling test goes on to its next line.
        ASSERT_EQ(client->signIn("timer", "pw", true), OnlineStatus::Ok);
        raceOnlineClients()->install(client);
    }
    ~ProfileRoutesRace() {
        // Reports still under way are waited for first, because the lines below close the clients
        // and the race that they may be using.
        EXPECT_TRUE(waitForListingReports(std::chrono::seconds(20)));
        // The race state outlives the fixture, so both systems go back to 0 and the next test does
        // not inherit this one's service.
        raceState().registrationPlatform = 0;
        raceState().onlineSystem = 0;
        closeRaceOnlineClients();
        race.close();
        listingOutputsSlot().install(nullptr);
    }
};

TEST(ListingProfileRoutes, SyncedRegistrationIdsAreKeptAndSentWithAResultsReport) {
    ProfileRoutesRace r;
    // The ids come from Bib (a search field); record 3 is deleted.
    r.race.write("RunSignUp_fields_mapping.ini", "first_name=Name\nregistration_id=Bib\n");
    r.race.write("SYNC.lst", profileListingLine("SYNC TO RACE.INI") + profileListingLine("FIELD", "Bib"));
    (void)runListingForOpenRace("SYNC.lst");
    ASSERT_EQ(registrationIds().size(), 6);
    // The position in the list is the record number. The deleted record 3 keeps an empty place, so
    // record 4 still finds its own id "4" at index 4 rather than at index 3.
    const std::vector<std::string> expected = {"0", "1", "2", "", "4", "5"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(registrationIds().get(i), expected[static_cast<size_t>(i)]) << i;
    Json::Value profile;
    // The ids are read again from race.ini, which holds JSON, to show that the sync wrote them to
    // the file and did not just keep them in memory.
    ASSERT_TRUE(parseJsonString(r.race.file("race.ini"), profile));
    ASSERT_EQ(profile["registration_id"].size(), 6u);
    EXPECT_EQ(profile["registration_id"][4].asString(), "4");
    EXPECT_EQ(profile["registration_id"][3].asString(), "");

    // The report's ids are the kept ones, not those of the (empty) mapped field.
    r.race.write("RunSignUp_fields_mapping.ini", "first_name=Name\nregistration_id=RegId\n");
    Json::Value script(Json::arrayValue);
    script.append(ProfileRoutesRace::loginAnswer());
    script.append(qvtest::standInAnswer("POST", "/rest/race/4321/custom-results/", Json::Value(Json::objectValue)));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    ProfileRoutesRace::signInAt(standIn, OnlineService::QuoravelResults, "/rest/");
    // As the program leaves them: the menu's online system, and the sign-in's registration system.
    raceState().onlineSystem = kPlatformResults;
    raceState().registrationPlatform = onlineServiceInfo(OnlineService::QuoravelResults).regSystem;

    // Bibs equal record numbers here, as the synced ids show. Bib below 5 therefore picks 0, 1, 2
    // and 4, with 3 deleted, which makes the four rows expected below.
    r.race.write("REP.lst", profileListingLine("EXTERNAL REPORT TO", "quoravel") + profileListingLine("SELECT", "Bib") +
                                profileListingLine("<", "5") + profileListingLine("FIELD", "Bib") +
                                profileListingLine("FIELD", "Name"));
    (void)runListingForOpenRace("REP.lst");
    // The report is sent apart from the listing run, so the recorded requests are complete only
    // after this wait.
    ASSERT_TRUE(waitForListingReports(std::chrono::seconds(20)));

    std::vector<Json::Value> posts;
    for (const Json::Value& q : standIn.requests())
        if (q["path"].asString() == "/rest/race/4321/custom-results/") posts.push_back(q);
    const std::vector<ui::HeadlessUi::ShownBox> boxes = ui::HeadlessUi::instance().boxes();
    // The text of the first box shown is added to the failure message, since a run that sends
    // nothing may have told the user why.
    ASSERT_EQ(posts.size(), 1u) << (boxes.empty() ? "" : boxes[0].text);
    Json::Value report;
    // The report travels as JSON text inside the form field "request", and form fields hold lists
    // of values, so the first value is taken and parsed a second time.
    ASSERT_TRUE(parseJsonString(posts[0]["form"]["request"][0].asString(), report)) << posts[0]["body"].asString();
    const Json::Value& segment = report["segments"][0];
    ASSERT_EQ(segment["rows"].size(), 4u);
    const Json::Value& ids = segment["row_registration_ids"];
    ASSERT_EQ(ids.size(), 4u) << compactJsonText(segment);
    EXPECT_EQ(ids[1].asInt(), 1);
    EXPECT_EQ(ids[2].asInt(), 2);
    // Rows and ids run side by side: the fourth row is record 4, so its id is 4 and not the row
    // index 3.
    EXPECT_EQ(ids[3].asInt(), 4);
}

// UPLOAD TO MYLAPS after signing in to MyLaps: the participants go to MyLaps' chosen race.
TEST(ListingProfileRoutes, UploadToMyLapsSendsTheParticipantsToMyLaps) {
    ProfileRoutesRace r;
    r.race.write("MyLapsRace.txt", r.race.file("RunSignUpRace.txt"));
    // The race choice is moved to the MyLaps file and the RunSignUp file is emptied. An upload
    // that read the wrong service's file would then find no race 4321 there.
    r.race.write("RunSignUpRace.txt", "");
    Json::Value script(Json::arrayValue);
    script.append(ProfileRoutesRace::loginAnswer());
    Json::Value accept = qvtest::standInAnswer("POST", "/rest/race/4321/participants/", Json::Value());
    // The service numbers the accepted participants from 910. With one participant sent, that one
    // gets 910, and the last check finds it in the RegId field of record 1.
    accept["accept_participants"]["first_id"] = 910;
    script.append(accept);
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    ProfileRoutesRace::signInAt(standIn, OnlineService::MyLaps, "/rest/");
    raceState().onlineSystem = kPlatformMyLaps;
    raceState().registrationPlatform = onlineServiceInfo(OnlineService::MyLaps).regSystem;

    r.race.write("UP.lst", profileListingLine("EXPORT") + profileListingLine("UPLOAD TO", "MYLAPS") +
                               profileListingLine("RUNSIGNUP EVENT", "5K") + profileListingLine("SELECT", "Bib") +
                               profileListingLine("<", "2"));
    (void)runListingForOpenRace("UP.lst");
    const std::vector<ui::HeadlessUi::ShownBox> boxes = ui::HeadlessUi::instance().boxes();
    // Exactly two requests are expected, the sign-in and then the upload, which is why the upload
    // is read at index 1.
    ASSERT_EQ(standIn.requests().size(), 2u) << (boxes.empty() ? "" : boxes[0].text);
    const Json::Value upload = standIn.requests()[1];
    EXPECT_EQ(upload["path"].asString(), "/rest/race/4321/participants/");
    // The listing names the event as 5K, while the request must carry the event's id at the
    // service, 111.
    EXPECT_EQ(upload["form"]["event_id"][0].asString(), "111");
    ASSERT_EQ(upload["request_json"]["participants"].size(), 1u) << upload["body"].asString();
    EXPECT_EQ(qvtest::uploadFieldOf(qvtest::uploadRecordOf(r.race, 1), "RegId"), "910");
}

// Custom results to MyLaps name the listing's MYLAPS EVENT ID; without one nothing is sent.
TEST(ListingProfileRoutes, MyLapsCustomResultsCarryTheListingsEventId) {
    ProfileRoutesRace r;
    r.race.write("MyLapsRace.txt", r.race.file("RunSignUpRace.txt"));
    Json::Value script(Json::arrayValue);
    script.append(ProfileRoutesRace::loginAnswer());
    script.append(qvtest::standInAnswer("POST", "/rest/race/4321/custom-results/", Json::Value(Json::objectValue)));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    ProfileRoutesRace::signInAt(standIn, OnlineService::MyLaps, "/rest/");
    raceState().onlineSystem = kPlatformMyLaps;
    raceState().registrationPlatform = onlineServiceInfo(OnlineService::MyLaps).regSystem;
    // The event id is a process-wide value, so it is cleared before the first case, which needs a
    // run with no id at all.
    withListingProcessValues([](ListingProcessValues& v) { v.myLapsEventId = 0; });

    struct Case {
        const char* what;
        std::string eventIdLine;
        size_t posts;
        const char* box;
    };
    const Case cases[] = {
        {"no event id", "", 0, "You must provide a MyLaps event_id"},
        {"event id 77", profileListingLine("MYLAPS EVENT ID", "77"), 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Boxes left by the case before are cleared, so that boxes[0] belongs to this run.
        ui::HeadlessUi::instance().reset();
        r.race.write("ML.lst", c.eventIdLine + profileListingLine("SELECT", "Bib") + profileListingLine("<", "3") +
                                   profileListingLine("FIELD", "Name"));
        // The flag asks for custom results without any statement in the listing. It is
        // process-wide, so it is turned off again straight after the run.
        listingRunFlags().customResults = true;
        (void)runListingForOpenRace("ML.lst");
        listingRunFlags().customResults = false;
        ASSERT_TRUE(waitForListingReports(std::chrono::seconds(20)));
        std::vector<Json::Value> posts;
        for (const Json::Value& q : standIn.requests())
            if (q["path"].asString() == "/rest/race/4321/custom-results/") posts.push_back(q);
        const std::vector<ui::HeadlessUi::ShownBox> boxes = ui::HeadlessUi::instance().boxes();
        ASSERT_EQ(posts.size(), c.posts) << (boxes.empty() ? "" : boxes[0].text);
        if (c.box) {
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes[0].text, c.box);
            // With nothing posted there is no report to read, and posts[0] below would be out of
            // range.
            continue;
        }
        Json::Value report;
        ASSERT_TRUE(parseJsonString(posts[0]["form"]["request"][0].asString(), report)) << posts[0]["body"].asString();
        EXPECT_EQ(report["metadata"]["event_id"].asInt(), 77) << compactJsonText(report["metadata"]);
        // Bib below 3 picks bibs 0, 1 and 2, hence three rows.
        EXPECT_EQ(report["segments"][0]["rows"].size(), 3u);
    }
    // The second case's listing sets the id to 77, so it is cleared again for later tests.
    withListingProcessValues([](ListingProcessValues& v) { v.myLapsEventId = 0; });
}

// LOGOUT runsignup ends the signed-in session at the service and drops it, unless the listing
// sends its results (RESULTS TO); either way the listing does not run.
TEST(ListingProfileRoutes, LogoutEndsTheSessionUnlessTheListingSendsResults) {
    struct Case {
        const char* what;
        std::string extra;
        size_t logouts;
    };
    const Case cases[] = {
        {"logout alone", "", 1},
        {"with RESULTS TO", profileListingLine("RESULTS TO", "Xact"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProfileRoutesRace r;
        Json::Value script(Json::arrayValue);
        script.append(ProfileRoutesRace::loginAnswer());
        script.append(qvtest::standInAnswer("POST", "/rest/logout/", Json::Value(Json::objectValue)));
        qvtest::ServiceStandIn standIn(script);
        ASSERT_TRUE(standIn.started());
        // The session that LOGOUT RunSignUp is expected to end belongs to the QuoravelResults
        // client.
        ProfileRoutesRace::signInAt(standIn, OnlineService::QuoravelResults, "/rest/");
        raceState().registrationPlatform = onlineServiceInfo(OnlineService::QuoravelResults).regSystem;

        // The DESTINATION gives the listing a visible result: out.txt would appear in the race
        // folder if the listing ran.
        r.race.write("OUT.lst", c.extra + profileListingLine("LOGOUT", "RunSignUp") +
                                    profileListingLine("DESTINATION", "out.txt") + profileListingLine("FIELD", "Name"));
        (void)runListingForOpenRace("OUT.lst");
        EXPECT_FALSE(std::filesystem::exists(r.race / "out.txt")) << "the listing does not run";
        std::vector<Json::Value> logouts;
        for (const Json::Value& q : standIn.requests())
            if (q["path"].asString() == "/rest/logout/") logouts.push_back(q);
        ASSERT_EQ(logouts.size(), c.logouts);
        // The client stays signed in exactly when no logout was sent, so one comparison covers
        // both cases.
        EXPECT_EQ(raceOnlineClient(OnlineService::QuoravelResults)->signedIn(), c.logouts == 0);
        if (c.logouts == 0) continue;
        // The logout must name the session it ends, so it carries the key and secret that the
        // sign-in answer handed out.
        EXPECT_EQ(logouts[0]["query"]["tmp_key"][0].asString(), "k1");
        EXPECT_EQ(logouts[0]["query"]["tmp_secret"][0].asString(), "s1");
    }
}

// Custom results of a listing to TFRRS: the submitted meet names the meet chosen in the TFRRS
// pop-up, whatever the listing's own title lines say.
TEST(ListingProfileRoutes, ATfrrsMeetDocumentNamesTheChosenMeet) {
    ProfileRoutesRace r;
    // The install-time key file holds the service's shared secret.
    qvtest::ServiceKeyLines() << "TFRRS shared secret=tsec\n";
    // The keys are cleared in a destructor so that they also go when an ASSERT leaves the test
    // early.
    struct KeyFileGone {
        ~KeyFileGone() { qvtest::clearServiceKeys(); }
    } keyFileGone;
    // Three different meet ids are in play: 1001 is first in the list of meets, 5150 is the chosen
    // one, and 1234 stands in the listing's header. The id that is sent therefore shows which
    // source was used.
    r.race.write("TFRRSMeets.txt", R"([{"meet_id":"1001","name":"Other","date_begin":"2030-05-01"},)"
                                   R"({"meet_id":"5150","name":"Hills","date_begin":"2030-06-01"}])");
    r.race.write("TFRRSMeet.txt", R"({"meet_id":"5150","name":"Hills","date_begin":"2030-06-01"})");
    Json::Value key, session, accepted, script(Json::arrayValue);
    ASSERT_TRUE(parseJsonString(R"({"client_key":"ck-1","challenge_phrase":"ch"})", key));
    ASSERT_TRUE(parseJsonString(R"({"session_id":"sess-9"})", session));
    ASSERT_TRUE(parseJsonString(R"({"meet_hnd":77})", accepted));
    Json::Value validated;
    ASSERT_TRUE(parseJsonString(R"({"validated":true})", validated));
    // The answers follow the steps of the exchange: client key, its validation, login, and last
    // the submitted results.
    script.append(qvtest::standInAnswer("POST", "/api/get_client_key", key));
    script.append(qvtest::standInAnswer("POST", "/api/validate_client_key", validated));
    script.append(qvtest::standInAnswer("POST", "/api/login", session));
    script.append(qvtest::standInAnswer("POST", "/api/submit_xc_results", accepted));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    ProfileRoutesRace::signInAt(standIn, OnlineService::Tfrrs, "/api/");
    raceState().onlineSystem = kPlatformTfrrs;
    raceState().registrationPlatform = onlineServiceInfo(OnlineService::Tfrrs).regSystem;

    // The listing window's "TFRRS Results to" / "Online".
    r.race.write("XC.lst", profileListingLine("HEADER") + "meet_id: 1234\nname: Spring Open\n.end\n" +
                               profileListingLine("SELECT", "Bib") + profileListingLine("<", "5") +
                               profileListingLine("FIELD", "Name") + profileListingLine("FIELD HEADER", "athlete"));
    listingRunFlags().customResults = true;
    (void)runListingForOpenRace("XC.lst");
    listingRunFlags().customResults = false;
    ASSERT_TRUE(waitForListingReports(std::chrono::seconds(20)));

    std::vector<Json::Value> sent;
    for (const Json::Value& q : standIn.requests())
        if (q["path"].asString() == "/api/submit_xc_results") sent.push_back(q);
    const std::vector<ui::HeadlessUi::ShownBox> boxes = ui::HeadlessUi::instance().boxes();
    ASSERT_EQ(sent.size(), 1u) << (boxes.empty() ? "" : boxes[0].text);
    const Json::Value& meet = sent[0]["json"]["meet"];
    EXPECT_EQ(meet["meet_id"].asString(), "5150") << compactJsonText(meet);
    // The name still comes from the listing's title line and not from the chosen meet, "Hills". It
    // is everything after the colon of "name: Spring Open", so the leading space is part of it.
    EXPECT_EQ(meet["name"].asString(), " Spring Open");
}

}  // namespace
