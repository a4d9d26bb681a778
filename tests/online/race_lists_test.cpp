// Race lists and details of each online service against the stand-in HTTPS service: the
// exact requests after a sign-in, each reply shape read into races, the chosen race kept in
// the race folder (by its row's id) and its details box; paging of a 5,000-race list, and
// requests that are refused send nothing secret.

#include "core/debug_log.h"
#include "core/json_text.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "online/online_race_choice.h"
#include "online/clients/race_lists.h"
#include "online/clients/service_client.h"
#include "online/clients/service_keys.h"
#include "support/stand_in_helpers.h"
#include "support/install_key_file.h"
#include "support/thread_hold.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The '&' in the password shows whether it is encoded: sent raw in a query, it would end the value
// at "rl-p". The three values are unusual enough for TearDown to search the debug log for them.
constexpr const char* kListPassword = "rl-p&ss";
constexpr const char* kListToken = "rl-tok-91";
constexpr const char* kListSecret = "rl-sec-27";

// A text that does not parse marks the test as failed but does not stop it, because EXPECT lets
// the function return whatever value it has.
Json::Value listJson(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(parseJsonString(text, value)) << text;
    return value;
}

// An answer that the stand-in gives only when the query holds the values.
Json::Value expecting(const std::string& path, const std::string& body, const Json::Value& query,
                      const Json::Value& headers = Json::Value(Json::objectValue)) {
    Json::Value answer = qvtest::standInAnswer("GET", path, listJson(body));
    // The conditions travel inside the answer itself, under "expect", so each scripted reply
    // carries the query and headers that its request must have.
    answer["expect"]["query"] = query;
    answer["expect"]["headers"] = headers;
    return answer;
}

// Takes the answer by value so that it can wrap a call of expecting(); each call adds one more
// query name that the request must not carry.
Json::Value absent(Json::Value answer, const char* name) {
    answer["expect"]["absent"].append(name);
    return answer;
}

Json::Value object(std::initializer_list<std::pair<const char*, const char*>> members) {
    Json::Value out(Json::objectValue);
    for (const auto& [k, v] : members) out[k] = v;
    return out;
}

// Puts name, date and id into one string, such as "Old Mile 04/01/2023 #5", so that one comparison
// of lists covers all three fields and the order of the races.
std::vector<std::string> raceNames(const std::vector<OnlineRace>& races) {
    std::vector<std::string> out;
    for (const OnlineRace& race : races) out.push_back(race.name + " " + race.date + " #" + race.id);
    return out;
}

// Gives each test a temporary race folder, a debug log and a set of service keys, and looks
// through the log for secrets when the test ends. The race folder, the settings and the keys are
// global, so TearDown has to put each of them back for the next test.
class RaceLists : public ::testing::Test {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        raceFolder = race_.path().string() + "/";
        // A log left by an earlier run would otherwise be searched together with this test's own
        // lines in TearDown.
        fs::remove(kDebugLogFile);
        Settings.debug = 1;
        qvtest::ServiceKeyLines() << "Pellmark client id=pid\nPellmark client secret=psec\n"
                                               "RTRT application id=rapp\nRTRT application token=rtok\n"
                                               "TFRRS shared secret=tsec\n";
    }
    void TearDown() override {
        raceFolder.clear();
        Settings.debug = 0;
        std::ifstream in(kDebugLogFile);
        const std::string trace((std::istreambuf_iterator<char>(in)), {});
        // Covers the password and both session values of the sign-in as well as the three secrets
        // that SetUp wrote to the key file. The log has to be read before it is removed below.
        for (const char* secret : {kListPassword, kListToken, kListSecret, "psec", "rtok", "tsec"})
            EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
        fs::remove(kDebugLogFile);
        qvtest::clearServiceKeys();
    }
    std::shared_ptr<ServiceClient> client(OnlineService service, const qvtest::ServiceStandIn& standIn,
                                          const std::string& prefix) {
        ServiceSettings settings;
        settings.baseUrl = standIn.baseUrl(prefix);
        settings.caFile = standIn.caFile();
        settings.timeoutSeconds = 5;
        return std::make_shared<ServiceClient>(service, settings);
    }
    qvtest::TempDir race_;
};

TEST_F(RaceLists, EachServiceListsItsRacesAndKeepsTheChosenOne) {
    // A JSON fragment without its outer braces, because the services put the same two members in
    // different places: RunSignUp at the top level, ESEO inside "data", and ZapEvent beside a
    // flatter "user" object.
    const std::string tokens = std::string(R"("tmp_key":")") + kListToken + R"(","tmp_secret":")" + kListSecret + "\"";
    const std::string rsuUser = "{" + tokens + R"(,"user":{"user":{"first_name":"A","last_name":"B"}}})";
    const Json::Value rsuQuery = object({{"tmp_key", kListToken}, {"tmp_secret", kListSecret}, {"format", "json"}});
    // The query is a copy, so rsuQuery stays as it is for the next case; a name given again
    // replaces its earlier value.
    auto with = [](Json::Value query, std::initializer_list<std::pair<const char*, const char*>> more) {
        for (const auto& [k, v] : more) query[k] = v;
        return query;
    };
    // Race 5 has only a "last_date" and race 7 only a "next_date". The expected names show that
    // either one becomes the date of the race.
    const std::string rsuList =
        R"({"races":[{"race":{"race_id":5,"name":"Old Mile","last_date":"04/01/2023","events":[]}},
                     {"race":{"race_id":7,"name":"Terror Trail","next_date":"10/31/2026",
                      "events":[{"event_id":71,"name":"10K","start_time":"10/31/2026 09:00"}]}}]})";
    // The three events differ in how they relate to the race date 10/31/2026: event 71 is on that
    // day, event 70 is from 2025, and event 72 has a start time that is no date. RunSignUp and
    // MyLaps drop only event 70 from the details box; TheDriven keeps all three.
    const std::string rsuDetails = R"({"race":{"race_id":7,"name":"Terror Trail","next_date":"10/31/2026",
        "events":[{"event_id":71,"name":"10K","start_time":"10/31/2026 09:00"},
                  {"event_id":70,"name":"Old 5K","start_time":"5/3/2025 08:00"},
                  {"event_id":72,"name":"Kids","start_time":"TBD"}]}})";
    // One service's whole path from sign-in to details box. The races are written in the form of
    // raceNames(), and chosenId has to be the id of one of them, or the row lookup below finds
    // nothing.
    struct Case {
        const char* name;
        OnlineService service;
        const char* prefix;
        std::vector<Json::Value> answers;  // sign-in, list and details
        std::vector<std::string> races;    // the list as read
        std::string chosenId;
        std::string details;  // the details box of the chosen race
    };
    // Event ids are right-aligned to five places before the colon, so 71 gets three blanks and
    // Pellmark's 411 gets two. Event 70 is missing because its year is over before the race date.
    const std::string rsuBox =
        "RACE\nName:\tTerror Trail\nDate:\t10/31/2026\nID:\t7\n\nEVENTS\nEvent ID\tEvent Name\n"
        "   71:\t10K\n   72:\tKids\n";
    // The number of answers tells where the data comes from. RaceEntry and ESEO have no details
    // reply, so their box is made from the list element; imATHLETE and TFRRS have only sign-in
    // replies, so their list comes from there too. Dates are normalised by service: 5/3/2025
    // becomes 05/03/2025 for ZapEvent but 2025-05-03 for imATHLETE, and ESEO's empty date becomes
    // 01/01/1900. ZapEvent's null event is skipped, and Pellmark's box leaves out the results race
    // "Unassigned" and the one without an id.
    const Case cases[] = {
        {"RunSignUp",
         OnlineService::RunSignUp,
         "/rest/",
         {qvtest::standInAnswer("POST", "/rest/login/", listJson(rsuUser)),
          expecting("/rest/races/", rsuList,
                    with(rsuQuery, {{"events", "T"},
                                    {"sort", "date DESC"},
                                    {"start_date", "2000-01-01"},
                                    {"results_per_page", "1000"},
                                    {"page", "1"}})),
          expecting("/rest/race/7", rsuDetails,
                    with(rsuQuery, {{"events", "T"}, {"include_questions", "T"}, {"include_corrals", "T"}}))},
         {"Old Mile 04/01/2023 #5", "Terror Trail 10/31/2026 #7"},
         "7",
         rsuBox},
        {"TheDriven keeps events of earlier years",
         OnlineService::TheDriven,
         "/Rest/",
         {qvtest::standInAnswer("POST", "/Rest/login/", listJson(rsuUser)),
          expecting("/Rest/races/", rsuList, with(rsuQuery, {{"results_per_page", "250"}})),
          expecting("/Rest/race/7", rsuDetails, with(rsuQuery, {{"events", "T"}}))},
         {"Old Mile 04/01/2023 #5", "Terror Trail 10/31/2026 #7"},
         "7",
         "RACE\nName:\tTerror Trail\nDate:\t10/31/2026\nID:\t7\n\nEVENTS\nEvent ID\tEvent Name\n   71:\t10K\n"
         "   70:\tOld 5K\n   72:\tKids\n"},
        {"ZapEvent",
         OnlineService::ZapEvent,
         "/api/",
         {qvtest::standInAnswer("POST", "/api/rest/login/", listJson("{" + tokens + R"(,"user":{"first_name":"A"}})")),
          expecting("/api/event/getevents",
                    R"({"events":[{"Event":{"event_id":3,"name":"Zap Run","event_dt":"5/3/2025",
                        "activities":[{"activity_id":31,"name":"Walk"}]}},{"Event":null}]})",
                    with(rsuQuery, {{"activities", "T"}, {"start_date", "2010-01-01"}})),
          expecting("/api/event/getevent",
                    R"({"Event":{"event_id":3,"name":"Zap Run","event_dt":"5/3/2025",
                        "activities":[{"activity_id":31,"name":"Walk"}]}})",
                    with(rsuQuery, {{"event_id", "3"}, {"activities", "T"}}))},
         {"Zap Run 05/03/2025 #3"},
         "3",
         "EVENT\nName:\tZap Run\nDate:\t05/03/2025\nID:\t3\n\nACTIVITIES\nID\tActivity Name\n   31:\tWalk\n"},
        {"SignMeUp",
         OnlineService::SignMeUp,
         "/rest/",
         {expecting("/rest/login/", R"({"credential":{"apikey":"rl-tok-91","secret":"rl-sec-27","customerid":"c9"}})",
                    object({{"username", "timer"}, {"password", kListPassword}})),
          expecting("/rest/races/", R"([{"event_id":8,"name":"Sign Race","event_date":"2026-06-01"}])",
                    object({{"ApiKey", kListToken}, {"Secret", kListSecret}, {"CustomerId", "c9"}})),
          expecting("/rest/races/8", R"({"race_id":8,"name":"Sign Race","start_date":"2026-06-01"})",
                    object({{"ApiKey", kListToken}}))},
         {"Sign Race 2026-06-01 #8"},
         "8",
         "RACE\nName:\tSign Race\nDate:\t2026-06-01\nID:\t8\n"},
        {"RaceEntry keeps the list element",
         OnlineService::RaceEntry,
         "/softwareapi/",
         {qvtest::standInAnswer("POST", "/softwareapi/login", listJson(rsuUser)),
          expecting("/softwareapi/get-races",
                    R"([{"race_id":"r1","name":"Same","start_date":"2026-01-01"},
                        {"race_id":"r2","name":"Same","start_date":"2026-01-01"}])",
                    with(rsuQuery, {{"start_date", "2000-01-01"}}))},
         {"Same 2026-01-01 #r1", "Same 2026-01-01 #r2"},
         "r2",
         "RACE\nName:\tSame\nDate:\t2026-01-01\nID:\tr2\n"},
        {"Pellmark",
         OnlineService::Pellmark,
         "/api/",
         {qvtest::standInAnswer("POST", "/api/oauth/authorize",
                                listJson(R"({"data":{"access_token":"rl-tok-91","expires_in":3600}})")),
          expecting("/api/v1/events",
                    R"({"data":[{"eventId":41,"name":"Pell Race","startDate":"2026-09-12T08:00:00",
                        "subEvents":{"data":[{"subEventId":411,"name":"Half"}]}}]})",
                    object({{"eventDateFrom", "2000-01-01T00:00:00Z"}, {"offset", "0"}}),
                    object({{"Authorization", "Bearer rl-tok-91"}})),
          expecting("/api/v1/events/41/results/map", R"({"data":[{"fieldLabel":"Bib","fieldId":1}]})",
                    Json::Value(Json::objectValue), object({{"Authorization", "Bearer rl-tok-91"}})),
          expecting("/api/v1/events/41/results/races",
                    R"({"data":[{"name":"Half","resultsRaceId":9001},{"name":"Unassigned","resultsRaceId":9},
                                {"name":"No id"}]})",
                    Json::Value(Json::objectValue), object({{"Authorization", "Bearer rl-tok-91"}}))},
         {"Pell Race 2026-09-12 #41"},
         "41",
         "RACE\nName:\tPell Race\nDate:\t2026-09-12\nID:\t41\n  411:\tHalf\n\nresultsRaceIds\n   9001:\tHalf\n"},
        {"RTRT names its events",
         OnlineService::Rtrt,
         "/",
         {qvtest::standInAnswer("POST", "/login",
                                listJson(R"({"success":{"type":"ok"},"info":{"user":{"fname":"A","lname":"B"}},
                                           "appid":"uapp","token":"rl-tok-91"})")),
          expecting("/events/", R"({"list":[{"name":"Night Run","date":"2026-5-3","desc":"By the river"}]})",
                    object({{"fields", "name,date,desc"}, {"appid", "uapp"}, {"token", kListToken}})),
          expecting("/events/Night%20Run", R"({"name":"Night Run","date":"2026-5-3","desc":"By the river"})",
                    object({{"appid", "uapp"}})),
          expecting("/events/Night%20Run/profiles", R"({"info":{"fields":"bib"}})",
                    object({{"fieldinfo", "1"}, {"token", kListToken}}))},
         {"Night Run 05/03/2026 #Night Run"},
         "Night Run",
         "EVENT\nName:\tNight Run\nDate:\t05/03/2026\nBy the river"},
        {"ESEO",
         OnlineService::Eseo,
         "/api/v1",
         {qvtest::standInAnswer("POST", "/api/v1/login",
                                listJson("{\"message\":\"Login successful\",\"data\":{" + tokens + "}}")),
          expecting("/api/v1/races/all", R"({"data":{"events":[{"race_id":12,"name":"Eseo Run","date":""}]}})",
                    with(rsuQuery, {{"records_per_page", "200"}, {"page_no", "1"}}))},
         {"Eseo Run 01/01/1900 #12"},
         "12",
         "RACE\nName:\tEseo Run\nDate:\t01/01/1900\nID:\t12\n"},
        {"imATHLETE brings its list with the sign-in",
         OnlineService::ImAthlete,
         "/",
         {qvtest::standInAnswer("GET", "/Authenticate/V2/JSON",
                                listJson("{" + tokens + R"(,"ima_events":[{"event_id":"e5","name":"Ima Race",
                                        "start_date":"5/3/2025","ima_classes":[{"ima_class_name":"Open"}]}]})"))},
         {"Ima Race 2025-05-03 #e5"},
         "e5",
         "EVENT\nName:\tIma Race\nDate:\t2025-05-03\nID:\te5\n\nCLASSES\nClass Name\nOpen\n"},
        {"TFRRS brings its meets with the sign-in",
         OnlineService::Tfrrs,
         "/api/",
         {qvtest::standInAnswer("POST", "/api/get_client_key",
                                listJson(R"({"client_key":"ck","challenge_phrase":"ch"})")),
          qvtest::standInAnswer("POST", "/api/validate_client_key", listJson(R"({"validated":true})")),
          qvtest::standInAnswer("POST", "/api/login",
                                listJson(R"({"session_id":"rl-tok-91","meets":[{"meet_id":901,"name":"Conference",
                                            "date_begin":"2026-10-30"}]})"))},
         {"Conference 10/30/2026 #901"},
         "901",
         "MEET\nName:\tConference\nDate:\t10/30/2026\nmeet_id:\t901"},
        {"MyLaps asks without corrals",
         OnlineService::MyLaps,
         "/rest/",
         {qvtest::standInAnswer("POST", "/rest/login/", listJson(rsuUser)),
          expecting("/rest/races/", rsuList, with(rsuQuery, {{"results_per_page", "250"}})),
          absent(expecting("/rest/race/7", rsuDetails, with(rsuQuery, {{"include_membership_settings", "T"}})),
                 "include_corrals")},
         {"Old Mile 04/01/2023 #5", "Terror Trail 10/31/2026 #7"},
         "7",
         rsuBox},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::HeadlessUi::instance().reset();
        Json::Value script(Json::arrayValue);
        for (const Json::Value& a : c.answers) script.append(a);
        qvtest::ServiceStandIn standIn(script);
        ASSERT_TRUE(standIn.started());
        const auto service = client(c.service, standIn, c.prefix);
        // Starts before the sign-in, so that the time checked below covers both the sign-in and
        // the race list.
        const qvtest::ThreadHold listing;
        ASSERT_EQ(service->signIn("timer", kListPassword, true), OnlineStatus::Ok);
        ui::HeadlessUi::instance().reset();  // RTRT and ESEO tell their sign-in even when quiet

        // raceList() hands back the raw reply only. Reading it into races and keeping it in the
        // race folder is the work of storeRaceList(), so the two steps can fail separately.
        std::string reply;
        ASSERT_EQ(service->raceList(false, reply), OnlineStatus::Ok);
        // Sign-in and race list over new HTTPS connections to this machine wait far less than a
        // second; the time the thread ran or stood ready for a core is no wait.
        if (c.service == OnlineService::RunSignUp) {
            EXPECT_LT(listing.held(), std::chrono::milliseconds(500));
        }
        std::vector<OnlineRace> races;
        ASSERT_TRUE(storeRaceList(c.service, reply, races));
        // The order counts as well: storing leaves the races as the service sent them, and sorting
        // is left to raceSelectionRows().
        EXPECT_EQ(raceNames(races), c.races);
        EXPECT_EQ(raceNames(readRaceList(c.service)), c.races) << "the kept list reads back";

        // The row has an empty name and date, so only the id can find the race. RaceEntry shows
        // why that matters: r1 and r2 have the same name and date, and r2 must be the one chosen.
        const OnlineRace* race = raceOfRow(races, OnlineRaceRow{"", "", c.chosenId});
        ASSERT_NE(race, nullptr);
        // The chosen race goes through the disk: it is fetched into data, saved, read back, and
        // the details box is made from the copy that was read. A field lost in saving therefore
        // shows up as a difference in the box.
        ChosenRaceData data;
        ASSERT_EQ(fetchChosenRace(*service, *race, data), OnlineStatus::Ok);
        ASSERT_TRUE(saveChosenRace(c.service, data));
        const std::vector<OnlineRace> chosen = readChosenRace(c.service);
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(chosen[0].id, c.chosenId);
        EXPECT_EQ(raceDetailsText(c.service, chosen[0]), c.details);
        // RTRT's profile fields are mapped once (no chooser here: each is ignored).
        if (c.service == OnlineService::Rtrt) {
            EXPECT_TRUE(fs::exists(race_.path() / "RTRT_fields_mapping.ini"));
        }
        // Each request went to its answer's path with its method.
        for (const Json::Value& request : standIn.requests()) {
            // Only path and method are compared here, since the query and headers were already
            // conditions of the answer. Paths are compared in encoded form, as RTRT's
            // "/events/Night%20Run" shows.
            bool answered = false;
            for (const Json::Value& a : c.answers)
                answered = answered || (a["path"] == request["path"] && a["method"] == request["method"]);
            EXPECT_TRUE(answered) << request["method"].asString() << " " << request["path"].asString();
        }
        // The boxes were reset after the sign-in, so any box found here would come from listing,
        // fetching or saving the race.
        EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
    }
}

TEST_F(RaceLists, FutureRacesAskForTheirOwnQuery) {
    // The names are matched whole against the query string, so "start_date" is not satisfied by a
    // longer name that merely ends in it.
    struct Case {
        const char* name;
        OnlineService service;
        bool future;
        std::vector<std::string> present;  // query names sent
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"RunSignUp future", OnlineService::RunSignUp, true, {"sort", "events", "format"}, {"start_date"}},
        {"RunSignUp all", OnlineService::RunSignUp, false, {"start_date"}, {}},
        {"MyLaps either way", OnlineService::MyLaps, true, {"start_date", "sort"}, {"sort "}},
        {"RaceEntry future", OnlineService::RaceEntry, true, {"tmp_key", "format"}, {"start_date", "events"}},
        {"ZapEvent future", OnlineService::ZapEvent, true, {"activities"}, {"start_date"}},
        {"TheDriven future", OnlineService::TheDriven, true, {"events"}, {"start_date"}},
    };
    const ServiceSession session{"k", "s", "", "", ""};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = raceListPath(c.service, c.future, session, 1, 0);
        // If the path had no '?', find would give npos, and adding 1 wraps it to 0, so the whole
        // path would be searched as the query.
        const auto query = path.substr(path.find('?') + 1);
        // An '&' is put before the query as well as before the name, so that the first parameter,
        // which has none of its own, is found the same way as the later ones.
        for (const std::string& name : c.present) EXPECT_NE(("&" + query).find("&" + name + "="), std::string::npos);
        for (const std::string& name : c.absent) EXPECT_EQ(("&" + query).find("&" + name + "="), std::string::npos);
        EXPECT_EQ(query.find(' '), std::string::npos) << "a blank goes unencoded";
    }
    // Pellmark's "Z" date is real UTC: 1 000 000 000 s is 2001-09-09 01:46:40 UTC in any zone,
    // also in one five hours behind it.
    const char* zone = std::getenv("TZ");
    // The text is copied before setenv, which may invalidate the pointer from getenv. Afterwards
    // the pointer only tells whether TZ was set, so that it is either restored or removed.
    const std::string savedZone = zone ? zone : "";
    ::setenv("TZ", "EST5", 1);
    ::tzset();
    // In EST5 the local time at this moment is 20:46:40 on 8 September, so a date written in local
    // time would differ in both day and hour. The zone is restored before the check, so a failure
    // does not leave it changed.
    const std::string pellmark = raceListPath(OnlineService::Pellmark, true, session, 1, 1000000000);
    if (zone) ::setenv("TZ", savedZone.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
    EXPECT_NE(pellmark.find("eventDateFrom=2001-09-09T01%3A46%3A40Z"), std::string::npos) << pellmark;
}

TEST_F(RaceLists, RowsComeLatestFirstAndFutureMeetsKeepTheLastWeek) {
    // The races are neither in rising nor in falling order of date, and one date has the month
    // first while the others have the year first. A sort on the raw text would therefore not give
    // the expected rows.
    std::vector<OnlineRace> races(3);
    races[0].name = "Old", races[0].date = "01/02/2020", races[0].id = "1";
    races[1].name = "Soon", races[1].date = "2026-12-20", races[1].id = "2";
    races[2].name = "Week ago", races[2].date = "2026-12-09", races[2].id = "3";
    // "Week ago" lies two days before this time and so within the last week, "Soon" lies nine days
    // after it, and "Old" is years past.
    const std::time_t now = 1797000000;  // 2026-12-11 14:40 UTC
    auto names = [](const std::vector<OnlineRaceRow>& rows) {
        std::vector<std::string> out;
        for (const OnlineRaceRow& row : rows) out.push_back(row.date + " " + row.name);
        return out;
    };
    EXPECT_EQ(names(raceSelectionRows(OnlineService::Tfrrs, races, true, now)),
              (std::vector<std::string>{"2026-12-20 Soon", "2026-12-09 Week ago"}));
    // Without the future filter the race of 2020 returns as the last row, and its date 01/02/2020
    // is shown as 2020-01-02: rows write the year first whatever the race holds.
    EXPECT_EQ(names(raceSelectionRows(OnlineService::Tfrrs, races, false, now)),
              (std::vector<std::string>{"2026-12-20 Soon", "2026-12-09 Week ago", "2020-01-02 Old"}));
    // ActiveWorks sorts and keeps the last week of its future events as TFRRS does.
    EXPECT_EQ(names(raceSelectionRows(OnlineService::ActiveWorks, races, true, now)),
              (std::vector<std::string>{"2026-12-20 Soon", "2026-12-09 Week ago"}));
    EXPECT_EQ(names(raceSelectionRows(OnlineService::ActiveWorks, races, false, now)).size(), 3u);
    // ZapEvent and GetMeRegistered keep the service's order.
    EXPECT_EQ(names(raceSelectionRows(OnlineService::GetMeRegistered, races, true, now)),
              (std::vector<std::string>{"2020-01-02 Old", "2026-12-20 Soon", "2026-12-09 Week ago"}));
    // The future flag is set here too, yet the race of 2020 stays: for these two services the rows
    // are neither filtered nor sorted.
    EXPECT_EQ(names(raceSelectionRows(OnlineService::ZapEvent, races, true, now)),
              (std::vector<std::string>{"2020-01-02 Old", "2026-12-20 Soon", "2026-12-09 Week ago"}));
}

TEST_F(RaceLists, AListOfFiveThousandRacesComesInPagesAndReadsWithinASecond) {
    Json::Value paged = qvtest::standInAnswer("GET", "/rest/races/", Json::Value());
    paged["race_pages"]["count"] = 5000;
    const std::string user = std::string(R"({"tmp_key":")") + kListToken + R"(","tmp_secret":")" + kListSecret +
                             R"(","user":{"user":{"first_name":"A","last_name":"B"}}})";
    Json::Value script(Json::arrayValue);
    script.append(qvtest::standInAnswer("POST", "/rest/login/", listJson(user)));
    script.append(paged);
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    const auto service = client(OnlineService::RunSignUp, standIn, "/rest/");
    ASSERT_EQ(service->signIn("timer", kListPassword, true), OnlineStatus::Ok);
    std::string reply;
    // All pages come back joined in a single reply, so the caller stores the list once and does
    // not see the paging.
    ASSERT_EQ(service->raceList(true, reply), OnlineStatus::Ok);
    // Five full pages and an empty sixth.
    ASSERT_EQ(standIn.requests().size(), 7u);
    // Request 0 is the sign-in, so page n is request n. With 1000 races a page the fifth page is
    // still full and cannot be known as the last; only the empty sixth ends the loop, which makes
    // seven requests.
    for (int page = 1; page <= 6; ++page)
        EXPECT_EQ(standIn.requests()[static_cast<size_t>(page)]["query"]["page"][0].asString(), std::to_string(page));

    // The quickest of three reads: a busy machine may take the processor from one of them.
    std::vector<OnlineRace> races;
    std::vector<OnlineRaceRow> rows;
    // Starts at the largest duration so that the first run always replaces it.
    auto quickest = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 3; ++run) {
        const auto started = std::chrono::steady_clock::now();
        // Emptied so that each run starts from the same state and does the same work.
        races.clear();
        ASSERT_TRUE(storeRaceList(OnlineService::RunSignUp, reply, races));
        // The present time is given as 0, which is 1970, so the future filter has no later race to
        // drop and the row count can be compared with the full 5000.
        rows = raceSelectionRows(OnlineService::RunSignUp, races, true, 0);
        quickest = std::min(quickest, std::chrono::steady_clock::now() - started);
    }
    EXPECT_LT(quickest, std::chrono::seconds(1));
    ASSERT_EQ(rows.size(), 5000u);
    // The dates are compared as text, which agrees with their order in time because rows write the
    // year first. Equal dates are allowed.
    EXPECT_GE(rows.front().date, rows.back().date) << "latest first";
    // Sorting applies to the rows only; the races keep the order of the pages, so the last one
    // sent is still at index 4999.
    EXPECT_EQ(races[4999].name, "Race 5000");
}

TEST_F(RaceLists, RefusalsAndFailuresKeepNoRaceAndSendNoSecret) {
    Json::Value script(Json::arrayValue);
    const std::string user = std::string(R"({"tmp_key":")") + kListToken + R"(","tmp_secret":")" + kListSecret +
                             R"(","user":{"user":{"first_name":"A","last_name":"B"}}})";
    script.append(qvtest::standInAnswer("POST", "/rest/login/", listJson(user)));
    // The body is a well-formed, empty list, so nothing but the status 500 can make this request
    // fail.
    script.append(qvtest::standInAnswer("GET", "/rest/races/", listJson(R"({"races":[]})"), 500));
    // A second answer for the same path serves the second request. Here the status is left at its
    // default and only the "error" member tells of the refusal.
    script.append(qvtest::standInAnswer("GET", "/rest/races/", listJson(R"({"error":{"error_msg":"Bad key"}})")));
    script.append(qvtest::standInAnswer("GET", "/rest/race/7", listJson(R"({"error":{"error_msg":"No such race"}})")));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    const auto service = client(OnlineService::RunSignUp, standIn, "/rest/");

    // Not signed in: nothing is sent.
    std::string reply;
    // The check for a session comes before any connection, as the empty request list shows.
    EXPECT_EQ(service->raceList(false, reply), OnlineStatus::NotSignedIn);
    EXPECT_TRUE(standIn.requests().empty());
    ASSERT_EQ(service->signIn("timer", kListPassword, true), OnlineStatus::Ok);
    // A 500 is a failure, and its reply is not read.
    EXPECT_EQ(service->raceList(false, reply), OnlineStatus::Refused);
    // The caller's reply string must stay empty after a refusal, so that no error text can be
    // stored as a race list.
    EXPECT_TRUE(reply.empty());
    // An "error" member refuses, whatever the status says.
    EXPECT_EQ(service->raceList(false, reply), OnlineStatus::Refused);
    EXPECT_TRUE(reply.empty());
    // The service's "error" member refuses the race; the file is not written.
    OnlineRace race;
    // The id alone is enough, because the request path "/rest/race/7" is built from it.
    race.id = "7";
    ChosenRaceData data;
    EXPECT_EQ(fetchChosenRace(*service, race, data), OnlineStatus::Refused);
    EXPECT_EQ(data.serviceMessage, "No such race");
    // Since nothing was saved, reading gives an empty list rather than an error, and the text
    // below is what stands in for a race that was not chosen.
    EXPECT_TRUE(readChosenRace(OnlineService::RunSignUp).empty());
    EXPECT_EQ(std::string(noChosenRaceText(OnlineService::RunSignUp)), "You have not\nselected a race.");

    // An id that is not a plain word travels percent-encoded in its path segment.
    const std::string path =
        raceDetailsPath(OnlineService::RunSignUp, "7/../x?y", ServiceSession{"k", "s", "", "", ""});
    // Dots are encoded along with '/' and '?', so "7/../x?y" stays one path segment. It also means
    // that the first '?' in the path is the start of the real query, which the substr relies on.
    EXPECT_EQ(path.substr(0, path.find('?')), "race/7%2f%2e%2e%2fx%3fy");

    // RTRT without a signed-in user sends nothing.
    Json::Value none(Json::arrayValue);
    // With an empty script there is no answer for any request, so the status can only come from
    // the client itself.
    qvtest::ServiceStandIn rtrtStandIn(none);
    ASSERT_TRUE(rtrtStandIn.started());
    EXPECT_EQ(client(OnlineService::Rtrt, rtrtStandIn, "/")->raceList(false, reply), OnlineStatus::NotSignedIn);
    EXPECT_TRUE(rtrtStandIn.requests().empty());
}

}  // namespace
