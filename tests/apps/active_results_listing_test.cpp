// RESULTS TO Active in the wired engine: a listing of the race's 5K runs and its columns,
// times and division places reach the stand-in's Active service as the route and its
// participants.

#include "apps/qvserver/server_listing_outputs.h"
#include "apps/qvserver/server_wiring.h"
#include "core/registry.h"
#include "core/ui_host.h"
#include "listing/run_listing_file.h"
#include "online/clients/active_works_events.h"
#include "online/race_online_clients.h"
#include "online/clients/service_keys.h"
#include "support/stand_in_helpers.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

std::string activeListingLine(const std::string& keyword, const std::string& value = "") {
    std::string text = keyword;
    if (!value.empty()) {
        // The value starts after 20 characters, so "FIELD" is followed by 15 blanks. resize would
        // also cut a longer keyword; the longest here, "ACTIVE WORKS ROUTE", has 18.
        text.resize(20, ' ');
        text += value;
    }
    return text + "\r\n";
}

TEST(ActiveResultsListing, ResultsToActivePostsTheListedRecordsToTheNamedRoute) {
    qvtest::TempDir work;
    qvtest::ScopedCurrentDir cwd{work.path()};
    qvtest::SessionRace race;
    ASSERT_TRUE(race.open());
    wireServerEngine();
    ui::HeadlessUi::instance().reset();
    ASSERT_TRUE(openRegKey() && writeRegString("ActiveWorks token", "aw-listing-token"));
    closeRegKey();
    qvtest::ServiceKeyLines() << kActiveApplicationIdKey << "=417\n";
    race.write(kActiveEventFile, R"({"externalId":"Run5K"})");

    qvtest::ServiceStandIn standIn(Json::Value(Json::arrayValue));
    ASSERT_TRUE(standIn.started());
    ServiceSettings settings;
    settings.baseUrl = standIn.baseUrl("/rest/");
    settings.caFile = standIn.caFile();
    settings.timeoutSeconds = 10;
    raceOnlineClients()->install(std::make_shared<ServiceClient>(OnlineService::ActiveWorks, settings));

    // FIELD HEADER applies to the FIELD line just before it, which is why the Sex column arrives
    // below under the key Gender.
    race.write("ACT.lst", activeListingLine("RESULTS TO", "Active") +
                              activeListingLine("ACTIVE WORKS ROUTE", "Half - Marathon 2") +
                              activeListingLine("FIELD", "Name") + activeListingLine("FIELD", "Sex") +
                              activeListingLine("FIELD HEADER", "Gender") + activeListingLine("EVENT", "5K") +
                              activeListingLine("RATE", "3.1") + activeListingLine("DIVISION PLACE", "Name"));
    (void)runListingForOpenRace("ACT.lst");

    std::vector<std::string> calls;
    Json::Value route, participants;
    for (const Json::Value& q : standIn.requests()) {
        calls.push_back(q["method"].asString() + " " + q["path"].asString());
        if (q["path"].asString().ends_with("/routes")) route = q["json"];
        if (q["path"].asString().ends_with("/participants")) participants = q["json"];
    }
    const std::string routes = "/rest/result-external-rest-api/events/Run5K/routes";
    // Comparing the whole vector fixes the order and the number of calls: the route is deleted
    // before it is posted, and its participants go last. The path carries the route's name without
    // its blanks and hyphen.
    ASSERT_EQ(calls, (std::vector<std::string>{"GET " + routes + "/", "DELETE " + routes + "/HalfMarathon2",
                                               "POST " + routes, "POST " + routes + "/HalfMarathon2/participants"}))
        << ::testing::PrintToString(ui::HeadlessUi::instance().boxes().empty()
                                        ? std::string()
                                        : ui::HeadlessUi::instance().boxes()[0].text);
    EXPECT_EQ(route["routeLocations"][1]["name"].asString(), "5K");
    ASSERT_EQ(participants.size(), 3u) << participants;
    const Json::Value& first = participants[0];
    EXPECT_EQ(first["Name"].asString(), "JOHN SMITH");
    EXPECT_EQ(first["Gender"].asString(), "MALE");
    EXPECT_EQ(first["splitResults"][1]["splitTime"].asString(), "PT0H30M0.0S");
    // The 3.1 of the RATE line over the half hour of the split: 3.1 / 0.5 = 6.2.
    EXPECT_DOUBLE_EQ(first["averageSpeed"].asDouble(), 6.2);
    EXPECT_EQ(participants[2]["divisionRanks"][0]["rank"].asInt(), 3);
    ASSERT_EQ(first["divisionRanks"].size(), 2u) << first;
    // rfind with position 0 can match only at the start, so this is a prefix test; the text after
    // the name is left open.
    EXPECT_EQ(first["divisionRanks"][1]["name"].asString().rfind("JOHN SMITH ", 0), 0u);
    EXPECT_EQ(first["divisionRanks"][1]["rank"].asInt(), 1);
    // The one box: the service's answer to the participants.
    ASSERT_EQ(ui::HeadlessUi::instance().boxes().size(), 1u);
    EXPECT_NE(ui::HeadlessUi::instance().boxes()[0].text.find("\"accepted\" : 3"), std::string::npos)
        << ui::HeadlessUi::instance().boxes()[0].text;
    closeRaceOnlineClients();
    qvtest::clearServiceKeys();
    listingOutputsSlot().install(nullptr);
    race.close();
}

}  // namespace
