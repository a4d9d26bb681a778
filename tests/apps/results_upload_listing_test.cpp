// RESULTS TO RunSignUp in the wired engine against the stand-in HTTPS service: the listing
// writes its results file and the worker posts exactly its rows to the set of that name.

#include "apps/qvserver/listing_printing.h"
#include "apps/qvserver/server_wiring.h"
#include "core/json_text.h"
#include "core/ui_host.h"
#include "listing/run_listing_file.h"
#include "online/race_online_clients.h"
#include "online/results_upload_listing.h"
#include "online/stand_in_helpers.h"
#include "online/upload_race_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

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
        ui::HeadlessUi::instance().reset();
        qvtest::writeUploadRaceFiles(race, "4321");
        setListingResultsPauses({std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
    }
    ~ResultsListingRace() {
        EXPECT_TRUE(waitForListingResultsUploads(std::chrono::seconds(20)));
        closeRaceOnlineClients();
        race.close();
        listingOutputsSlot().install(nullptr);
    }
};

TEST(ResultsUploadListing, ResultsToRunSignUpPostsTheListedRowsToTheNamedSet) {
    ResultsListingRace r;
    Json::Value script(Json::arrayValue);
    Json::Value login, sets, accepted;
    ASSERT_TRUE(parseJsonString(R"({"tmp_key":"k1","tmp_secret":"s1","user":{"user":{"first_name":"A"}}})", login));
    ASSERT_TRUE(parseJsonString(
        R"({"individual_results_sets":[{"individual_result_set_id":33,"individual_result_set_name":"Overall"}]})",
        sets));
    ASSERT_TRUE(parseJsonString(R"({"num_rows_inserted":2})", accepted));
    script.append(qvtest::standInAnswer("POST", "/rest/login/", login));
    script.append(qvtest::standInAnswer("GET", "/rest/race/4321/results/get-result-sets/", sets));
    script.append(qvtest::standInAnswer("POST", "/rest/race/4321/results/full-results/", accepted));
    Json::Value noFields;
    noFields["custom_fields"] = Json::arrayValue;
    script.append(qvtest::standInAnswer("GET", "/rest/race/4321/results/custom-fields/", noFields));
    script.append(qvtest::standInAnswer("POST", "/rest/race/4321/results/custom-fields/", noFields));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    ServiceSettings settings;
    settings.baseUrl = standIn.baseUrl("/rest/");
    settings.caFile = standIn.caFile();
    settings.timeoutSeconds = 10;
    auto client = std::make_shared<ServiceClient>(OnlineService::RunSignUp, settings);
    ASSERT_EQ(client->signIn("timer", "pw", true), OnlineStatus::Ok);
    raceOnlineClients()->install(client);

    r.race.write("RES.lst", resultsListingLine("EXPORT") + resultsListingLine("RUNSIGNUP EVENT", "10K") +
                                resultsListingLine("RESULTS CATEGORY", "Overall") +
                                resultsListingLine("RESULTS TO", "RunSignUp") + resultsListingLine("SELECT", "Bib") +
                                resultsListingLine("<", "3"));
    (void)runListingForOpenRace("RES.lst");
    ASSERT_TRUE(waitForListingResultsUploads(std::chrono::seconds(20)));

    std::string file = r.race.file("Overall.GRU");
    std::erase(file, '\r');
    ASSERT_FALSE(file.empty());
    std::vector<Json::Value> posts;
    for (const Json::Value& q : standIn.requests())
        if (q["path"].asString() == "/rest/race/4321/results/full-results/") posts.push_back(q);
    ASSERT_EQ(posts.size(), 1u) << (ui::HeadlessUi::instance().boxes().empty() ? "" : ui::HeadlessUi::instance().boxes()[0].text);
    EXPECT_EQ(posts[0]["form"]["event_id"][0].asString(), "222");
    EXPECT_EQ(posts[0]["form"]["individual_result_set_id"][0].asString(), "33");
    const std::string sent = posts[0]["form"]["request"][0].asString();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), '\n'), 3) << sent;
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
    script.append(qvtest::standInAnswer("POST", "/rest/login/", login));
    script.append(qvtest::standInAnswer("POST", "/rest/race/4321/results/csv-import/", accepted));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    ServiceSettings settings;
    settings.baseUrl = standIn.baseUrl("/rest/");
    settings.caFile = standIn.caFile();
    settings.timeoutSeconds = 10;
    auto client = std::make_shared<ServiceClient>(OnlineService::RunSignUp, settings);
    ASSERT_EQ(client->signIn("timer", "pw", true), OnlineStatus::Ok);
    raceOnlineClients()->install(client);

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
    ASSERT_EQ(requests.size(), 2u) << (boxes.empty() ? "" : boxes[0].text);
    const Json::Value& post = requests[1];
    EXPECT_EQ(post["path"].asString(), "/rest/race/4321/results/csv-import/");
    EXPECT_EQ(post["form"]["event_id"][0].asString(), "222");
    EXPECT_EQ(post["form"]["result_set_name"][0].asString(), "5K Run");
    EXPECT_EQ(post["form"]["request_format"][0].asString(), "csv");
    EXPECT_FALSE(post["form"].isMember("individual_result_set_id"));
    EXPECT_EQ(post["form"]["csv"][0].asString(), file) << "the header and rows as the listing wrote them";
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
