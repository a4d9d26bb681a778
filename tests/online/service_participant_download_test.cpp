// The participant pages of ActiveWorks, Eventbrite, GetMeRegistered, ESEO and Pellmark against
// the stand-in HTTPS service: the exact requests of a full run (paging on a full page) and of
// an incremental run from the stamps it kept, the records read back from the data file, whole
// keys (id 12 never takes the record keyed 123), record 0 left alone, refused pages, and
// Pellmark's teams.

#include "core/instants.h"
#include "core/json_text.h"
#include "core/online_session.h"
#include "core/registry.h"
#include "core/ui_host.h"
#include "online/online_profile.h"
#include "online/downloads/participant_download.h"
#include "online/downloads/pellmark_teams.h"
#include "online/downloads/service_download_runs.h"
#include "online/clients/service_keys.h"
#include "online/downloads/service_participant_pages.h"
#include "racedb/race_database.h"
#include "download_race_helpers.h"
#include "support/stand_in_helpers.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

namespace {

constexpr long long kPageBase = 1700000000;  // the stand-in's first modification time
constexpr const char* kPageToken = "pg-tok-31";

std::string isoAt(long long step) { return unixToIsoUtc(kPageBase + step); }

// How the box of a failed download ends.
const std::string kNotWhole =
    ".\nThe download did not end whole: some registrations may be missing.\nIt can be run again.";

// A request as "METHOD path?k=v&..." (query sorted, decoded) and the JSON body when any.
std::string describePageRequest(const Json::Value& r) {
    std::string out = r["method"].asString() + " " + r["path"].asString() + "?";
    bool first = true;
    for (const std::string& name : r["query"].getMemberNames()) {
        out += (first ? "" : "&") + name + "=" + r["query"][name][0].asString();
        first = false;
    }
    if (r.isMember("json") && !r["json"].isNull()) {
        Json::StreamWriterBuilder w;
        w["indentation"] = "";
        out += " " + Json::writeString(w, r["json"]);
    }
    return out;
}

void keepPageSetting(const char* name, const std::string& value) {
    ASSERT_TRUE(openRegKey());
    ASSERT_TRUE(writeRegString(name, value));
    closeRegKey();
}

struct PageCase {
    const char* name;
    OnlineService service;
    const char* standInName;
    const char* prefix;          // the service's base path at the stand-in
    const char* method;
    const char* pagePath;        // the stand-in path of the pages
    int count;                   // participants at the service
    int pageSize;                // the run's page size
    std::vector<std::string> fullRequests;
    std::string incrementalRequest;
    std::string firstBib;        // Eventbrite's assigned number goes to Bib
};

void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

std::vector<PageCase> pageCases() {
    const std::string eseoQuery = "&race_id=77&registered_after_timestamp=";
    const std::string gmrMark = isoAt(503).substr(0, 19);
    return {
        {"ActiveWorks posts its root event and pages 1000 apart",
         OnlineService::ActiveWorks,
         "activeworks",
         "/rest/",
         "POST",
         "/rest/endurance-reporting-service-get-eventParticipants/",
         1003,
         250,
         // Read twice: the second pass finds the list as the first read it.
         {R"(POST /rest/endurance-reporting-service-get-eventParticipants/? {"lastResult":0,"rootEventNumber":"R-77"})",
          R"(POST /rest/endurance-reporting-service-get-eventParticipants/? {"lastResult":1000,"rootEventNumber":"R-77"})",
          R"(POST /rest/endurance-reporting-service-get-eventParticipants/? {"lastResult":0,"rootEventNumber":"R-77"})",
          R"(POST /rest/endurance-reporting-service-get-eventParticipants/? {"lastResult":1000,"rootEventNumber":"R-77"})"},
         "POST /rest/endurance-reporting-service-get-eventParticipants/? "
         R"({"lastResult":0,"rootEventNumber":"R-77","startDateTime":)" +
             std::to_string((kPageBase + 1003) * 1000 + 4) + "}",
         ""},
        {"Eventbrite follows its pagination past a short page and asks for changes after its stamp",
         OnlineService::Eventbrite,
         "eventbrite",
         "/v3/",
         "GET",
         "/v3/events/77/attendees/",
         53,
         250,
         {"GET /v3/events/77/attendees/?expand=assigned_number&page=1",
          "GET /v3/events/77/attendees/?continuation=c40&expand=assigned_number"},
         "GET /v3/events/77/attendees/?changed_since=" + isoAt(54) + "&expand=assigned_number&page=1",
         "1"},
        {"GetMeRegistered pages by 500 after its last modified date",
         OnlineService::GetMeRegistered,
         "getmeregistered",
         "/v1.0/",
         "GET",
         "/v1.0/events/77/registrants",
         503,
         250,
         {"GET /v1.0/events/77/registrants?embed=answers&page=1&per_page=500",
          "GET /v1.0/events/77/registrants?embed=answers&page=2&per_page=500",
          "GET /v1.0/events/77/registrants?embed=answers&page=1&per_page=500",
          "GET /v1.0/events/77/registrants?embed=answers&page=2&per_page=500"},
         "GET /v1.0/events/77/registrants?embed=answers&last_modified_date=>" + gmrMark +
             "Z&page=1&per_page=500",
         ""},
        {"ESEO asks once, with the session in the query",
         OnlineService::Eseo,
         "eseo",
         "/api/v1",
         "GET",
         "/api/v1/races/race/",
         6,
         2,
         {"GET /api/v1/races/race/?modified_after_timestamp=1" + eseoQuery + "1&tmp_key=" + kPageToken +
          "&tmp_secret=pg-sec"},
         "GET /api/v1/races/race/?modified_after_timestamp=" + std::to_string(kPageBase + 7) + eseoQuery +
             std::to_string(kPageBase + 7) + "&tmp_key=" + kPageToken + "&tmp_secret=pg-sec",
         ""},
        {"Pellmark pages a subevent by offset and limit",
         OnlineService::Pellmark,
         "pellmark",
         "/api/",
         "GET",
         "/api/v1/events/77/participants",
         6,
         4,
         {"GET /api/v1/events/77/participants?lang=en&limit=4&modifiedAfterDateTime=2000-01-01T00:00:00Z&offset=0"
          "&order=asc&sort=participantId&subEventId=411",
          "GET /api/v1/events/77/participants?lang=en&limit=4&modifiedAfterDateTime=2000-01-01T00:00:00Z&offset=4"
          "&order=asc&sort=participantId&subEventId=411",
          "GET /api/v1/events/77/participants?lang=en&limit=4&modifiedAfterDateTime=2000-01-01T00:00:00Z&offset=0"
          "&order=asc&sort=participantId&subEventId=411",
          "GET /api/v1/events/77/participants?lang=en&limit=4&modifiedAfterDateTime=2000-01-01T00:00:00Z&offset=4"
          "&order=asc&sort=participantId&subEventId=411"},
         "GET /api/v1/events/77/participants?lang=en&limit=4&modifiedAfterDateTime=" + isoAt(6) +
             "&offset=0&order=asc&sort=participantId&subEventId=411",
         ""},
    };
}

Json::Value servicePagesAnswer(const PageCase& c, bool changed) {
    Json::Value answer = qvtest::standInAnswer(c.method, c.pagePath, Json::Value());
    Json::Value& spec = answer["service_pages"];
    spec["service"] = c.standInName;
    spec["count"] = c.count;
    spec["first_id"] = 10;
    spec["token"] = kPageToken;
    // Eventbrite's first page is short with more to come, as its documentation allows.
    if (c.service == OnlineService::Eventbrite) spec["short_first"] = 40;
    if (changed) {
        spec["changes"]["2"]["first_name"] = "Renamed";
        spec["changes"]["2"]["modified"] = c.count + 7;
    }
    return answer;
}

// Each service's sign-in at the stand-in (none for the token services).
std::vector<Json::Value> pageSignIn(OnlineService service) {
    Json::Value body;
    if (service == OnlineService::Eseo) {
        body["message"] = "Login successful";
        body["data"]["tmp_key"] = kPageToken;
        body["data"]["tmp_secret"] = "pg-sec";
        return {qvtest::standInAnswer("POST", "/api/v1/login", body)};
    }
    if (service == OnlineService::Pellmark) {
        body["data"]["access_token"] = kPageToken;
        body["data"]["expires_in"] = 3600;
        return {qvtest::standInAnswer("POST", "/api/oauth/authorize", body)};
    }
    return {};
}

// Pellmark's team and team-type pages of race 77 (the download loads both first).
std::vector<Json::Value> pellmarkTeamPages(const char* teams = R"({"data":[]})",
                                           const char* types = R"({"data":[]})") {
    Json::Value teamBody, typeBody;
    EXPECT_TRUE(parseJsonString(teams, teamBody));
    EXPECT_TRUE(parseJsonString(types, typeBody));
    return {qvtest::standInAnswer("GET", "/api/v1/events/77/teams", teamBody),
            qvtest::standInAnswer("GET", "/api/v1/events/77/teams/types", typeBody)};
}

class ServiceParticipantPages : public ::testing::Test {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        ASSERT_TRUE(race_.open());
        eventbriteToken = kPageToken;
        eventbriteOrganizationId = "4411";
        getMeRegisteredToken = kPageToken;
        keepPageSetting("ActiveWorks token", kPageToken);
        qvtest::ServiceKeyLines() << "Pellmark client id=pid\nPellmark client secret=psec\n";
        const std::string mapping = "registrationId=registration_id\r\nparticipantId=registration_id\r\n"
                                    "id=registration_id\r\nfirstName=first_name\r\nlastName=last_name\r\n"
                                    "first_name=first_name\r\nlast_name=last_name\r\nevent_name=event_name\r\n"
                                    "assigned_number=Bib\r\nSurname=last_name\r\nticket_type=event_name\r\n";
        for (const char* file : {"ActiveWorks_fields_mapping.ini", "Eventbrite_fields_mapping.ini",
                                 "GetMeRegistered_fields_mapping.ini", "ESEO_fields_mapping.ini",
                                 "Pellmark_fields_mapping.ini"})
            race_.write(file, mapping);
        race_.write("EventbriteEvent.txt", R"({"id":"77","ticket_classes":[{"id":"t0","name":"VIP"},)"
                                           R"({"id":"t1","name":"5K Ticket"}]})");
    }
    void TearDown() override {
        eventbriteToken.clear();
        eventbriteOrganizationId.clear();
        getMeRegisteredToken.clear();
        keepPageSetting("ActiveWorks token", "");
        qvtest::clearServiceKeys();
        // The race's registration ids go with it, as at race close.
        clearRaceProfile();
    }
    std::shared_ptr<ServiceClient> pageClient(OnlineService service, const qvtest::ServiceStandIn& standIn,
                                              const std::string& prefix) {
        ServiceSettings settings;
        settings.baseUrl = standIn.baseUrl(prefix);
        settings.caFile = standIn.caFile();
        settings.timeoutSeconds = 10;
        auto c = std::make_shared<ServiceClient>(service, settings);
        if (isTokenService(service)) EXPECT_TRUE(c->takeStoredToken());
        else EXPECT_EQ(c->signIn("timer", "pw", true), OnlineStatus::Ok);
        ui::HeadlessUi::instance().reset();  // the sign-in's own box
        return c;
    }
    static ParticipantDownload pageRun(const PageCase& c) {
        ParticipantDownload run;
        run.service = c.service;
        run.raceId = "77";
        run.events = {{"Half", "411"}};
        if (c.service == OnlineService::Pellmark) run.eventIds = {"411"};
        run.rootEventNumber = "R-77";
        run.pageSize = c.pageSize;
        return run;
    }
    DownloadOutcome runPages(ServiceClient& client, const ParticipantDownload& run) {
        std::atomic<bool> cancelled{false};
        return downloadParticipants(
            client, run, raceDatabase().mainForm(),
            [&](const std::string& name) {
                asked_.push_back(name);
                return ImportFieldChoice{ImportFieldChoice::Kind::IgnoreAll, nullptr};
            },
            cancelled);
    }
    std::vector<std::string> pageRequests(const qvtest::ServiceStandIn& standIn, const std::string& path) {
        std::vector<std::string> out;
        for (const Json::Value& r : standIn.requests())
            if (r["path"].asString() == path) out.push_back(describePageRequest(r));
        return out;
    }
    qvtest::SessionRace race_{qvtest::downloadRaceOptions()};
    std::vector<std::string> asked_;
};

class ServiceParticipantRuns : public ServiceParticipantPages, public ::testing::WithParamInterface<PageCase> {};

TEST_P(ServiceParticipantRuns, FullThenIncrementalRunsAskExactlyAndWriteWholeKeyedRecords) {
    const PageCase& c = GetParam();
    {
        ui::HeadlessUi::instance().reset();
        Json::Value script = qvtest::downloadAnswers({});
        for (const Json::Value& a : pageSignIn(c.service)) script.append(a);
        if (c.service == OnlineService::Pellmark)
            for (const Json::Value& a : pellmarkTeamPages()) script.append(a);
        for (size_t i = 0; i < c.fullRequests.size(); ++i) script.append(servicePagesAnswer(c, false));
        script.append(servicePagesAnswer(c, true));
        qvtest::ServiceStandIn standIn(script);
        ASSERT_TRUE(standIn.started());
        auto client = pageClient(c.service, standIn, c.prefix);

        ParticipantDownload run = pageRun(c);
        const DownloadOutcome full = runPages(*client, run);
        EXPECT_EQ(full.end, DownloadOutcome::End::Done);
        EXPECT_EQ(full.written, c.count);
        EXPECT_EQ(pageRequests(standIn, c.pagePath), c.fullRequests);
        // Participant 113 (id 123) is the entrant keyed 123; participant 2 (id 12) is not.
        const bool reaches123 = c.count >= 113;
        const size_t records = static_cast<size_t>(c.count + (reaches123 ? 1 : 2));
        const std::string entrant123 = reaches123 ? "First113" : "Old";
        auto stored = qvtest::readDownloadedRecords(race_.path("DTA"));
        ASSERT_EQ(stored.size(), records);
        EXPECT_EQ(stored[0].registrationId, "");  // the bandit record
        EXPECT_EQ(stored[0].firstName, "");
        EXPECT_EQ(stored[1].registrationId, "123");
        EXPECT_EQ(stored[1].firstName, entrant123);
        EXPECT_EQ(stored[2].registrationId, "11");
        EXPECT_EQ(stored[2].firstName, "First1");
        EXPECT_EQ(stored[2].bib, c.firstBib);
        EXPECT_EQ(stored[3].registrationId, "12");
        EXPECT_EQ(stored.back().registrationId, std::to_string(10 + c.count));
        EXPECT_EQ(stored.back().lastName, "Last" + std::to_string(c.count));
        if (c.service == OnlineService::Pellmark) {
            EXPECT_EQ(stored[2].eventName, "Half");
        }
        if (c.service == OnlineService::Eventbrite) {
            EXPECT_EQ(stored[2].eventName, "5K Ticket");
        }

        // The incremental run from the stamps kept: only participant 2 changed since.
        run.stamp = full.highestModified;
        run.marker = c.service == OnlineService::Pellmark ? isoAt(c.count) : full.marker;
        run.stampMs = full.latestMs;
        const DownloadOutcome again = runPages(*client, run);
        EXPECT_EQ(again.end, DownloadOutcome::End::Done);
        EXPECT_EQ(again.written, 1);
        const auto requests = pageRequests(standIn, c.pagePath);
        ASSERT_EQ(requests.size(), c.fullRequests.size() + 1);
        EXPECT_EQ(requests.back(), c.incrementalRequest);
        stored = qvtest::readDownloadedRecords(race_.path("DTA"));
        ASSERT_EQ(stored.size(), records);
        EXPECT_EQ(stored[3].firstName, "Renamed");
        EXPECT_EQ(stored[1].firstName, entrant123);
        EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
        for (const Json::Value& r : standIn.requests())
            EXPECT_EQ(r["path"].asString().find(kPageToken), std::string::npos) << "token in an address";
    }
}

INSTANTIATE_TEST_SUITE_P(EachService, ServiceParticipantRuns, ::testing::ValuesIn(pageCases()),
                         [](const ::testing::TestParamInfo<PageCase>& info) {
                             return std::string(info.param.standInName);
                         });

// Eventbrite attendees who cancelled, were refunded, or are "Not Attending" or "Deleted" are no
// entrants: none is stored, and one stored earlier is withdrawn as a removed registration is.
TEST_F(ServiceParticipantPages, EventbriteAttendeesWhoLeftAreNoEntrants) {
    const PageCase c = pageCases()[1];
    ASSERT_EQ(c.service, OnlineService::Eventbrite);
    Json::Value full = servicePagesAnswer(c, false);
    full["service_pages"]["count"] = 8;
    full["service_pages"]["withdrawn"]["3"] = "refunded";
    full["service_pages"]["withdrawn"]["5"] = "cancelled";
    full["service_pages"]["withdrawn"]["7"] = "Not Attending";
    full["service_pages"]["withdrawn"]["8"] = "Deleted";
    Json::Value later = servicePagesAnswer(c, false);
    later["service_pages"]["count"] = 8;
    later["service_pages"]["changes"]["2"]["modified"] = 20;
    later["service_pages"]["withdrawn"]["2"] = "refunded";
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({full, later}));
    ASSERT_TRUE(standIn.started());
    auto client = pageClient(c.service, standIn, c.prefix);
    ParticipantDownload run = pageRun(c);
    const DownloadOutcome first = runPages(*client, run);
    ASSERT_EQ(first.end, DownloadOutcome::End::Done);
    auto liveIds = [&] {
        std::vector<std::string> ids;
        for (const auto& e : qvtest::readDownloadedRecords(race_.path("DTA")))
            if (e.live && !e.registrationId.empty() && e.registrationId != "123") ids.push_back(e.registrationId);
        return ids;
    };
    EXPECT_EQ(liveIds(), (std::vector<std::string>{"11", "12", "14", "16"}));

    run.marker = first.marker;
    const DownloadOutcome again = runPages(*client, run);
    ASSERT_EQ(again.end, DownloadOutcome::End::Done);
    EXPECT_EQ(liveIds(), (std::vector<std::string>{"11", "14", "16"})) << "the refunded attendee stayed an entrant";
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
}

// The service's clock runs an hour behind this machine's, and a registration changed half an
// hour ago: after the service's clock at the run's first reply, which is where the kept stamp
// must stay (before it, by no more than the window the stamps' own clock may lag it),
// whatever this machine's clock or a later reply's Date says. Pellmark, whose participants
// carry no stamp, keeps that moment itself, less that window.
TEST_F(ServiceParticipantPages, TheKeptStampStaysBeforeTheServicesClockAtTheFirstReply) {
    constexpr int kBehind = 3600;
    for (const size_t which : {size_t(1), size_t(3), size_t(4)}) {
        const PageCase c = pageCases()[which];
        SCOPED_TRACE(c.name);
        ui::HeadlessUi::instance().reset();
        const long long started = static_cast<long long>(std::time(nullptr));
        Json::Value script = qvtest::downloadAnswers({});
        for (const Json::Value& a : pageSignIn(c.service)) script.append(a);
        if (c.service == OnlineService::Pellmark)
            for (const Json::Value& a : pellmarkTeamPages()) script.append(a);
        Json::Value pages = servicePagesAnswer(c, false);
        pages["service_pages"]["changes"]["2"]["modified"] = static_cast<Json::Int64>(started - kBehind / 2 - kPageBase);
        Json::Value first = pages;
        first["clock_offset_s"] = -kBehind;
        script.append(first);
        script.append(pages);  // the later pages with this machine's clock
        qvtest::ServiceStandIn standIn(script);
        ASSERT_TRUE(standIn.started());
        auto client = pageClient(c.service, standIn, c.prefix);
        const DownloadOutcome outcome = runPages(*client, pageRun(c));
        ASSERT_EQ(outcome.end, DownloadOutcome::End::Done) << outcome.failure;
        const long long latest = static_cast<long long>(std::time(nullptr)) - kBehind - kStampMargin;
        if (c.service == OnlineService::Eseo) {
            EXPECT_LE(outcome.highestModified, latest);
            EXPECT_GE(outcome.highestModified, kPageBase + 6);
        } else {
            EXPECT_LE(outcome.marker, unixToIsoUtc(latest));
            EXPECT_GE(outcome.marker, unixToIsoUtc(started - kBehind - kStampMargin - kClockMargin));
        }
    }
}

TEST_F(ServiceParticipantPages, RefusedPagesStopTheRunAndWriteNothing) {
    struct Refusal {
        const char* name;
        OnlineService service;
        const char* prefix;
        const char* method;
        const char* path;
        std::string body;
        std::vector<std::string> boxes;
    };
    const std::vector<Refusal> refusals = {
        {"ActiveWorks without its result", OnlineService::ActiveWorks, "/rest/", "POST",
         "/rest/endurance-reporting-service-get-eventParticipants/", R"({"errors":[]})",
         {R"(Problem in download: ActiveWorks answered: {"errors":[]})" + kNotWhole}},
        {"Eventbrite refuses the token", OnlineService::Eventbrite, "/v3/", "GET", "/v3/events/77/attendees/",
         "", {"Problem in download: Eventbrite answered HTTP 401" + kNotWhole}},
        {"GetMeRegistered without registrants", OnlineService::GetMeRegistered, "/v1.0/", "GET",
         "/v1.0/events/77/registrants", R"({"data":{"total":0}})",
         {R"(Problem in download: GetMeRegistered answered: {"data":{"total":0}})" + kNotWhole}},
        {"GetMeRegistered says why", OnlineService::GetMeRegistered, "/v1.0/", "GET", "/v1.0/events/77/registrants",
         R"({"error":{"message":"Event 77 is closed."}})",
         {"Problem in download: GetMeRegistered answered: Event 77 is closed" + kNotWhole}},
        {"ESEO says why", OnlineService::Eseo, "/api/v1", "GET", "/api/v1/races/race/",
         R"({"message":"Race closed"})", {"Problem in download: ESEO answered: Race closed" + kNotWhole}},
        {"Pellmark garbage", OnlineService::Pellmark, "/api/", "GET", "/api/v1/events/77/participants",
         "<html>", {"Problem in download: Pellmark's page was not JSON" + kNotWhole}},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        ui::HeadlessUi::instance().reset();
        Json::Value script = qvtest::downloadAnswers({});
        for (const Json::Value& a : pageSignIn(r.service)) script.append(a);
        if (r.service == OnlineService::Pellmark)
            for (const Json::Value& a : pellmarkTeamPages()) script.append(a);
        Json::Value page = qvtest::standInAnswer(r.method, r.path, Json::Value(), r.body.empty() ? 401 : 200);
        page["body"] = r.body;
        script.append(page);
        qvtest::ServiceStandIn standIn(script);
        ASSERT_TRUE(standIn.started());
        auto client = pageClient(r.service, standIn, r.prefix);
        PageCase c{};
        c.service = r.service;
        c.pageSize = 4;
        const DownloadOutcome outcome = runPages(*client, pageRun(c));
        EXPECT_EQ(outcome.end, DownloadOutcome::End::Failed);
        EXPECT_EQ(outcome.written, 0);
        std::vector<std::string> shown;
        for (const auto& box : ui::HeadlessUi::instance().boxes()) shown.push_back(box.text);
        EXPECT_EQ(shown, r.boxes);
        EXPECT_EQ(qvtest::readDownloadedRecords(race_.path("DTA")).size(), 2u);
    }
}

// Pellmark's teams are loaded before the first page; a participant's team and team type go
// into its record after its own fields, through the same mapping. A failed team request
// stops the download before any participant; a team page that comes again whole ends the
// teams.
TEST_F(ServiceParticipantPages, PellmarkParticipantsTakeTheirTeamAndTeamType) {
    pellmarkTeamTables() = {};
    race_.write("Pellmark_fields_mapping.ini", "participantId=registration_id\r\nfirstName=first_name\r\n"
                                               "lastName=last_name\r\nevent_name=event_name\r\n"
                                               "teamName=event_name\r\nteamTypeName=Bib\r\n");
    PageCase c{};
    c.service = OnlineService::Pellmark;
    c.method = "GET";
    c.pagePath = "/api/v1/events/77/participants";
    c.standInName = "pellmark";
    c.count = 3;
    c.pageSize = 4;
    Json::Value pages = servicePagesAnswer(c, false);
    pages["service_pages"]["teams"]["1"] = 7;
    pages["service_pages"]["teams"]["3"] = 8;  // a team the tables do not hold
    Json::Value script = qvtest::downloadAnswers({});
    for (const Json::Value& a : pageSignIn(c.service)) script.append(a);
    for (const Json::Value& a : pellmarkTeamPages(R"({"data":[{"teamId":7,"teamName":"Harriers","teamTypeId":3}]})",
                                                  R"({"data":[{"teamTypeId":3,"teamTypeName":"Club"}]})"))
        script.append(a);
    script.append(pages);
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    auto client = pageClient(c.service, standIn, "/api/");
    const DownloadOutcome outcome = runPages(*client, pageRun(c));
    EXPECT_EQ(outcome.end, DownloadOutcome::End::Done);
    EXPECT_EQ(outcome.written, 3);
    std::vector<std::string> order;
    for (const Json::Value& r : standIn.requests())
        if (r["path"].asString().rfind("/api/v1/events/77", 0) == 0) order.push_back(r["path"].asString());
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], "/api/v1/events/77/teams");
    EXPECT_EQ(order[1], "/api/v1/events/77/teams/types");
    const auto stored = qvtest::readDownloadedRecords(race_.path("DTA"));
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored[2].eventName, "Harriers");
    EXPECT_EQ(stored[2].bib, "Club");
    EXPECT_EQ(stored[3].eventName, "Half");
    EXPECT_EQ(stored[3].bib, "");
    EXPECT_EQ(stored[4].eventName, "Half");

    // The team pages fail: nothing is downloaded.
    ui::HeadlessUi::instance().reset();
    Json::Value failing = qvtest::downloadAnswers({});
    for (const Json::Value& a : pageSignIn(c.service)) failing.append(a);
    failing.append(qvtest::standInAnswer("GET", "/api/v1/events/77/teams", Json::Value(), 500));
    failing.append(pages);
    qvtest::ServiceStandIn down(failing);
    ASSERT_TRUE(down.started());
    auto downClient = pageClient(c.service, down, "/api/");
    const DownloadOutcome stopped = runPages(*downClient, pageRun(c));
    EXPECT_EQ(stopped.end, DownloadOutcome::End::Failed);
    EXPECT_EQ(stopped.pages, 0);
    for (const Json::Value& r : down.requests()) EXPECT_NE(r["path"].asString(), c.pagePath);

    // Every team page is the same full page: the load asks once more, finds nothing new and
    // goes on to the participants instead of asking for ever.
    ui::HeadlessUi::instance().reset();
    pellmarkTeamTables() = {};
    std::string teams = R"({"data":[)", types = teams;
    for (int i = 1; i <= 25; ++i) {
        teams += (i > 1 ? "," : "") + std::string(R"({"teamId":)") + std::to_string(i) + R"(,"teamTypeId":3})";
        types += (i > 1 ? "," : "") + std::string(R"({"teamTypeId":)") + std::to_string(i) + "}";
    }
    teams += "]}";
    types += "]}";
    Json::Value repeating = qvtest::downloadAnswers({});
    for (const Json::Value& a : pageSignIn(c.service)) repeating.append(a);
    for (const Json::Value& a : pellmarkTeamPages(teams.c_str(), types.c_str())) repeating.append(a);
    repeating.append(pages);
    qvtest::ServiceStandIn same(repeating);
    ASSERT_TRUE(same.started());
    auto sameClient = pageClient(c.service, same, "/api/");
    auto running = std::async(std::launch::async, [&] { return runPages(*sameClient, pageRun(c)); });
    if (running.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the same team page was asked for again and again";
        std::fflush(nullptr);
        std::_Exit(1);  // the load never ends: nothing else can run
    }
    const DownloadOutcome repeated = running.get();
    EXPECT_EQ(repeated.end, DownloadOutcome::End::Done);
    EXPECT_EQ(repeated.written, 3);
    int teamRequests = 0, typeRequests = 0;
    for (const Json::Value& r : same.requests()) {
        teamRequests += r["path"].asString() == "/api/v1/events/77/teams";
        typeRequests += r["path"].asString() == "/api/v1/events/77/teams/types";
    }
    EXPECT_EQ(teamRequests, 2);
    EXPECT_EQ(typeRequests, 2);
    EXPECT_EQ(pellmarkTeamTables().teams.size(), 25u);
    pellmarkTeamTables() = {};
}

// ActiveWorks' and Pellmark's empty last page still shows the count in the wait dialog and
// takes the page pause, as every page with participants does; the pages read again to check
// the list (Pellmark's second pass) bring nothing and show nothing.
TEST_F(ServiceParticipantPages, TheEmptyLastPageShowsTheCountAndPauses) {
    struct EmptyEnd {
        OnlineService service;
        const char* standInName;
        const char* prefix;
        const char* method;
        const char* pagePath;
        int count, pageSize;
        std::vector<int> shown;  // the counts of the wait dialog, page by page
        int pages;               // pages asked for
    };
    const EmptyEnd cases[] = {
        {OnlineService::ActiveWorks,
         "activeworks",
         "/rest/",
         "POST",
         "/rest/endurance-reporting-service-get-eventParticipants/",
         0,
         250,
         {0},
         1},
        {OnlineService::Pellmark, "pellmark", "/api/", "GET", "/api/v1/events/77/participants", 4, 4, {4, 4}, 4},
    };
    constexpr auto kPause = std::chrono::milliseconds(150);
    for (const EmptyEnd& e : cases) {
        SCOPED_TRACE(e.standInName);
        ui::HeadlessUi::instance().reset();
        PageCase c{};
        c.service = e.service;
        c.standInName = e.standInName;
        c.method = e.method;
        c.pagePath = e.pagePath;
        c.count = e.count;
        c.pageSize = e.pageSize;
        Json::Value script = qvtest::downloadAnswers({});
        for (const Json::Value& a : pageSignIn(e.service)) script.append(a);
        if (e.service == OnlineService::Pellmark)
            for (const Json::Value& a : pellmarkTeamPages()) script.append(a);
        script.append(servicePagesAnswer(c, false));
        qvtest::ServiceStandIn standIn(script);
        ASSERT_TRUE(standIn.started());
        auto client = pageClient(e.service, standIn, e.prefix);
        ParticipantDownload run = pageRun(c);
        std::vector<int> shown;
        run.pageDone = [&shown](const std::string&, int written) { shown.push_back(written); };
        run.pagePause = kPause;
        const auto start = std::chrono::steady_clock::now();
        const DownloadOutcome outcome = runPages(*client, run);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(outcome.end, DownloadOutcome::End::Done);
        EXPECT_EQ(outcome.pages, e.pages);
        EXPECT_EQ(shown, e.shown);
        EXPECT_GE(took, kPause * static_cast<int>(e.shown.size()));
    }
}

TEST(ServicePageReader, EachShapeGivesItsParticipantsOrItsEnd) {
    using K = ServicePage::Kind;
    struct Row {
        OnlineService service;
        const char* reply;
        K kind;
        int participants;
    };
    const std::vector<Row> rows = {
        {OnlineService::ActiveWorks, R"({"eventParticipantsWithQuestionResult":{}})", K::Finished, 0},
        {OnlineService::ActiveWorks,
         R"({"eventParticipantsWithQuestionResult":{"paginatedParticipantPage":[{},{}]}})", K::Participants, 2},
        {OnlineService::ActiveWorks, R"({"eventParticipantsWithQuestionResult":{"paginatedParticipantPage":7}})",
         K::Refused, 0},
        {OnlineService::Eventbrite, R"({"attendees":[{"id":"1"}]})", K::Participants, 1},
        {OnlineService::Eventbrite, R"([1])", K::Refused, 0},
        {OnlineService::GetMeRegistered, R"({"data":{"registrants":[]}})", K::Participants, 0},
        {OnlineService::Eseo, R"({"message":"No participants found"})", K::Finished, 0},
        {OnlineService::Eseo, R"({"data":{"participants":[{}]}})", K::Participants, 1},
        {OnlineService::Pellmark, R"({"data":[]})", K::Finished, 0},
        {OnlineService::Pellmark, R"({})", K::Empty, 0},
        {OnlineService::Pellmark, "nonsense", K::Unreadable, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reply);
        const ServicePage page = readServicePage(row.service, row.reply);
        EXPECT_EQ(page.kind, row.kind);
        EXPECT_EQ(page.participants.isArray() ? static_cast<int>(page.participants.size()) : 0, row.participants);
    }
}

TEST(ServiceDownloadRuns, TheWholeRaceRunTakesItsStampsAndKeepsOnlyGreaterOnes) {
    OnlineRace race;
    race.id = "77";
    ServiceInitData data;
    data.lastDownload = "2026-05-01T10:00:00";
    data.regUnixTimeMs = 5000;
    for (const char* root : {R"({"rootEventNumber":9912})", R"({"rootEventNumber":"9912"})"}) {
        ASSERT_TRUE(parseJsonString(root, race.record));
        const ParticipantDownload run = wholeRaceRun(OnlineService::ActiveWorks, race, data, true);
        EXPECT_EQ(run.rootEventNumber, "9912") << root;
        EXPECT_EQ(run.stampMs, 5000);
        EXPECT_TRUE(run.incremental);
        EXPECT_EQ(run.marker, "2026-05-01T10:00:00");
    }

    DownloadOutcome outcome;
    outcome.marker = "2026-04-30T23:59:59";  // older: kept as it was
    outcome.latestMs = 4000;
    keepServiceStamps(OnlineService::GetMeRegistered, {outcome}, data);
    keepServiceStamps(OnlineService::ActiveWorks, {outcome}, data);
    EXPECT_EQ(data.lastDownload, "2026-05-01T10:00:00");
    EXPECT_EQ(data.regUnixTimeMs, 5000);
    outcome.marker = "2026-05-01T10:00:01";
    outcome.latestMs = 6000;
    keepServiceStamps(OnlineService::Eventbrite, {outcome}, data);
    keepServiceStamps(OnlineService::ActiveWorks, {outcome}, data);
    EXPECT_EQ(data.lastDownload, "2026-05-01T10:00:01");
    EXPECT_EQ(data.regUnixTimeMs, 6000);
    // Pellmark's runs, one per event, each keep the service's clock when it began: the earliest
    // holds for all, so a change made during a later event's run is asked for again.
    DownloadOutcome later = outcome;
    later.marker = "2026-05-01T10:07:00Z";
    outcome.marker = "2026-05-01T10:03:00Z";
    keepServiceStamps(OnlineService::Pellmark, {later, outcome}, data);
    EXPECT_EQ(data.lastDownload, "2026-05-01T10:03:00Z");
}

}  // namespace
