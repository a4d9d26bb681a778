// EXTERNAL REPORT TO in the wired engine against the stand-in HTTPS service: the listing
// writes its custom results and the report worker posts exactly its rows to the chosen race;
// closing the race waits for the report being sent and drops the ones still queued.

#include "apps/qvserver/server_wiring.h"
#include "core/json_text.h"
#include "core/ui_host.h"
#include "listing/listing_outputs.h"
#include "listing/run_listing_file.h"
#include "online/uploads/listing_reports.h"
#include "core/race_state.h"
#include "listing/listing_online_hooks.h"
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

// The listing reads a value from column 21, so the keyword is padded to 20 columns: "FIELD" gets
// 15 blanks before "Bib". A keyword without a value stays unpadded. resize would also cut a longer
// keyword, so keywords must fit in 20 characters.
std::string reportListingLine(const std::string& keyword, const std::string& value = "") {
    std::string text = keyword;
    if (!value.empty()) {
        text.resize(20, ' ');
        text += value;
    }
    return text + "\r\n";
}

// The 4321 in the path is the race id that the fixture passes to writeUploadRaceFiles; the two
// must change together.
const char* const kListingReportPath = "/rest/race/4321/custom-results/";

// The engine is wired before the race opens, so that the race registers the report worker.
struct ReportsWiredFirst {
    ReportsWiredFirst() { wireServerEngine(); }
};

// The members are built in the order they are declared, and the fixture depends on it: the folder,
// the change into it, the wiring, and only then the opened race. They are destroyed in the
// opposite order, so the folder goes last.
struct ReportListingRace {
    qvtest::TempDir work;
    qvtest::ScopedCurrentDir cwd{work.path()};
    ReportsWiredFirst wired;
    qvtest::SessionRace race{qvtest::uploadRaceOptions(qvtest::uploadFixtureEntrants()).opened()};

    ReportListingRace() {
        // The headless UI is one instance for the whole process, so boxes and notices of an
        // earlier test would otherwise be counted here.
        ui::HeadlessUi::instance().reset();
        qvtest::writeUploadRaceFiles(race, "4321");
        race.write("RunSignUp_placeholder_mapping.ini", "Name=\nBib=\n");
        // With both pauses at zero, the waits in these tests cover only the sending itself.
        setListingReportPauses({std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
    }
    ~ReportListingRace() {
        // Waits first, so that no report is still under way when the clients and then the race are
        // closed.
        EXPECT_TRUE(waitForListingReports(std::chrono::seconds(20)));
        closeRaceOnlineClients();
        race.close();
        // The slot is reached through a free function and outlives the fixture, so it is emptied
        // for the next test.
        listingOutputsSlot().install(nullptr);
    }
    // Scripts two answers in the order the requests come, the login and then the report, signs a
    // client in and installs it for the open race. The caller must keep the returned object while
    // reports are sent, since the client talks to it. The checks here are EXPECT because ASSERT
    // can only be used in functions that return void.
    std::unique_ptr<qvtest::ServiceStandIn> signedInStandIn(Json::Value reportAnswer) {
        Json::Value script(Json::arrayValue), login;
        EXPECT_TRUE(parseJsonString(R"({"tmp_key":"k1","tmp_secret":"s1","user":{"user":{"first_name":"A"}}})", login));
        script.append(qvtest::standInAnswer("POST", "/rest/login/", login));
        script.append(reportAnswer);
        auto standIn = std::make_unique<qvtest::ServiceStandIn>(script);
        EXPECT_TRUE(standIn->started());
        ServiceSettings settings;
        settings.baseUrl = standIn->baseUrl("/rest/");
        settings.caFile = standIn->caFile();
        settings.timeoutSeconds = 10;
        auto client = std::make_shared<ServiceClient>(OnlineService::RunSignUp, settings);
        EXPECT_EQ(client->signIn("timer", "pw", true), OnlineStatus::Ok);
        raceOnlineClients()->install(client);
        return standIn;
    }
    void writeListing() {
        // Selects bibs below 5. The two FIELD lines become the columns of a row, so column 0 is
        // the bib and column 1 the name.
        race.write("REP.lst", reportListingLine("EXTERNAL REPORT TO", "runsignup") +
                                  reportListingLine("SELECT", "Bib") + reportListingLine("<", "5") +
                                  reportListingLine("FIELD", "Bib") + reportListingLine("FIELD", "Name"));
    }
};

// Picks out the posts by path, which leaves the login request out of the counts.
std::vector<Json::Value> reportRequests(const qvtest::ServiceStandIn& standIn) {
    std::vector<Json::Value> out;
    for (const Json::Value& q : standIn.requests())
        if (q["path"].asString() == kListingReportPath) out.push_back(q);
    return out;
}

TEST(ListingReports, ExternalReportToRunSignUpPostsTheListedRowsToTheChosenRace) {
    ReportListingRace r;
    Json::Value accepted;
    accepted["success"] = true;
    Json::Value answer = qvtest::standInAnswer("POST", kListingReportPath, accepted);
    answer["expect_report_rows"] = 4;  // bibs 0 (the bandit record), 1, 2 and 4: record 3 is deleted
    auto standIn = r.signedInStandIn(answer);
    r.writeListing();
    (void)runListingForOpenRace("REP.lst");
    // The post is made by the worker, not by the run, so the requests may be looked at only once
    // the worker is idle.
    ASSERT_TRUE(waitForListingReports(std::chrono::seconds(20)));

    const std::vector<Json::Value> posts = reportRequests(*standIn);
    const std::vector<ui::HeadlessUi::ShownBox> boxes = ui::HeadlessUi::instance().boxes();
    ASSERT_EQ(posts.size(), 1u) << (boxes.empty() ? "" : boxes[0].text);
    // The message after << is evaluated only when the check fails, and then boxes has a first
    // element; with an empty list boxes[0] is not touched.
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    EXPECT_TRUE(ui::HeadlessUi::instance().notices().empty());
    const Json::Value& report = posts[0]["report_json"];
    EXPECT_EQ(posts[0]["form"]["race_id"][0].asString(), "4321");
    // The expected year is taken from the report's own date, so the test holds in whatever year it
    // runs.
    EXPECT_EQ(posts[0]["form"]["year"][0].asString(), report["metadata"]["datetime"].asString().substr(0, 4));
    const Json::Value& rows = report["segments"][0]["rows"];
    ASSERT_EQ(rows.size(), 4u) << posts[0]["body"].asString();
    // The rows are bibs 0, 1, 2 and 4, so index 3 is bib 4 and index 1 is bib 1. The apostrophe in
    // the name must arrive unchanged.
    EXPECT_EQ(rows[3][0].asString(), "4");
    EXPECT_EQ(rows[1][1].asString(), "Ann O'Neil");
}

TEST(ListingReports, ReportsWithoutASignInOrRaceAreToldAndNotSent) {
    // No client is installed at first, so the first run stops at the sign-in check. The second
    // half signs in and takes the race choice away, which leaves the next check to stop it.
    ReportListingRace r;
    r.writeListing();
    (void)runListingForOpenRace("REP.lst");
    ASSERT_TRUE(waitForListingReports(std::chrono::seconds(20)));
    std::vector<ui::HeadlessUi::ShownBox> boxes = ui::HeadlessUi::instance().boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "Before sending a report to the web\nyou must first sign in.");

    Json::Value accepted;
    accepted["success"] = true;
    auto standIn = r.signedInStandIn(qvtest::standInAnswer("POST", kListingReportPath, accepted));
    std::filesystem::remove(r.race / "RunSignUpRace.txt");
    // Clears the first run's box, which would otherwise satisfy the check that a box was shown.
    ui::HeadlessUi::instance().reset();
    (void)runListingForOpenRace("REP.lst");
    ASSERT_TRUE(waitForListingReports(std::chrono::seconds(20)));
    boxes = ui::HeadlessUi::instance().boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "You must select an event first");
    // An answer for the post was scripted, so an accepted report would have appeared here.
    EXPECT_TRUE(reportRequests(*standIn).empty());
}

TEST(ListingReports, ARefusedReportIsToldWithANotice) {
    ReportListingRace r;
    Json::Value refused;
    // The service's own error_msg is expected word for word in a notice, with no box beside it.
    refused["error"]["error_msg"] = "Race is locked";
    auto standIn = r.signedInStandIn(qvtest::standInAnswer("POST", kListingReportPath, refused));
    r.writeListing();
    (void)runListingForOpenRace("REP.lst");
    ASSERT_TRUE(waitForListingReports(std::chrono::seconds(20)));
    // A refusal ends the matter: the report is not posted a second time.
    EXPECT_EQ(reportRequests(*standIn).size(), 1u);
    const auto notices = ui::HeadlessUi::instance().notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "Race is locked");
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
}

// To Pellmark the listing's custom results go as the JSON body with the Bearer token, to the
// event of the chosen Pellmark race.
TEST(ListingReports, ExternalReportToPellmarkPostsTheDocumentAsJson) {
    ReportListingRace r;
    qvtest::ServiceKeyLines() << "Pellmark client id=pid\nPellmark client secret=psec\n";
    // The eventId 41 given here is the 41 in the path that the post must go to.
    r.race.write("PellmarkRace.txt", R"({"eventId":"41","name":"Lake"})");
    Json::Value script(Json::arrayValue), token;
    // The access_token of this answer must come back as the Bearer value that the next scripted
    // answer expects.
    ASSERT_TRUE(parseJsonString(R"({"data":{"access_token":"pm-tok-5","expires_in":3600}})", token));
    script.append(qvtest::standInAnswer("POST", "/api/oauth/authorize", token));
    Json::Value answer = qvtest::standInAnswer("POST", "/api/v1/events/41/results/quoravel", Json::objectValue);
    answer["expect_report_rows"] = 4;
    answer["expect"]["headers"]["Authorization"] = "Bearer pm-tok-5";
    script.append(answer);
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    ServiceSettings settings;
    settings.baseUrl = standIn.baseUrl("/api/");
    settings.caFile = standIn.caFile();
    settings.timeoutSeconds = 10;
    auto client = std::make_shared<ServiceClient>(OnlineService::Pellmark, settings);
    ASSERT_EQ(client->signIn("timer", "pw", true), OnlineStatus::Ok);
    raceOnlineClients()->install(client);
    raceState().onlineSystem = kPlatformPellmark;
    r.race.write("PEL.lst", reportListingLine("EXTERNAL REPORT TO", "pellmark") + reportListingLine("SELECT", "Bib") +
                                reportListingLine("<", "5") + reportListingLine("FIELD", "Name"));
    (void)runListingForOpenRace("PEL.lst");
    ASSERT_TRUE(waitForListingReports(std::chrono::seconds(20)));
    // This global is put back only after the wait above, when the worker has finished with it.
    raceState().onlineSystem = 0;
    qvtest::clearServiceKeys();

    std::vector<Json::Value> posts;
    for (const Json::Value& q : standIn.requests())
        if (q["path"].asString() == "/api/v1/events/41/results/quoravel") posts.push_back(q);
    const auto boxes = ui::HeadlessUi::instance().boxes();
    ASSERT_EQ(posts.size(), 1u) << (boxes.empty() ? "" : boxes[0].text);
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    // This listing has only the Name field, so the name is in column 0; row 0 is bib 0 and row 1
    // is bib 1.
    EXPECT_EQ(posts[0]["json"]["segments"][0]["rows"][1][0].asString(), "Ann O'Neil");
}

// The report worker belongs to the open race: closing it waits for the report being sent and
// drops the next one, so nothing is sent for a race that is gone.
TEST(ListingReports, RaceCloseJoinsTheReportWorker) {
    // Held by pointer so that the fixture can be destroyed at a chosen moment, before the service
    // object declared after it.
    auto r = std::make_unique<ReportListingRace>();
    Json::Value accepted;
    accepted["success"] = true;
    Json::Value slow = qvtest::standInAnswer("POST", kListingReportPath, accepted);
    // The slow answer keeps the first report under way for 1.5 seconds, long enough for the close
    // to meet it with the second still queued.
    slow["delay_ms"] = 1500;
    auto standIn = r->signedInStandIn(slow);
    r->writeListing();
    (void)runListingForOpenRace("REP.lst");
    (void)runListingForOpenRace("REP.lst");
    // The first report is on its way when the race closes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (reportRequests(*standIn).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(reportRequests(*standIn).size(), 1u);
    r->race.close();
    // A zero timeout asks for the present state without waiting, so it shows that close itself did
    // the waiting.
    EXPECT_TRUE(waitForListingReports(std::chrono::milliseconds(0))) << "the worker is idle once the race is closed";
    // Leaves time for a late post to show up before the requests are counted again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(reportRequests(*standIn).size(), 1u) << "the queued report was dropped";
    // Without this the service object, declared later, would be destroyed first and the fixture's
    // cleanup would run without it.
    r.reset();
}

}  // namespace
