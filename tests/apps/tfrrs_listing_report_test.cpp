// A listing's custom results with TFRRS as the chosen online system, in the wired engine:
// after the TFRRS sign-in (which makes TFRRS the registration platform) the run's meet
// reaches the TFRRS stand-in and no other service.

#include "apps/qvserver/server_wiring.h"
#include "core/json_text.h"
#include "core/race_state.h"
#include "core/ui_host.h"
#include "listing/listing_online_hooks.h"
#include "listing/listing_outputs.h"
#include "listing/listing_run_flags.h"
#include "listing/run_listing_file.h"
#include "online/uploads/listing_reports.h"
#include "online/race_online_clients.h"
#include "online/clients/service_client.h"
#include "online/clients/service_keys.h"
#include "support/stand_in_helpers.h"
#include "support/upload_race_helpers.h"
#include "support/test_support.h"
#include "ui/base/command_ids.h"
#include "ui/online/online_menus.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// EXPECT_TRUE is used because ASSERT_TRUE cannot stand in a function that returns a value; text
// that does not parse fails the test, shows itself in the message, and the function still returns.
Json::Value tfrrsRouteJson(const char* text) {
    Json::Value v;
    EXPECT_TRUE(parseJsonString(text, v)) << text;
    return v;
}

// A value starts after 20 characters of keyword and padding, so EVENT gets 15 spaces before TIME.
// Without a value there is no padding: HEADER becomes just the word and its line end. A keyword
// longer than 20 characters would be cut when a value follows.
std::string tfrrsRouteLine(const std::string& keyword, const std::string& value = "") {
    std::string text = keyword;
    if (!value.empty()) {
        text.resize(20, ' ');
        text += value;
    }
    return text + "\r\n";
}

TEST(TfrrsListingReport, CustomResultsWithTfrrsChosenGoToTfrrs) {
    qvtest::TempDir work;
    qvtest::ScopedCurrentDir cwd{work.path()};
    wireServerEngine();
    qvtest::SessionRace race{qvtest::uploadRaceOptions(qvtest::uploadFixtureEntrants()).opened()};
    ui::HeadlessUi::instance().reset();
    qvtest::ServiceKeyLines() << "TFRRS shared secret=tsec\n";

    Json::Value script(Json::arrayValue);
    // The first three answers serve the sign-in, the fourth the run's submission. The session
    // sess-9 handed out at login is the one the submission must carry at the end.
    script.append(qvtest::standInAnswer("POST", "/api/get_client_key",
                                        tfrrsRouteJson(R"({"client_key":"ck-1","challenge_phrase":"ch"})")));
    script.append(qvtest::standInAnswer("POST", "/api/validate_client_key", tfrrsRouteJson(R"({"validated":true})")));
    script.append(qvtest::standInAnswer("POST", "/api/login", tfrrsRouteJson(R"({"session_id":"sess-9"})")));
    script.append(qvtest::standInAnswer("POST", "/api/submit_xc_results", tfrrsRouteJson(R"({"meet_hnd":77})")));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    ServiceSettings settings;
    settings.baseUrl = standIn.baseUrl("/api/");
    settings.caFile = standIn.caFile();
    settings.timeoutSeconds = 10;
    auto client = std::make_shared<ServiceClient>(OnlineService::Tfrrs, settings);
    ASSERT_EQ(client->signIn("coach", "pw", true), OnlineStatus::Ok);
    raceOnlineClients()->install(client);
    // As Tools / Online system / TFRRS-XC and the TFRRS sign-in leave them.
    raceState().onlineSystem = onlineSystemCodeOf(CM_ONLINE_SYSTEM_TFRRS);
    raceState().registrationPlatform = onlineServiceInfo(OnlineService::Tfrrs).regSystem;

    // The lines between HEADER and .end are plain text, so they are written without the padding;
    // the meet_id among them is the number looked for in the submission.
    race.write("MEET.lst", tfrrsRouteLine("HEADER") + "meet_id: 1234\nname: Spring Open\n.end\n" +
                               tfrrsRouteLine("EVENT", "TIME") + tfrrsRouteLine("FIELD", "Name") +
                               tfrrsRouteLine("FIELD HEADER", "athlete"));
    // The flag is shared by all runs in the program, so it is on for this run alone.
    listingRunFlags().customResults = true;
    (void)runListingForOpenRace("MEET.lst");
    listingRunFlags().customResults = false;
    // The wait comes before the client is closed and the requests are read; otherwise a report
    // still under way could be lost or missed.
    EXPECT_TRUE(waitForListingReports(std::chrono::seconds(20)));
    raceState().onlineSystem = raceState().registrationPlatform = 0;
    closeRaceOnlineClients();
    race.close();
    qvtest::clearServiceKeys();
    listingOutputsSlot().install(nullptr);

    // Picking by path leaves the sign-in requests out of the count.
    std::vector<Json::Value> submitted;
    for (const Json::Value& q : standIn.requests())
        if (q["path"].asString() == "/api/submit_xc_results") submitted.push_back(q);
    const std::vector<ui::HeadlessUi::ShownBox> boxes = ui::HeadlessUi::instance().boxes();
    // When nothing was submitted, the first message box shown, if there is one, may tell why.
    ASSERT_EQ(submitted.size(), 1u) << (boxes.empty() ? "" : boxes[0].text);
    const Json::Value& meet = submitted[0]["json"]["meet"];
    // A missing meet_id reads as 0 and fails here.
    EXPECT_EQ(meet["meet_id"].asInt(), 1234) << submitted[0]["body"].asString();
    EXPECT_EQ(submitted[0]["json"]["Credentials"]["session_id"].asString(), "sess-9");
}

}  // namespace
