// RESULTS TO in the wired engine against the stand-in HTTPS service: the listing writes its
// results file and the worker posts exactly its rows to the set of that name, on the
// service's own client and chosen race.

#include "apps/qvserver/server_listing_outputs.h"
#include "apps/qvserver/server_wiring.h"
#include "core/json_text.h"
#include "core/ui_host.h"
#include "listing/run_listing_file.h"
#include "online/race_online_clients.h"
#include "online/uploads/results_upload_listing.h"
#include "support/stand_in_helpers.h"
#include "support/upload_race_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

// Signs the service in at the stand-in and makes it the race's client; false when it refused.
bool installSignedInClient(qvtest::ServiceStandIn& standIn, OnlineService service) {
    ServiceSettings settings;
    settings.baseUrl = standIn.baseUrl("/rest/");
    settings.caFile = standIn.caFile();
    settings.timeoutSeconds = 10;
    auto client = std::make_shared<ServiceClient>(service, settings);
    if (client->signIn("timer", "pw", true) != OnlineStatus::Ok) return false;
    raceOnlineClients()->install(client);
    return true;
}

// Builds one listing line: the keyword is padded with blanks to 20 characters and the value
// follows. "RESULTS TO" has 10 characters, so it gets 10 blanks before "MyLaps". Without a value
// there is no padding, and "EXPORT" gives "EXPORT\r\n". A keyword longer than 20 characters would
// be cut by the resize.
std::string resultsListingLine(const std::string& keyword, const std::string& value = "") {
    std::string text = keyword;
    if (!value.empty()) {
        text.resize(20, ' ');
        text += value;
    }
    return text + "\r\n";
}

struct ResultsListingRace {
    qvtest::TempDir work;
    qvtest::ScopedCurrentDir cwd{work.path()};
    qvtest::SessionRace race{qvtest::uploadRaceOptions(qvtest::uploadFixtureEntrants()).opened()};

    ResultsListingRace() {
        wireServerEngine();
        // The UI is one instance for the whole process. Boxes left by an earlier test would break
        // the checks that count them.
        ui::HeadlessUi::instance().reset();
        // 4321 is the race id that returns in the request paths, as in /rest/race/4321/results/.
        // This also leaves RunSignUpRace.txt in the race, which later tests read and move.
        qvtest::writeUploadRaceFiles(race, "4321");
        setListingResultsPauses(
            {std::chrono::milliseconds(0), std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
    }
    // The worker may still be using the clients and the race, so the uploads are waited for before
    // either is closed. EXPECT is used because a fatal assertion returns at once, which a
    // destructor does not allow and which would skip the closing steps. This also runs when an
    // ASSERT ends a test early.
    ~ResultsListingRace() {
        EXPECT_TRUE(waitForListingResultsUploads(std::chrono::seconds(20)));
        closeRaceOnlineClients();
        race.close();
        listingOutputsSlot().install(nullptr);
    }
};

TEST(ResultsUploadListing, ResultsToRunSignUpPostsTheListedRowsToTheNamedSet) {
    ResultsListingRace r;
    // One answer for each request of the upload: the sign-in, the lookup of the sets, the rows,
    // then the reading and writing of the custom fields.
    Json::Value script(Json::arrayValue);
    Json::Value login, sets, accepted;
    ASSERT_TRUE(parseJsonString(R"({"tmp_key":"k1","tmp_secret":"s1","user":{"user":{"first_name":"A"}}})", login));
    // The set's name equals the listing's RESULTS CATEGORY, which is how "Overall" becomes the id
    // 33 expected in the post.
    ASSERT_TRUE(parseJsonString(
        R"({"individual_results_sets":[{"individual_result_set_id":33,"individual_result_set_name":"Overall"}]})",
        sets));
    ASSERT_TRUE(parseJsonString(R"({"num_rows_inserted":2})", accepted));
    script.append(qvtest::standInAnswer("POST", "/rest/login/", login));
    script.append(qvtest::standInAnswer("GET", "/rest/race/4321/results/get-result-sets/", sets));
    script.append(qvtest::standInAnswer("POST", "/rest/race/4321/results/full-results/", accepted));
    Json::Value noFields;
    // Assigning the type constant stores an empty array, so the answer reads {"custom_fields":[]}.
    // It serves both the GET and the POST.
    noFields["custom_fields"] = Json::arrayValue;
    script.append(qvtest::standInAnswer("GET", "/rest/race/4321/results/custom-fields/", noFields));
    script.append(qvtest::standInAnswer("POST", "/rest/race/4321/results/custom-fields/", noFields));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    ASSERT_TRUE(installSignedInClient(standIn, OnlineService::RunSignUp));

    // SELECT Bib with "<" 3 narrows the listing to two entrants. The event is given by name, and
    // the post must carry its id, 222.
    r.race.write("RES.lst", resultsListingLine("EXPORT") + resultsListingLine("RUNSIGNUP EVENT", "10K") +
                                resultsListingLine("RESULTS CATEGORY", "Overall") +
                                resultsListingLine("RESULTS TO", "RunSignUp") + resultsListingLine("SELECT", "Bib") +
                                resultsListingLine("<", "3"));
    (void)runListingForOpenRace("RES.lst");
    // The posts are made on a worker and can come after the listing has returned, so the requests
    // are read only after this wait.
    ASSERT_TRUE(waitForListingResultsUploads(std::chrono::seconds(20)));

    // The results file takes its name from the category. Its carriage returns are dropped because
    // the posted text ends its lines with \n alone.
    std::string file = r.race.file("Overall.GRU");
    std::erase(file, '\r');
    // On an empty text find would return npos and the substr below would throw, so the test stops
    // here instead.
    ASSERT_FALSE(file.empty());
    std::vector<Json::Value> posts;
    for (const Json::Value& q : standIn.requests())
        if (q["path"].asString() == "/rest/race/4321/results/full-results/") posts.push_back(q);
    // Must be fatal, since posts[0] is read next. On failure the first message box is printed, as
    // it may tell why nothing was sent.
    ASSERT_EQ(posts.size(), 1u) << (ui::HeadlessUi::instance().boxes().empty() ? "" : ui::HeadlessUi::instance().boxes()[0].text);
    EXPECT_EQ(posts[0]["form"]["event_id"][0].asString(), "222");
    EXPECT_EQ(posts[0]["form"]["individual_result_set_id"][0].asString(), "33");
    const std::string sent = posts[0]["form"]["request"][0].asString();
    // Three line ends: the header and two rows, each closed by a newline.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\n'), 3) << sent;
    // Everything from the first newline on is compared here and the header separately below, so a
    // failure shows which of the two differs.
    EXPECT_EQ(sent.substr(sent.find('\n')), file.substr(file.find('\n'))) << "the rows as the listing wrote them";
    EXPECT_EQ(sent.substr(0, sent.find('\n')), file.substr(0, file.find('\n')));
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
}

// RESULTS TO "RunSignUp Custom": the rows go as a CSV import that names the set, so the
// service finds or makes it; no set is looked up or made here.
TEST(ResultsUploadListing, ResultsToRunSignUpCustomImportsTheRowsByTheSetName) {
    ResultsListingRace r;
    Json::Value script(Json::arrayValue);
    Json::Value login, accepted;
    ASSERT_TRUE(parseJsonString(R"({"tmp_key":"k1","tmp_secret":"s1","user":{"user":{"first_name":"A"}}})", login));
    ASSERT_TRUE(parseJsonString(R"({"num_rows_inserted":2})", accepted));
    // Only the sign-in and the import are answered, as no other request is expected.
    script.append(qvtest::standInAnswer("POST", "/rest/login/", login));
    script.append(qvtest::standInAnswer("POST", "/rest/race/4321/results/csv-import/", accepted));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    ASSERT_TRUE(installSignedInClient(standIn, OnlineService::RunSignUp));

    // The category "5K Run" differs from the event "10K", so the checks below can tell whether the
    // set's name comes from the category and not from the event.
    r.race.write("CSV.lst", resultsListingLine("EXPORT") + resultsListingLine("RUNSIGNUP EVENT", "10K") +
                                resultsListingLine("RESULTS CATEGORY", "5K Run") +
                                resultsListingLine("RESULTS TO", "RunSignUp Custom") +
                                resultsListingLine("SELECT", "Bib") + resultsListingLine("<", "3"));
    (void)runListingForOpenRace("CSV.lst");
    ASSERT_TRUE(waitForListingResultsUploads(std::chrono::seconds(20)));

    std::string file = r.race.file("5K Run.GRU");
    std::erase(file, '\r');
    ASSERT_FALSE(file.empty());
    const auto boxes = ui::HeadlessUi::instance().boxes();
    const std::vector<Json::Value> requests = standIn.requests();
    // The exact total proves that no set was looked up or made. Since the sign-in came first,
    // requests[1] is the import.
    ASSERT_EQ(requests.size(), 2u) << (boxes.empty() ? "" : boxes[0].text);
    const Json::Value& post = requests[1];
    EXPECT_EQ(post["path"].asString(), "/rest/race/4321/results/csv-import/");
    EXPECT_EQ(post["form"]["event_id"][0].asString(), "222");
    EXPECT_EQ(post["form"]["result_set_name"][0].asString(), "5K Run");
    EXPECT_EQ(post["form"]["request_format"][0].asString(), "csv");
    EXPECT_FALSE(post["form"].isMember("individual_result_set_id"));
    // Unlike the full-results tests, the whole text is compared at once, header included.
    EXPECT_EQ(post["form"]["csv"][0].asString(), file) << "the header and rows as the listing wrote them";
    EXPECT_TRUE(boxes.empty());
}

// RESULTS TO MyLaps and Quoravel Results: the same upload as RunSignUp's, on the client and
// chosen race of the named service; the set is found by its name in the named event.
TEST(ResultsUploadListing, ResultsToMyLapsAndTheResultsServicePostTheRowsToTheirOwnService) {
    struct Case {
        const char* value;
        OnlineService service;
        // The file in which the named service's chosen race is kept.
        const char* raceFile;
    };
    const Case cases[] = {
        {"MyLaps", OnlineService::MyLaps, "MyLapsRace.txt"},
        {"Quoravel Results", OnlineService::QuoravelResults, "RunSignUpRace.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ResultsListingRace r;
        const std::string race = r.race.file("RunSignUpRace.txt");
        // The chosen race is moved to the service's own file. For MyLaps this leaves
        // RunSignUpRace.txt empty, so a run that read the wrong file would find no race. For
        // Quoravel Results both names are the same file, so it must be emptied before it is
        // written; the other order would wipe it.
        r.race.write("RunSignUpRace.txt", "");
        r.race.write(c.raceFile, race);
        Json::Value script(Json::arrayValue);
        Json::Value login, sets, accepted, noFields;
        ASSERT_TRUE(parseJsonString(R"({"tmp_key":"k1","tmp_secret":"s1","user":{"user":{"first_name":"A"}}})", login));
        ASSERT_TRUE(parseJsonString(
            R"({"individual_results_sets":[{"individual_result_set_id":44,"individual_result_set_name":"Overall"}]})",
            sets));
        ASSERT_TRUE(parseJsonString(R"({"num_rows_inserted":2})", accepted));
        noFields["custom_fields"] = Json::arrayValue;
        script.append(qvtest::standInAnswer("POST", "/rest/login/", login));
        script.append(qvtest::standInAnswer("GET", "/rest/race/4321/results/get-result-sets/", sets));
        script.append(qvtest::standInAnswer("POST", "/rest/race/4321/results/full-results/", accepted));
        script.append(qvtest::standInAnswer("GET", "/rest/race/4321/results/custom-fields/", noFields));
        script.append(qvtest::standInAnswer("POST", "/rest/race/4321/results/custom-fields/", noFields));
        qvtest::ServiceStandIn standIn(script);
        ASSERT_TRUE(standIn.started());
        ASSERT_TRUE(installSignedInClient(standIn, c.service));

        r.race.write("RES.lst", resultsListingLine("EXPORT") + resultsListingLine("RUNSIGNUP EVENT", "10K") +
                                    resultsListingLine("RESULTS CATEGORY", "Overall") +
                                    resultsListingLine("RESULTS TO", c.value) + resultsListingLine("SELECT", "Bib") +
                                    resultsListingLine("<", "3"));
        (void)runListingForOpenRace("RES.lst");
        ASSERT_TRUE(waitForListingResultsUploads(std::chrono::seconds(20)));

        std::string file = r.race.file("Overall.GRU");
        std::erase(file, '\r');
        ASSERT_FALSE(file.empty());
        const auto boxes = ui::HeadlessUi::instance().boxes();
        std::vector<Json::Value> posts;
        for (const Json::Value& q : standIn.requests())
            if (q["path"].asString() == "/rest/race/4321/results/full-results/") posts.push_back(q);
        ASSERT_EQ(posts.size(), 1u) << (boxes.empty() ? "" : boxes[0].text);
        EXPECT_EQ(posts[0]["form"]["event_id"][0].asString(), "222");
        EXPECT_EQ(posts[0]["form"]["individual_result_set_id"][0].asString(), "44");
        const std::string sent = posts[0]["form"]["request"][0].asString();
        EXPECT_EQ(std::count(sent.begin(), sent.end(), '\n'), 3) << sent;
        EXPECT_EQ(sent.substr(sent.find('\n')), file.substr(file.find('\n'))) << "the rows as the listing wrote them";
        EXPECT_TRUE(boxes.empty());
    }
}

// Without the event or the set named, or without a sign-in or chosen race of the named
// service, the run says so and nothing is sent.
TEST(ResultsUploadListing, ResultsToWithoutItsSelectionsSaysSoAndSendsNothing) {
    struct Case {
        const char* name;
        // Held as a string because the cases join it at run time; a pointer into such a temporary
        // would dangle.
        std::string header;
        const char* raceFile;  // the service's chosen race file; empty: none chosen
        bool signedIn;
        const char* box;
    };
    const std::string event = resultsListingLine("RUNSIGNUP EVENT", "10K");
    const std::string category = resultsListingLine("RESULTS CATEGORY", "Overall");
    // Each case spoils one condition and keeps the others, so the box can only come from that one.
    const Case cases[] = {
        {"MyLaps without an event", category + resultsListingLine("RESULTS TO", "MyLaps"), "MyLapsRace.txt", true,
         "You must specify an Event"},
        {"MyLaps without a category", event + resultsListingLine("RESULTS TO", "MyLaps"), "MyLapsRace.txt", true,
         "You must specify a Category"},
        {"MyLaps not signed in", event + category + resultsListingLine("RESULTS TO", "MyLaps"), "MyLapsRace.txt",
         false, "You must sign in to MyLaps before uploading results"},
        {"MyLaps without a chosen race", event + category + resultsListingLine("RESULTS TO", "MyLaps"), "", true,
         "Please select a race before attempting to upload results."},
        {"results service, no such event",
         resultsListingLine("RUNSIGNUP EVENT", "Relay") + category + resultsListingLine("RESULTS TO", "Quoravel Results"),
         "RunSignUpRace.txt", true, "The race has no event named Relay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultsListingRace r;
        const std::string race = r.race.file("RunSignUpRace.txt");
        r.race.write("RunSignUpRace.txt", "");
        // With an empty name nothing is written back, and the emptied RunSignUpRace.txt leaves the
        // race without a chosen one.
        if (*c.raceFile) r.race.write(c.raceFile, race);
        Json::Value script(Json::arrayValue);
        Json::Value login;
        ASSERT_TRUE(parseJsonString(R"({"tmp_key":"k1","tmp_secret":"s1","user":{"user":{"first_name":"A"}}})", login));
        script.append(qvtest::standInAnswer("POST", "/rest/login/", login));
        qvtest::ServiceStandIn standIn(script);
        ASSERT_TRUE(standIn.started());
        if (c.signedIn) {
            // The service follows from the race file: RunSignUpRace.txt means Quoravel Results,
            // and anything else, the empty name included, means MyLaps. This must agree with the
            // RESULTS TO line in the case's header.
            const OnlineService service = std::string(c.raceFile) == "RunSignUpRace.txt" ? OnlineService::QuoravelResults
                                                                                        : OnlineService::MyLaps;
            ASSERT_TRUE(installSignedInClient(standIn, service));
        }

        r.race.write("RES.lst", resultsListingLine("EXPORT") + c.header + resultsListingLine("SELECT", "Bib") +
                                    resultsListingLine("<", "3"));
        (void)runListingForOpenRace("RES.lst");
        // Waited for even though nothing should be sent, since a late post would otherwise escape
        // the count below.
        ASSERT_TRUE(waitForListingResultsUploads(std::chrono::seconds(20)));

        const auto boxes = ui::HeadlessUi::instance().boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.box);
        // One request when signed in, none for "MyLaps not signed in". The unknown event "Relay"
        // is therefore refused without asking the service.
        EXPECT_EQ(standIn.requests().size(), c.signedIn ? 1u : 0u) << "only the sign-in";
    }
}

}  // namespace
