// RESULTS TO Active and the race's Active event against the stand-in's Active service: the
// participants and route documents, the route found or made, a route list that cannot be read
// stopping the upload, and the event created, updated and kept.

#include "core/json_files.h"
#include "core/race_paths.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "online/clients/active_works_events.h"
#include "online/uploads/active_results.h"
#include "online/clients/service_keys.h"
#include "support/stand_in_helpers.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// SetUp stores this token, client() takes it from the store, and calls() expects it in the header
// of every request.
constexpr const char* kActiveToken = "aw-token-5521";

// One sheet that reaches the edge cases of both documents: a name with hyphen and spaces, text and
// time columns, a row with real times and a row of zeros. The upload tests send it too, so a
// change here alters their expected requests.
ActiveResultsSheet timedSheet() {
    ActiveResultsSheet sheet;
    sheet.route = "Half - Marathon 2";
    // The numbers behind the time flag feed the speeds: 3.1 gives the split speed of the 5K
    // column, 6.2 the participant's own averageSpeed from the last column.
    sheet.columns = {{"Name", false, 0, 0, 0},         {"Gender", false, 0, 0, 0},
                     {"Chip time", true, 0, 0, 0},     {"5K", true, 0, 3.1, 0},
                     {"Gun time", true, 6.2, 0, 0}};
    ActiveResultsRow ann;
    ann.texts = {"  Ann Lee ", " M ", std::nullopt, std::nullopt, std::nullopt};
    // Times are in hundredths of a second, one per column, with -1 where the column holds text.
    // 599 is 5.99 s and is sent as 6.0; 590 is sent as 5.9.
    ann.times = {-1, -1, 599, 590, 1000};
    ann.divisions = {{"F3039", 2}};
    // A blank name, a gender that is neither M nor F, and times of 0, which would divide by zero
    // if a speed were computed from them.
    ActiveResultsRow zero;
    zero.texts = {"   ", "X", std::nullopt, std::nullopt, std::nullopt};
    zero.times = {-1, -1, 0, 0, 0};
    sheet.rows = {ann, zero};
    return sheet;
}

TEST(ActiveResults, DocumentsCarryTheListingsColumnsTimesAndRanks) {
    const ActiveResultsSheet sheet = timedSheet();
    const Json::Value route = activeRouteDocument(sheet);
    EXPECT_EQ(route["name"].asString(), "Half - Marathon 2");
    // The external id is the name without its spaces and hyphen; the upload paths below use it to
    // address the route.
    EXPECT_EQ(route["externalId"].asString(), "HalfMarathon2");
    // Only the three time columns become locations. Their sequence counts from 1 among themselves,
    // so Gun time, fifth on the sheet, is number 3.
    ASSERT_EQ(route["routeLocations"].size(), 3u) << route;
    EXPECT_EQ(route["routeLocations"][1]["name"].asString(), "5K");
    EXPECT_EQ(route["routeLocations"][2]["name"].asString(), "Gun time");
    EXPECT_EQ(route["routeLocations"][2]["sequence"].asInt(), 3);

    const Json::Value p = activeParticipants(sheet, "2025-09-01");
    ASSERT_EQ(p.size(), 2u);
    struct Case {
        const char* what;
        // Holds any JSON type, so texts, numbers and whole objects share one table. Whether a
        // member exists is wrapped as a JSON bool for the same reason.
        Json::Value got;
        Json::Value want;
    };
    // Speeds are the column's number times 360000, the hundredths in an hour, divided by the time:
    // 6.2 * 360000 / 1000 = 2232. They are compared as exact doubles, so a reordered formula in
    // the upload code could fail here by a last bit. In divisionRanks the overall place stands
    // first, from the row's position, and the division's own rank follows at index 1.
    const Case cases[] = {
        {"fixed finish time", p[0]["finishTime"], "2025-09-01T08:00:00Z"},
        {"text trimmed", p[0]["Name"], "Ann Lee"},
        {"gender M", p[0]["Gender"], "MALE"},
        {"599 rounds up", p[0]["chipTimeResult"], "PT0H0M6.0S"},
        {"gun time", p[0]["gunTimeResult"], "PT0H0M10.0S"},
        {"final result", p[0]["finalResult"], "PT0H0M10.0S"},
        {"split of 5K", p[0]["splitResults"][1]["splitTime"], "PT0H0M5.9S"},
        {"split speed of rate", p[0]["splitResults"][1]["averageSpeed"], 3.1 * 360000 / 590},
        {"no speed without rate", Json::Value(p[0]["splitResults"][2].isMember("averageSpeed")), false},
        {"pace of last column", p[0]["averageSpeed"], 6.2 * 360000 / 1000},
        {"overall rank", p[1]["divisionRanks"][0]["rank"], 2},
        {"division rank", p[0]["divisionRanks"][1], [] {
             Json::Value d;
             d["name"] = "F3039";
             d["rank"] = 2;
             return d;
         }()},
        {"blank text kept empty", p[1]["Name"], ""},
        {"other gender left out", Json::Value(p[1].isMember("Gender")), false},
        {"time 0: no speed", Json::Value(p[1].isMember("averageSpeed")), false},
        {"time 0: no split speed", Json::Value(p[1]["splitResults"][1].isMember("averageSpeed")), false},
        {"time 0: split time kept", p[1]["splitResults"][1]["splitTime"], "PT0H0M0.0S"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    Json::StreamWriterBuilder writer;
    const std::string text = Json::writeString(writer, p);
    // Searches the whole written text for the traces of a division by zero. A sample name
    // containing "inf" or "nan" in small letters would trip this check as well.
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
}

// Fixes the line between a route that is not there and a list that could not be read, because the
// upload creates a route on the first and stops on the second.
TEST(ActiveResults, RouteListReaderTellsFoundMissingAndUnreadable) {
    struct Case {
        const char* reply;
        ActiveRouteLookup want;
    };
    // The name must match exactly, letter case included. Entries of the wrong type inside an array
    // are passed over, while a reply that is not an array counts as unreadable even when it is
    // valid JSON.
    const Case cases[] = {
        {R"([{"name":"10K"},{"name":"Half - Marathon 2"}])", ActiveRouteLookup::Found},
        {R"([{"name":"half - marathon 2"}])", ActiveRouteLookup::Missing},
        {R"([])", ActiveRouteLookup::Missing},
        {R"([{"name":7},"x",null])", ActiveRouteLookup::Missing},
        {R"({"message":"not allowed"})", ActiveRouteLookup::Unreadable},
        {"<html>", ActiveRouteLookup::Unreadable},
        {"", ActiveRouteLookup::Unreadable},
    };
    for (const Case& c : cases) EXPECT_EQ(findActiveRoute(c.reply, "Half - Marathon 2"), c.want) << c.reply;
}

// Gives each test an empty race folder, known race settings, a stored token and an application id,
// so that the event records a test writes itself are the only ones found.
class ActiveService : public ::testing::Test {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        raceFolder = folder_.folder();
        saved_ = Settings;
        // The event's external id comes from this name with spaces and hyphen dropped:
        // Spring5KRun, as the create test expects.
        Settings.raceName = "Spring 5-K Run";
        Settings.raceCategory = "Running";
        Settings.raceDate = "09/01/2025";
        Settings.dateFormat = 5;
        Settings.raceTimeZone = "America/New_York";
        Settings.raceCountry = "US";
        Settings.raceStateProvince = "VT";
        Settings.raceCity = "Burlington";
        // Fatal, since without a stored token every client() would fail its own check.
        ASSERT_TRUE(openRegKey() && writeRegString("ActiveWorks token", kActiveToken));
        closeRegKey();
        qvtest::ServiceKeyLines() << kActiveApplicationIdKey << "=417\n";
    }
    // Google Test runs this even when SetUp stopped at a fatal failure, so keys and settings do
    // not leak into the next test.
    void TearDown() override {
        qvtest::clearServiceKeys();
        Settings = saved_;
        raceFolder.clear();
    }
    std::shared_ptr<ServiceClient> client(const qvtest::ServiceStandIn& standIn) {
        ServiceSettings settings;
        settings.baseUrl = standIn.baseUrl("/rest/");
        settings.caFile = standIn.caFile();
        settings.timeoutSeconds = 5;
        auto c = std::make_shared<ServiceClient>(OnlineService::ActiveWorks, settings);
        EXPECT_TRUE(c->takeStoredToken());
        return c;
    }
    std::vector<std::string> calls(const qvtest::ServiceStandIn& standIn) {
        std::vector<std::string> out;
        for (const Json::Value& q : standIn.requests()) {
            out.push_back(q["method"].asString() + " " + q["path"].asString());
            EXPECT_EQ(qvtest::requestHeader(q, "Proxy-Authorization"), std::string("Token ") + kActiveToken);
        }
        return out;
    }
    // Create Event as the window runs it: the outcome, and the record saved when it is one.
    static ActiveEventOutcome createEvent(ServiceClient& c) {
        // Reads the saved record afresh on each call, so a second call sees what the first one
        // saved and can take the update path.
        ActiveEventOutcome out = createActiveWorksEvent(c, activeEventSettingsOfRace(), loadActiveEvent());
        // Any other status leaves the record on disk untouched; the test of the unreadable reply
        // relies on this.
        if (out.status == OnlineStatus::Ok) {
            EXPECT_TRUE(saveActiveEvent(out.event));
        }
        return out;
    }
    // Takes both records from disk at the moment of the call, so a test changes the answer by
    // rewriting the files.
    static std::string resultsPage(const std::string& site = "https://results.active.test/") {
        return activeEventPage(loadActiveEvent(), readRaceJson("ActiveWorksRace.txt"), site);
    }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (const auto& b : ui::HeadlessUi::instance().boxes()) out.push_back(b.text);
        return out;
    }
    qvtest::TempDir folder_;
    ProgramSettings saved_;
};

TEST_F(ActiveService, AMissingRouteIsMadeOnceAndAnExistingOneOnlyGetsParticipants) {
    qvtest::ServiceStandIn standIn(Json::Value(Json::arrayValue));
    ASSERT_TRUE(standIn.started());
    // The externalId of this record names the event in every path below.
    std::ofstream(folder_ / kActiveEventFile) << R"({"externalId":"Spring5KRun"})";
    const auto c = client(standIn);
    const std::string routes = "/rest/result-external-rest-api/events/Spring5KRun/routes";

    ASSERT_TRUE(uploadActiveWorksResults(*c, timedSheet())) << ::testing::PrintToString(boxTexts());
    // The order counts: the list is read first, the route is deleted and posted anew, and the
    // participants follow only once their route exists.
    EXPECT_EQ(calls(standIn), (std::vector<std::string>{"GET " + routes + "/", "DELETE " + routes + "/HalfMarathon2",
                                                        "POST " + routes,
                                                        "POST " + routes + "/HalfMarathon2/participants"}));
    const std::vector<Json::Value> first = standIn.requests();
    EXPECT_EQ(first[0]["query"]["externalApplicationId"][0].asString(), "417");
    EXPECT_EQ(first[2]["json"]["name"].asString(), "Half - Marathon 2");
    // Both rows are sent, also the one with a blank name and zero times.
    EXPECT_EQ(first[3]["json"].size(), 2u);
    EXPECT_EQ(first[3]["json"][0]["chipTimeResult"].asString(), "PT0H0M6.0S");
    EXPECT_EQ(first[3]["body"].asString().back(), '\n');

    // The route is there now: the second upload only posts the participants.
    ASSERT_TRUE(uploadActiveWorksResults(*c, timedSheet()));
    const std::vector<std::string> all = calls(standIn);
    EXPECT_EQ(std::vector<std::string>(all.begin() + 4, all.end()),
              (std::vector<std::string>{"GET " + routes + "/", "POST " + routes + "/HalfMarathon2/participants"}));
    for (const std::string& text : boxTexts()) EXPECT_EQ(text.find("stand-in:"), std::string::npos) << text;
}

// An unreadable list must not pass for a missing route: that path would send a DELETE and a POST
// for a route which may well exist with its results.
TEST_F(ActiveService, ARouteListThatCannotBeReadStopsTheUpload) {
    struct Case {
        const char* what;
        Json::Value answer;
    };
    const char* path = "/rest/result-external-rest-api/events/4401/routes/";
    Json::Value garbage = qvtest::standInAnswer("GET", path, "<html>");
    // Three ways to fail: an error status, a body that does not parse, and valid JSON that is an
    // object where a list is needed.
    const Case cases[] = {
        {"refused", qvtest::standInAnswer("GET", path, Json::Value(Json::objectValue), 500)},
        {"not JSON", garbage},
        {"no list", qvtest::standInAnswer("GET", path, [] {
             Json::Value m;
             m["message"] = "forbidden";
             return m;
         }())},
    };
    // No Active event record: the chosen race's rootEventId names the event.
    std::ofstream(folder_ / "ActiveWorksRace.txt") << R"({"rootEventId":4401,"eventName":"City 10-K"})";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui::HeadlessUi::instance().reset();
        Json::Value script(Json::arrayValue);
        script.append(c.answer);
        qvtest::ServiceStandIn standIn(script);
        ASSERT_TRUE(standIn.started());
        EXPECT_FALSE(uploadActiveWorksResults(*client(standIn), timedSheet()));
        EXPECT_EQ(calls(standIn), (std::vector<std::string>{std::string("GET ") + path}));
        // An event known only by its rootEventId goes with this fixed application id, while one
        // with its own saved record goes with the installation's, 417 in these tests.
        EXPECT_EQ(standIn.requests()[0]["query"]["externalApplicationId"][0].asString(), "activeworksendurance");
        EXPECT_EQ(boxTexts(), (std::vector<std::string>{"The routes of the Active event could not be read. Nothing was sent."}));
    }
}

TEST_F(ActiveService, NothingIsSentWithoutAnEventIdOrThroughAnotherServicesClient) {
    // This race has a name but no rootEventId, and there is no Active event record either, so no
    // event can be addressed.
    std::ofstream(folder_ / "ActiveWorksRace.txt") << R"({"eventName":"City 10-K"})";
    qvtest::ServiceStandIn standIn(Json::Value(Json::arrayValue));
    ASSERT_TRUE(standIn.started());
    EXPECT_FALSE(uploadActiveWorksResults(*client(standIn), timedSheet()));
    EXPECT_TRUE(standIn.requests().empty());
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Cannot create route. Need rootEventId from race."}));

    // A client of another service never carries an Active request.
    std::ofstream(folder_ / kActiveEventFile) << R"({"externalId":"Spring5KRun"})";
    ServiceSettings settings;
    settings.baseUrl = standIn.baseUrl("/rest/");
    settings.caFile = standIn.caFile();
    ServiceClient other(OnlineService::RunSignUp, settings);
    EXPECT_FALSE(uploadActiveWorksResults(other, timedSheet()));
    EXPECT_EQ(createEvent(other).status, OnlineStatus::NotAvailable);
    EXPECT_TRUE(standIn.requests().empty());

    // Without the installation's application id nothing is sent either.
    qvtest::clearServiceKeys();
    // The token is still stored, so the missing application id alone decides the status. The
    // client is built after the keys are cleared.
    EXPECT_EQ(createEvent(*client(standIn)).status, OnlineStatus::KeyMissing);
    EXPECT_TRUE(standIn.requests().empty());
}

TEST_F(ActiveService, CreateEventSavesTheRecordAndAnExistingEventIsUpdated) {
    qvtest::ServiceStandIn standIn(Json::Value(Json::arrayValue));
    ASSERT_TRUE(standIn.started());
    const auto c = client(standIn);
    ASSERT_EQ(createEvent(*c).status, OnlineStatus::Ok);
    // Taken from the first request, before later calls add more to the list.
    const Json::Value sent = standIn.requests()[0]["json"];
    EXPECT_EQ(sent["externalId"].asString(), "Spring5KRun");
    EXPECT_EQ(sent["name"].asString(), "Spring 5-K Run");
    EXPECT_EQ(sent["startDate"].asString(), "2025-09-01T08:00:00Z");
    EXPECT_EQ(sent["externalApplicationId"].asString(), "417");
    // The service is sent the text "true", not a JSON bool; the comparison tells the two apart.
    EXPECT_EQ(sent["visibility"], Json::Value("true"));
    Json::Value saved = readJson((folder_ / kActiveEventFile).string());
    // This address came with the service's reply, and resultsPage() prefers it to one built from a
    // name.
    EXPECT_EQ(saved["url"].asString(), "https://results.activeworks.example/events/Spring5KRun");
    EXPECT_EQ(resultsPage(), saved["url"].asString());

    // The service has it: the saved externalId names the event updated.
    ASSERT_EQ(createEvent(*c).status, OnlineStatus::Ok);
    // The second call adds two requests to the first one's single request, and the update is the
    // last of them.
    ASSERT_EQ(standIn.requests().size(), 3u);
    const Json::Value put = standIn.requests()[2];
    EXPECT_EQ(put["method"].asString(), "PUT");
    EXPECT_EQ(put["path"].asString(), "/rest/result-external-rest-api/events/Spring5KRun/");
    EXPECT_EQ(put["query"]["externalApplicationId"][0].asString(), "417");
    EXPECT_EQ(put["json"].getMemberNames().size(), 5u);

    // Without a saved record the exists answer ends the command; nothing else is sent.
    fs::remove(folder_ / kActiveEventFile);
    EXPECT_NE(createEvent(*c).status, OnlineStatus::Ok);
    EXPECT_EQ(standIn.requests().size(), 4u);
    EXPECT_FALSE(fs::exists(folder_ / kActiveEventFile));
}

TEST_F(ActiveService, AnUnreadableReplyNeverReplacesTheSavedEvent) {
    // Kept as a text so that the file can be compared byte for byte after the failed create; even
    // a rewrite with the same members in another layout would show.
    const std::string keep = R"({"externalId":"Spring5KRun","url":"https://x.example/e"})";
    std::ofstream(folder_ / kActiveEventFile) << keep;
    Json::Value script(Json::arrayValue);
    script.append(qvtest::standInAnswer("POST", "/rest/result-external-rest-api/events/", "not json at all"));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    EXPECT_EQ(createEvent(*client(standIn)).status, OnlineStatus::BadReply);
    std::ifstream in(folder_ / kActiveEventFile);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), keep);

    // Without a url the chosen race's name makes the page's address.
    std::ofstream(folder_ / kActiveEventFile) << R"({"externalId":"Spring5KRun"})";
    std::ofstream(folder_ / "ActiveWorksRace.txt") << R"({"eventName":"City 10-K"})";
    // The site's address, then "events/", then the name without space and hyphen: "City 10-K"
    // becomes City10K.
    EXPECT_EQ(resultsPage(), "https://results.active.test/events/City10K");
    // Without the Active results site there is no such page.
    EXPECT_EQ(resultsPage(""), "");
}

}  // namespace
