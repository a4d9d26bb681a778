// Event lists and details of the token services (Eventbrite, GetMeRegistered, ActiveWorks)
// against the stand-in HTTPS service: the stored token goes in a header, never in the
// address; the exact paths and queries; each reply shape read into races; the chosen event
// kept in the race folder and its details box; without a token nothing is sent.

#include "core/debug_log.h"
#include "core/json_text.h"
#include "core/online_session.h"
#include "core/race_paths.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "online/online_race_choice.h"
#include "online/clients/race_lists.h"
#include "online/clients/service_client.h"
#include "support/stand_in_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

// The space and the ampersand would have to be encoded in an address, while a header carries them
// as they are. The part "tk-ev" has nothing to encode, so searching for it finds the token in
// either form.
constexpr const char* kPastedToken = "tk-ev 7&8";
// Kept under a registry setting, unlike the two pasted tokens, which sit in global variables. It
// differs from kPastedToken so that a mix-up between the services would show in the required
// headers.
constexpr const char* kActiveWorksToken = "aw-tok-55";

// Uses EXPECT because gtest's ASSERT macros need a void function. Text that does not parse marks
// the test as failed and is printed, and the caller goes on with whatever value is left.
Json::Value tokenReplyJson(const std::string& text) {
    Json::Value value;
    EXPECT_TRUE(parseJsonString(text, value)) << text;
    return value;
}

// A failed ASSERT here leaves this helper only; the test is marked as failed but its caller runs
// on. An empty value stands for having no token, which is how TearDown and the no-token test use
// it.
void keepTokenSetting(const char* name, const std::string& value) {
    ASSERT_TRUE(openRegKey());
    ASSERT_TRUE(writeRegString(name, value));
    closeRegKey();
}

// Every test starts with all three services holding a token and ends with a search of the debug
// trace for those tokens, so a test added here gets the leak check without asking for it.
class TokenRaceLists : public ::testing::Test {
protected:
    // Also called directly inside a test to restore the tokens between cases, so it has to stay
    // repeatable: it assigns each value afresh and relies on nothing left from an earlier run.
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        // The trailing slash is part of the value, since the folder is a plain string and not a
        // path object.
        raceFolder = race_.path().string() + "/";
        // A log left by an earlier test would otherwise be searched in TearDown and blamed on this
        // one.
        fs::remove(kDebugLogFile);
        Settings.debug = 1;
        eventbriteToken = kPastedToken;
        eventbriteOrganizationId = "4411";
        getMeRegisteredToken = kPastedToken;
        keepTokenSetting("ActiveWorks token", kActiveWorksToken);
    }
    void TearDown() override {
        raceFolder.clear();
        Settings.debug = 0;
        eventbriteToken.clear();
        eventbriteOrganizationId.clear();
        getMeRegisteredToken.clear();
        keepTokenSetting("ActiveWorks token", "");
        // The log is read before it is removed below, and after debugging is switched off, so the
        // trace searched is the one this test produced.
        std::ifstream in(kDebugLogFile);
        const std::string trace((std::istreambuf_iterator<char>(in)), {});
        // The bare "tk-ev" is there for the encoded forms: a token written as "tk-ev%207%268" does
        // not match kPastedToken but still contains this part.
        for (const char* secret : {kPastedToken, kActiveWorksToken, "tk-ev"}) EXPECT_EQ(trace.find(secret), std::string::npos);
        fs::remove(kDebugLogFile);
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

TEST_F(TokenRaceLists, EachTokenServiceListsItsEventsAndKeepsTheChosenOne) {
    // The token stands in the header exactly as pasted, with its space and ampersand. In the list
    // below, the third event has a number for its id where the others have text, and it has no
    // start date.
    const std::string bearer = std::string("Bearer ") + kPastedToken;
    // Eventbrite's list as its API reference shows one: the events beside a "pagination" object.
    const std::string ebList =
        R"({"pagination":{"object_count":3,"page_number":1,"page_size":50,"page_count":1,"has_more_items":false},
            "events":[{"id":"801","name":{"text":"Lake Run"},"start":{"local":"2026-06-01T08:00:00"}},
                      {"id":"802","name":{"text":"Terror Trail"},"start":{"local":"2026-10-31T09:00:00"}},
                      {"id":803,"name":{"text":"No text id"}}]})";
    // Both Eventbrite cases get this one event as their details reply. In the case that picks 801
    // the box must therefore show Terror Trail, which proves that the details come from the second
    // reply and not from the list element.
    const std::string ebEvent = R"({"id":"802","name":{"text":"Terror Trail"},"start":{"local":"2026-10-31T09:00:00"}})";
    // One id is a number and the other is text, and both must come out as text: 31 gives "31". The
    // dates have a space before the time where Eventbrite has a T, and still end after the day.
    const std::string gmrList = R"({"data":{"events":[{"id":31,"name":"Spring 10K","begins":"2026-04-12 08:00"},
                                                     {"id":"x-32","name":"Fall 5K","begins":"2026-09-20 08:00"}]}})";
    // The details come in the same wrapping as the list, an array with a single event.
    const std::string gmrEvent = R"({"data":{"events":[{"id":31,"name":"Spring 10K","begins":"2026-04-12 08:00"}]}})";
    // The first element carries two sets of names, and eventName and rootEventId must win over
    // name and id. Its date is an array, so [2026,11,1] has to become 2026-11-01 with a padded
    // day. The second element has just the plain names and is read through them.
    const std::string awList = R"({"getEventsResult":{"accessibleEvents":[
        {"rootEventNumber":"R-1","rootEventId":9001,"eventName":"City Marathon","eventDate":[2026,11,1],
         "name":"ignored","id":"ignored"},
        {"name":"Old Relay","startDate":"2024-05-05T00:00:00","id":"77"}]}})";
    struct Request {
        std::string path;
        std::string body;
        Json::Value query;    // values the stand-in requires
        Json::Value headers;  // headers it requires
        // Query names that must not appear in the request at all.
        std::vector<std::string> absent;
        Json::Value utcNow;  // query values that must be a prefix and the current UTC time
    };
    struct Case {
        const char* name;
        OnlineService service;
        const char* prefix;
        bool futureOnly;
        std::vector<Request> requests;  // list, then details
        // Expected rows, each joined as name, date and id in the way the loop below does it.
        std::vector<std::string> races;
        std::string chosenId;
        std::string details;
    };
    Json::Value ebHeaders(Json::objectValue);
    ebHeaders["Authorization"] = bearer;
    ebHeaders["Content-Type"] = "application/x-www-form-urlencoded";
    // Copying a Json::Value is deep, so the Accept header added next belongs to GetMeRegistered
    // alone and the Eventbrite headers stay as they were.
    Json::Value gmrHeaders = ebHeaders;
    gmrHeaders["Accept"] = "application/json";
    Json::Value awHeaders(Json::objectValue);
    // ActiveWorks takes its token in a different header and with the word Token in place of
    // Bearer.
    awHeaders["Proxy-Authorization"] = std::string("Token ") + kActiveWorksToken;
    awHeaders["Content-Type"] = "application/json; charset=UTF-8";
    // The empty object none means that no query value is required. It does not forbid any; a name
    // that must be missing goes in the absent list instead.
    Json::Value live(Json::objectValue), all(Json::objectValue), none(Json::objectValue), begins(Json::objectValue);
    live["status"] = "live";
    all["status"] = "all";
    begins["begins"] = ">=";
    // The download reads the event's ticket classes: its details are asked with them.
    Json::Value tickets(Json::objectValue);
    tickets["expand"] = "ticket_classes";
    // ActiveWorks has a single request: its details are taken from the chosen list element, so a
    // second call would break the count checked at the end.
    const Case cases[] = {
        {"Eventbrite live events",
         OnlineService::Eventbrite,
         "/v3/",
         true,
         {{"/v3/organizations/4411/events/", ebList, live, ebHeaders, {}, none},
          {"/v3/events/802/", ebEvent, tickets, ebHeaders, {}, none}},
         {"Lake Run 2026-06-01 #801", "Terror Trail 2026-10-31 #802", "No text id  #"},
         "802",
         "EVENT\nName:\tTerror Trail\nDate:\t2026-10-31\n"},
        {"Eventbrite all events",
         OnlineService::Eventbrite,
         "/v3/",
         false,
         {{"/v3/organizations/4411/events/", ebList, all, ebHeaders, {}, none},
          {"/v3/events/801/", ebEvent, tickets, ebHeaders, {}, none}},
         {"Lake Run 2026-06-01 #801", "Terror Trail 2026-10-31 #802", "No text id  #"},
         "801",
         "EVENT\nName:\tTerror Trail\nDate:\t2026-10-31\n"},
        {"GetMeRegistered future events begin now, in UTC",
         OnlineService::GetMeRegistered,
         "/v1.0/",
         true,
         {{"/v1.0/events/", gmrList, none, gmrHeaders, {}, begins},
          {"/v1.0/events/31", gmrEvent, none, gmrHeaders, {}, none}},
         {"Spring 10K 2026-04-12 #31", "Fall 5K 2026-09-20 #x-32"},
         "31",
         "EVENT\nName:\tSpring 10K\nDate:\t2026-04-12\n"},
        {"GetMeRegistered all events",
         OnlineService::GetMeRegistered,
         "/v1.0/",
         false,
         {{"/v1.0/events/", gmrList, none, gmrHeaders, {"begins"}, none},
          {"/v1.0/events/31", gmrEvent, none, gmrHeaders, {}, none}},
         {"Spring 10K 2026-04-12 #31", "Fall 5K 2026-09-20 #x-32"},
         "31",
         "EVENT\nName:\tSpring 10K\nDate:\t2026-04-12\n"},
        {"ActiveWorks keeps the chosen list element",
         OnlineService::ActiveWorks,
         "/rest/",
         false,
         {{"/rest/endurance-reporting-service-get-events/", awList, none, awHeaders, {}, none}},
         {"City Marathon 2026-11-01 #9001", "Old Relay 2024-05-05 #77"},
         "9001",
         "RACE\nName:\tCity Marathon\nDate:\t2026-11-01\nID:\t9001\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::HeadlessUi::instance().reset();
        // Emptying the folder keeps a list or a chosen race of the previous case from being read
        // back as this one's. The path stays the same, so raceFolder remains valid.
        fs::remove_all(race_.path());
        fs::create_directories(race_.path());
        Json::Value script(Json::arrayValue);
        for (const Request& r : c.requests) {
            Json::Value answer = qvtest::standInAnswer("GET", r.path, tokenReplyJson(r.body));
            answer["expect"]["query"] = r.query;
            answer["expect"]["headers"] = r.headers;
            answer["expect"]["utc_now"] = r.utcNow;
            // The array comes into being with the first append, so a case without forbidden names
            // sends no "absent" entry.
            for (const std::string& name : r.absent) answer["expect"]["absent"].append(name);
            script.append(answer);
        }
        qvtest::ServiceStandIn standIn(script);
        ASSERT_TRUE(standIn.started());
        const auto service = client(c.service, standIn, c.prefix);
        // Has to come before raceList: a client without a token answers NotSignedIn and sends
        // nothing.
        ASSERT_TRUE(service->takeStoredToken());

        std::string reply;
        ASSERT_EQ(service->raceList(c.futureOnly, reply), OnlineStatus::Ok);
        std::vector<OnlineRace> races;
        // Fills races from the reply and also keeps the list in the race folder, which
        // readRaceList then reads back.
        ASSERT_TRUE(storeRaceList(c.service, reply, races));
        std::vector<std::string> names;
        // Missing parts stay visible as gaps: the event with neither a date nor a text id becomes
        // "No text id  #", with two spaces and nothing after the sign.
        for (const OnlineRace& race : races) names.push_back(race.name + " " + race.date + " #" + race.id);
        EXPECT_EQ(names, c.races);
        EXPECT_EQ(readRaceList(c.service).size(), races.size()) << "the kept list reads back";

        // Name and date are left empty, so the row has to be found by its id alone.
        const OnlineRace* race = raceOfRow(races, OnlineRaceRow{"", "", c.chosenId});
        ASSERT_NE(race, nullptr);
        ChosenRaceData data;
        // For Eventbrite and GetMeRegistered this sends the second request of the case; for
        // ActiveWorks it must manage without one. Nothing is kept until saveChosenRace is called.
        ASSERT_EQ(fetchChosenRace(*service, *race, data), OnlineStatus::Ok);
        ASSERT_TRUE(saveChosenRace(c.service, data));
        const std::vector<OnlineRace> chosen = readChosenRace(c.service);
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(raceDetailsText(c.service, chosen[0]), c.details);
        // GetMeRegistered has no events of its own inside a race, so the chosen race gets one made
        // from its own name, with an empty id.
        if (c.service == OnlineService::GetMeRegistered) {
            ASSERT_EQ(chosen[0].events.size(), 1u) << "its only event is named like it";
            EXPECT_EQ(chosen[0].events[0].name, chosen[0].name);
            EXPECT_EQ(chosen[0].events[0].id, "");
        }

        const std::vector<Json::Value> sent = standIn.requests();
        // Must stop the test on a mismatch, because the loop below uses the same index for the
        // expected requests.
        ASSERT_EQ(sent.size(), c.requests.size()) << "one request each, and no page asked for";
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i]["method"].asString(), "GET");
            EXPECT_EQ(sent[i]["path"].asString(), c.requests[i].path);
            EXPECT_EQ(sent[i]["raw_query"].asString().find("tk-ev"), std::string::npos) << "token in the address";
        }
        EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
    }
}

TEST_F(TokenRaceLists, PathsEncodeTheirValuesAndTheFutureDateIsRealUtc) {
    // The session is filled by hand since the path functions need no connection. The slash in the
    // organization id and in the event id would split the path if it were not encoded.
    ServiceSession session;
    session.accessKey = kPastedToken;
    session.customerId = "44/11";
    struct Case {
        const char* name;
        OnlineService service;
        bool futureOnly;
        std::string list;
        std::string details;  // of the id "a b/c"
    };
    // 1 000 000 000 s is 2001-09-09 01:46:40 UTC in any zone.
    const Case cases[] = {
        {"Eventbrite live", OnlineService::Eventbrite, true, "organizations/44%2f11/events/?status=live",
         "events/a%20b%2fc/?expand=ticket_classes"},
        {"Eventbrite all", OnlineService::Eventbrite, false, "organizations/44%2f11/events/?status=all",
         "events/a%20b%2fc/?expand=ticket_classes"},
        {"GetMeRegistered future", OnlineService::GetMeRegistered, true,
         "events/?begins=%3E%3D2001-09-09T01%3A46%3A40Z", "events/a%20b%2fc?"},
        {"GetMeRegistered all", OnlineService::GetMeRegistered, false, "events/?", "events/a%20b%2fc?"},
        {"ActiveWorks either way", OnlineService::ActiveWorks, true, "endurance-reporting-service-get-events/", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument is the time to use as now, which makes the begins value predictable;
        // it is written out in UTC with a closing Z.
        EXPECT_EQ(raceListPath(c.service, c.futureOnly, session, 1, 1000000000), c.list);
        EXPECT_EQ(raceDetailsPath(c.service, "a b/c", session), c.details);
        EXPECT_EQ(raceListPageSize(c.service), 0) << "no paging by a page size";
    }
    // Eventbrite without an organization has no list to ask for.
    session.customerId.clear();
    EXPECT_EQ(raceListPath(OnlineService::Eventbrite, true, session, 1, 0), "");
}

// Eventbrite pages its events by its "pagination" object: a short first page with more to
// come, the next one asked for by the continuation token, the pages kept as one list.
TEST_F(TokenRaceLists, EventbriteEventsFollowTheirPaginationObject) {
    Json::Value script(Json::arrayValue);
    // The page holds two events although page_size says 50, so a client that took a short page for
    // the last one would miss event 803. What counts is has_more_items.
    Json::Value first = qvtest::standInAnswer(
        "GET", "/v3/organizations/4411/events/",
        tokenReplyJson(R"({"pagination":{"object_count":3,"page_number":1,"page_size":50,"page_count":2,
                           "continuation":"dGhpcyBpcyBwYWdlIDI","has_more_items":true},
                           "events":[{"id":"801","name":{"text":"Lake Run"},"start":{"local":"2026-06-01T08:00:00"}},
                                     {"id":"802","name":{"text":"Terror Trail"},"start":{"local":"2026-10-31T09:00:00"}}]})"));
    // The first request has no token to continue from yet and must not send an empty one.
    first["expect"]["absent"].append("continuation");
    Json::Value second = qvtest::standInAnswer(
        "GET", "/v3/organizations/4411/events/",
        tokenReplyJson(R"({"pagination":{"object_count":3,"page_number":2,"page_size":50,"page_count":2,
                           "has_more_items":false},
                           "events":[{"id":"803","name":{"text":"Snow Shoe"},"start":{"local":"2026-12-12T10:00:00"}}]})"));
    // The token from the first reply has to come back unchanged, and the status filter must be
    // repeated with it.
    second["expect"]["query"]["continuation"] = "dGhpcyBpcyBwYWdlIDI";
    second["expect"]["query"]["status"] = "all";
    script.append(first);
    script.append(second);
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    const auto service = client(OnlineService::Eventbrite, standIn, "/v3/");
    ASSERT_TRUE(service->takeStoredToken());
    std::string reply;
    // One call fetches both pages and returns them joined in a single reply, so storeRaceList
    // needs to know nothing of paging.
    ASSERT_EQ(service->raceList(false, reply), OnlineStatus::Ok);
    std::vector<OnlineRace> races;
    ASSERT_TRUE(storeRaceList(OnlineService::Eventbrite, reply, races));
    std::vector<std::string> ids;
    for (const OnlineRace& race : races) ids.push_back(race.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"801", "802", "803"}));
    // The second page says there is nothing more, so no third request may follow.
    ASSERT_EQ(standIn.requests().size(), 2u);
}

TEST_F(TokenRaceLists, WithoutATokenOrOrganizationNothingIsSent) {
    // The script is empty because no request is expected in any case.
    Json::Value none(Json::arrayValue);
    qvtest::ServiceStandIn standIn(none);
    ASSERT_TRUE(standIn.started());
    struct Case {
        const char* name;
        OnlineService service;
        // Takes away one thing that SetUp has just put in place.
        std::function<void()> forget;
        // Whether takeStoredToken still succeeds. Without an organization it does, since the token
        // itself is there, yet the list cannot be asked for and the status is NotSignedIn all the
        // same.
        bool tokenTaken;
    };
    const Case cases[] = {
        {"Eventbrite", OnlineService::Eventbrite, [] { eventbriteToken.clear(); }, false},
        {"GetMeRegistered", OnlineService::GetMeRegistered, [] { getMeRegisteredToken.clear(); }, false},
        {"ActiveWorks", OnlineService::ActiveWorks, [] { keepTokenSetting("ActiveWorks token", ""); }, false},
        {"Eventbrite without organization", OnlineService::Eventbrite, [] { eventbriteOrganizationId.clear(); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores what the previous case took away. Without it the last case would start with the
        // Eventbrite token already cleared by the first and would fail for the wrong reason.
        SetUp();
        c.forget();
        const auto service = client(c.service, standIn, "/");
        EXPECT_EQ(service->takeStoredToken(), c.tokenTaken);
        std::string reply;
        EXPECT_EQ(service->raceList(true, reply), OnlineStatus::NotSignedIn);
        // A token service never signs in with a login.
        EXPECT_EQ(service->signIn("timer", "pw", true), OnlineStatus::NotAvailable);
    }
    EXPECT_TRUE(standIn.requests().empty());
}

TEST_F(TokenRaceLists, ARefusedTokenKeepsNoListAndTheServicesRefusalIsShown) {
    Json::Value script(Json::arrayValue);
    script.append(qvtest::standInAnswer("GET", "/v3/organizations/4411/events/",
                                        tokenReplyJson(R"({"error":"INVALID_AUTH","status_code":401})"), 401));
    // No status is given here, unlike the 401 above: the refusal has to be recognised from the
    // error in the body.
    script.append(qvtest::standInAnswer("GET", "/v3/events/802/", tokenReplyJson(R"({"error":"NOT_FOUND"})")));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    const auto service = client(OnlineService::Eventbrite, standIn, "/v3/");
    ASSERT_TRUE(service->takeStoredToken());
    std::string reply;
    EXPECT_EQ(service->raceList(true, reply), OnlineStatus::Refused);
    EXPECT_TRUE(reply.empty()) << "a refused reply is not read";
    EXPECT_TRUE(readRaceList(OnlineService::Eventbrite).empty());
    // Built by hand because the refused list left no race to choose; the id is what leads to the
    // address of the second answer.
    const OnlineRace race{"Terror Trail", "2026-10-31", "", "802", {}, Json::Value()};
    ChosenRaceData data;
    EXPECT_EQ(fetchChosenRace(*service, race, data), OnlineStatus::Refused);
    EXPECT_EQ(data.serviceMessage, "NOT_FOUND");
    // The fetch by itself leaves the race folder alone; only saveChosenRace, which is not called
    // after a refusal, would keep something there.
    EXPECT_TRUE(readChosenRace(OnlineService::Eventbrite).empty());
}

}  // namespace
