// Pellmark's team tables against the stand-in HTTPS service: pages of 25 while a page is full,
// teams then team types, the bearer token on each request; a participant's team and team type
// come out through the sink; a failed request stops the load.

#include "core/json_text.h"
#include "online/downloads/pellmark_teams.h"
#include "online/clients/service_keys.h"
#include "support/stand_in_helpers.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

namespace {

// loadPellmarkTeamTables() fills the tables behind pellmarkTeamTables() from scripted replies, and
// addPellmarkTeam() then looks a participant's team up in them and passes names and values to a
// sink. The load has to come first, since the lookup is given only the participant's JSON and no
// client. The tables are shared by the whole process, so the fixture empties them before and after
// each test. The requests the service recorded show which pages were asked for.
Json::Value pellmarkReply(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(parseJsonString(text, value)) << text;
    return value;
}

// Teams first..last, team 3 of type 1.
Json::Value teamsPage(int first, int last) {
    Json::Value page;
    // Set as an array explicitly, so that a range with no teams still gives an empty list and not
    // a null.
    page["data"] = Json::Value(Json::arrayValue);
    for (int id = first; id <= last; ++id) {
        Json::Value team;
        team["teamId"] = id;
        team["teamName"] = "T" + std::to_string(id);
        if (id == 3) team["teamTypeId"] = 1;
        page["data"].append(team);
    }
    return page;
}

class PellmarkTeamsTest : public ::testing::Test {
protected:
    void SetUp() override {
        pellmarkTeamTables() = {};
        qvtest::ServiceKeyLines() << "Pellmark client id=pid\nPellmark client secret=psec\n";
    }
    void TearDown() override {
        pellmarkTeamTables() = {};
        qvtest::clearServiceKeys();
    }
    // Puts the sign-in reply ahead of the test's own answers, because signedIn() makes that
    // request before any table is loaded.
    static Json::Value withSignIn(std::vector<Json::Value> answers) {
        Json::Value list(Json::arrayValue);
        list.append(qvtest::standInAnswer(
            "POST", "/api/oauth/authorize",
            pellmarkReply(R"({"data":{"access_token":"pm-tok-5","expires_in":3600}})")));
        for (Json::Value& a : answers) list.append(std::move(a));
        return list;
    }
    static std::shared_ptr<ServiceClient> signedIn(const qvtest::ServiceStandIn& standIn) {
        ServiceSettings settings;
        settings.baseUrl = standIn.baseUrl("/api/");
        settings.caFile = standIn.caFile();
        settings.timeoutSeconds = 5;
        auto client = std::make_shared<ServiceClient>(OnlineService::Pellmark, settings);
        // Non-fatal, as gtest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_EQ(client->signIn("timer", "pw", true), OnlineStatus::Ok);
        return client;
    }
};

TEST_F(PellmarkTeamsTest, TwentySixTeamsTakeTwoPagesAndAParticipantGetsItsTeamAndType) {
    // Put in before the load and absent from the replies, so it is still there afterwards only if
    // the load merges into the table: 26 teams read plus this one make 27.
    pellmarkTeamTables().teams[900] = pellmarkReply(R"({"teamId":900,"teamName":"Kept"})");
    // The first page is full at 25, so a second is requested from offset 25. That one holds a
    // single team and ends the list. The types page is short as well, so it is requested once.
    qvtest::ServiceStandIn standIn(withSignIn({
        qvtest::standInAnswer("GET", "/api/v1/events/41/teams", teamsPage(1, 25)),
        qvtest::standInAnswer("GET", "/api/v1/events/41/teams", teamsPage(26, 26)),
        qvtest::standInAnswer("GET", "/api/v1/events/41/teams/types",
                              pellmarkReply(R"({"data":[{"teamTypeId":1,"teamTypeName":"Corporate"}]})")),
    }));
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(standIn);
    // Starts as false, so the true checked below has to come from the load.
    bool teamsSeen = false;
    ASSERT_TRUE(loadPellmarkTeamTables(*client, "41", teamsSeen));
    EXPECT_TRUE(teamsSeen);

    std::vector<std::pair<std::string, std::string>> pages;  // path, offset
    for (const Json::Value& r : standIn.requests()) {
        // Leaves out the POST of the sign-in, which has no paging parameters.
        if (r["method"].asString() != "GET") continue;
        pages.emplace_back(r["path"].asString(), r["query"]["offset"][0].asString());
        EXPECT_EQ(r["query"]["limit"][0].asString(), "25");
        EXPECT_EQ(qvtest::requestHeader(r, "Authorization"), "Bearer pm-tok-5");
    }
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"/api/v1/events/41/teams", "0"}, {"/api/v1/events/41/teams", "25"}, {"/api/v1/events/41/teams/types", "0"}};
    EXPECT_EQ(pages, expected);
    EXPECT_EQ(pellmarkTeamTables().teams.size(), 27u) << "a load keeps the entries it does not read";

    struct Case {
        const char* participant;
        std::vector<std::pair<std::string, std::string>> stored;
    };
    // Team 3 yields teamTypeId twice, once from the team and once from its type, and pairs in a
    // vector keep both the repeat and the order. Team 26 has no type, so only its id and name come
    // out. An unknown id, an id sent as text and a null id store nothing, yet the call still
    // returns true.
    const Case cases[] = {
        {R"({"teamId":3})",
         {{"teamId", "3"}, {"teamName", "T3"}, {"teamTypeId", "1"}, {"teamTypeId", "1"}, {"teamTypeName", "Corporate"}}},
        {R"({"teamId":26})", {{"teamId", "26"}, {"teamName", "T26"}}},
        {R"({"teamId":77})", {}},
        {R"({"teamId":"3"})", {}},
        {R"({"teamId":null})", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> stored;
        EXPECT_TRUE(addPellmarkTeam(pellmarkReply(c.participant), 15, [&](const std::string& n, const std::string& t) {
            stored.emplace_back(n, t);
            return true;
        }));
        EXPECT_EQ(stored, c.stored) << c.participant;
    }
}

TEST_F(PellmarkTeamsTest, AFailedRequestStopsTheLoad) {
    // An empty page is not a full one, so the load moves on from teams to types, where the 500
    // reply ends it.
    qvtest::ServiceStandIn standIn(withSignIn({
        qvtest::standInAnswer("GET", "/api/v1/events/41/teams", pellmarkReply(R"({"data":[]})")),
        qvtest::standInAnswer("GET", "/api/v1/events/41/teams/types", pellmarkReply(R"({"error":"down"})"), 500),
    }));
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(standIn);
    // Starts as true, the opposite of what is expected, which shows that the load sets it even
    // when it fails later.
    bool teamsSeen = true;
    EXPECT_FALSE(loadPellmarkTeamTables(*client, "41", teamsSeen));
    EXPECT_FALSE(teamsSeen) << "an empty page of teams holds none";
}

}  // namespace
