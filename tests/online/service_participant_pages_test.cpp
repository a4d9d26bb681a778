// The registration downloads of RaceEntry, RTRT, SignMeUp, TheDriven and imATHLETE against
// the stand-in HTTPS service: each service's exact page requests, its paging, a full run then
// an incremental one with its stamp, whole-key matching, the records read back from the data
// file, and the service's refusals.

#include "core/app_globals.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/instants.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "online/downloads/field_mapping.h"
#include "online/downloads/participant_download.h"
#include "online/clients/service_keys.h"
#include "racedb/field_def.h"
#include "racedb/race_database.h"
#include "download_race_helpers.h"
#include "support/stand_in_helpers.h"
#include "support/install_key_file.h"
#include "support/log_records.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>

namespace service_pages_test {

struct ServiceCase {
    const char* name;
    OnlineService service;
    const char* prefix;  // the service's path prefix at the stand-in
    const char* loginMethod;
    const char* loginPath;
    const char* loginReply;
    const char* shape;
    const char* pagePath;
    // The exact queries of the full run's pages (page size 5, 12 participants).
    std::vector<std::string> fullQueries;
    // What the incremental run's first page sends after the full run.
    const char* stampName;
    const char* stampValue;
};

void PrintTo(const ServiceCase& c, std::ostream* os) { *os << c.name; }

const char* kSignedIn = R"({"tmp_key":"k1","tmp_secret":"s&1","user":{"user":{"first_name":"T","last_name":"R"}}})";

std::vector<ServiceCase> serviceCases() {
    return {
        // Pages by number are read twice: the second pass finds the list as the first read it.
        {"RaceEntry", OnlineService::RaceEntry, "/softwareapi/", "POST", "/softwareapi/login", kSignedIn, "raceentry",
         "/softwareapi/get_event_participants",
         {"tmp_key=k1&tmp_secret=s%261&race_id=7&last_modified=2000-01-01&page_number=1&results_per_page=5&format=json",
          "tmp_key=k1&tmp_secret=s%261&race_id=7&last_modified=2000-01-01&page_number=2&results_per_page=5&format=json",
          "tmp_key=k1&tmp_secret=s%261&race_id=7&last_modified=2000-01-01&page_number=3&results_per_page=5&format=json",
          "tmp_key=k1&tmp_secret=s%261&race_id=7&last_modified=2000-01-01&page_number=1&results_per_page=5&format=json",
          "tmp_key=k1&tmp_secret=s%261&race_id=7&last_modified=2000-01-01&page_number=2&results_per_page=5&format=json",
          "tmp_key=k1&tmp_secret=s%261&race_id=7&last_modified=2000-01-01&page_number=3&results_per_page=5&format=json"},
         "last_modified", "2026-10-01 08:12:00"},
        // TheDriven is asked for the JSON it is read as.
        {"TheDriven", OnlineService::TheDriven, "/Rest/", "POST", "/Rest/login/", kSignedIn, "thedriven",
         "/Rest/race/7/participants/",
         {"tmp_key=k1&tmp_secret=s%261&race_id=7&event_id=11&modified_after_timestamp=1&results_per_page=5&page=1"
          "&include_questions=T&format=json",
          "tmp_key=k1&tmp_secret=s%261&race_id=7&event_id=11&modified_after_timestamp=1&results_per_page=5&page=2"
          "&include_questions=T&format=json",
          "tmp_key=k1&tmp_secret=s%261&race_id=7&event_id=11&modified_after_timestamp=1&results_per_page=5&page=3"
          "&include_questions=T&format=json",
          "tmp_key=k1&tmp_secret=s%261&race_id=7&event_id=11&modified_after_timestamp=1&results_per_page=5&page=1"
          "&include_questions=T&format=json",
          "tmp_key=k1&tmp_secret=s%261&race_id=7&event_id=11&modified_after_timestamp=1&results_per_page=5&page=2"
          "&include_questions=T&format=json",
          "tmp_key=k1&tmp_secret=s%261&race_id=7&event_id=11&modified_after_timestamp=1&results_per_page=5&page=3"
          "&include_questions=T&format=json"},
         "modified_after_timestamp", "1700000013"},
        // SignMeUp does not page: one request, its marker sent even when empty.
        {"SignMeUp", OnlineService::SignMeUp, "/rest/", "GET", "/rest/login/",
         R"({"credential":{"apikey":"k1","secret":"s&1","customerid":"9"}})", "signmeup",
         "/rest/race/7/participants/full",
         {"ApiKey=k1&Secret=s%261&CustomerId=9&modified_after_timestamp="}, "modified_after_timestamp",
         "2026-10-01 08:12:00"},
        // imATHLETE is asked for pages of 1000.
        {"imATHLETE", OnlineService::ImAthlete, "/", "GET", "/Authenticate/V2/JSON", R"({"tmp_key":"k1","tmp_secret":"s&1"})",
         "imathlete", "/GetParticipants/v2/JSON",
         {"tmp_key=k1&tmp_secret=s%261&page=1&results_per_page=1000&event_id=7&since_last_run=false"}, "since_last_run",
         "true"},
        // RTRT names the event; each page starts after the marker of the one before.
        {"RTRT", OnlineService::Rtrt, "/", "POST", "/login",
         R"({"success":{"type":"ok"},"info":{"user":{"fname":"A","lname":"B"}},"appid":"ua","token":"t&1"})", "rtrt",
         "/events/Lake%20Run/profiles",
         {"fieldinfo=1&max=5&agt=0&appid=ua&token=t%261", "fieldinfo=1&max=5&agt=5&appid=ua&token=t%261",
          "fieldinfo=1&max=5&agt=10&appid=ua&token=t%261"},
         "agt", "12"},
    };
}

// Maps each service's id to registration_id and its names to the name fields.
struct NameAnswers {
    std::vector<std::string> asked;
    ImportFieldChoice operator()(const std::string& name) {
        asked.push_back(name);
        static const std::map<std::string, std::string> fields = {
            {"participant_id", "registration_id"}, {"registration_id", "registration_id"},
            {"confirmation_code", "registration_id"}, {"Reg_ID", "registration_id"},
            {"pid", "registration_id"}, {"first_name", "first_name"},
            {"fname", "first_name"}, {"last_name", "last_name"},
            {"lname", "last_name"}, {"event_name", "event_name"}};
        const auto it = fields.find(name);
        if (it == fields.end()) return {ImportFieldChoice::Kind::Ignore, nullptr};
        FieldDef* label = findFieldInList(raceDatabase().mainForm(), it->second.c_str());
        return {ImportFieldChoice::Kind::Field, label ? label->next : nullptr};
    }
};

class ServiceParticipantPages : public ::testing::TestWithParam<ServiceCase> {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        ASSERT_TRUE(race_.open());
        qvtest::ServiceKeyLines() << "RTRT application id=app1\nRTRT application token=pk-secret\n";
    }

    static Json::Value pages(const ServiceCase& c, Json::Value spec = Json::Value(Json::objectValue)) {
        Json::Value answer = qvtest::standInAnswer("GET", c.pagePath, Json::Value());
        spec["shape"] = c.shape;
        spec["count"] = 12;
        answer["service_pages"] = spec;
        return answer;
    }

    static Json::Value login(const ServiceCase& c) {
        Json::Value body;
        EXPECT_TRUE(Json::Reader().parse(c.loginReply, body));
        return qvtest::standInAnswer(c.loginMethod, c.loginPath, body);
    }

    static std::shared_ptr<ServiceClient> signedIn(const ServiceCase& c, const qvtest::ServiceStandIn& standIn) {
        ServiceSettings settings;
        settings.baseUrl = standIn.baseUrl(c.prefix);
        settings.caFile = standIn.caFile();
        settings.timeoutSeconds = 10;
        auto client = std::make_shared<ServiceClient>(c.service, settings);
        EXPECT_EQ(client->signIn("timer", "pw", true), OnlineStatus::Ok);
        return client;
    }

    static ParticipantDownload run(const ServiceCase& c) {
        ParticipantDownload r;
        r.service = c.service;
        r.raceId = "7";
        r.raceName = "Lake Run";
        r.events = {{"5K", "11"}, {"10K", "12"}};
        if (c.service == OnlineService::TheDriven) r.eventIds = {"11"};
        r.pageSize = 5;
        return r;
    }

    static DownloadOutcome download(ServiceClient& client, const ParticipantDownload& r, NameAnswers& answers) {
        std::atomic<bool> cancelled{false};
        return downloadParticipants(client, r, raceDatabase().mainForm(), std::ref(answers), cancelled);
    }

    static std::vector<Json::Value> requestsTo(const qvtest::ServiceStandIn& standIn, const std::string& path) {
        std::vector<Json::Value> out;
        for (const Json::Value& r : standIn.requests())
            if (r["path"].asString() == path) out.push_back(r);
        return out;
    }

    static std::vector<std::string> boxes() {
        std::vector<std::string> out;
        for (const auto& b : ui::HeadlessUi::instance().boxes()) out.push_back(b.text);
        return out;
    }

    std::vector<qvtest::DownloadedEntrant> records() { return qvtest::readDownloadedRecords(race_.path("DTA")); }

    qvtest::SessionRace race_{qvtest::downloadRaceOptions()};
};

TEST_P(ServiceParticipantPages, FullThenIncrementalRun) {
    const ServiceCase& c = GetParam();
    {
        Json::Value changed;
        changed["changes"]["5"]["last_name"] = "Changed";
        changed["changes"]["5"]["m"] = 40;
        // The stand-in serves a path's answers in turn: one unchanged answer per full-run page.
        Json::Value script = qvtest::downloadAnswers({login(c)});
        for (size_t k = 0; k < c.fullQueries.size(); ++k) script.append(pages(c));
        script.append(pages(c, changed));
        qvtest::ServiceStandIn standIn(script);
        ASSERT_TRUE(standIn.started());
        auto client = signedIn(c, standIn);
        ui::HeadlessUi::instance().reset();  // RTRT's sign-in box always shows
        NameAnswers answers;

        const DownloadOutcome full = download(*client, run(c), answers);
        EXPECT_EQ(full.end, DownloadOutcome::End::Done);
        EXPECT_EQ(full.written, 12);
        const auto requests = requestsTo(standIn, c.pagePath);
        ASSERT_EQ(requests.size(), c.fullQueries.size());
        for (size_t k = 0; k < requests.size(); ++k) EXPECT_EQ(requests[k]["raw_query"].asString(), c.fullQueries[k]);

        auto stored = records();
        ASSERT_EQ(stored.size(), 14u);
        // The bandit record stays blank; id 12 never took the record keyed 123.
        EXPECT_EQ(stored[0].registrationId, "");
        EXPECT_EQ(stored[1].registrationId, "123");
        EXPECT_EQ(stored[1].lastName, "Timer");
        for (int i = 1; i <= 12; ++i) {
            const auto& e = stored[static_cast<size_t>(i + 1)];
            SCOPED_TRACE(i);
            EXPECT_TRUE(e.live);
            EXPECT_EQ(e.registrationId, std::to_string(i));
            EXPECT_EQ(e.firstName, "First" + std::to_string(i));
            EXPECT_EQ(e.lastName, "Last" + std::to_string(i));
            EXPECT_EQ(e.eventName, c.service == OnlineService::TheDriven ? "5K" : "");
        }

        // Incremental: the run's stamp goes out, and only the changed participant comes back.
        ParticipantDownload more = run(c);
        more.incremental = true;
        more.marker = full.marker;
        more.stamp = full.highestModified;
        const DownloadOutcome second = download(*client, more, answers);
        EXPECT_EQ(second.end, DownloadOutcome::End::Done);
        EXPECT_EQ(second.written, 1);
        const auto again = requestsTo(standIn, c.pagePath);
        ASSERT_GT(again.size(), requests.size());
        EXPECT_EQ(again[requests.size()]["query"][c.stampName][0].asString(), c.stampValue);
        stored = records();
        ASSERT_EQ(stored.size(), 14u);
        EXPECT_EQ(stored[6].registrationId, "5");
        EXPECT_EQ(stored[6].lastName, "Changed");
        EXPECT_EQ(stored[7].lastName, "Last6");
        EXPECT_TRUE(boxes().empty());
    }
}

// A page answered 200 with the service's refusal, and a reply that is no JSON: the run stops,
// and its box says what the service answered and that registrations may be missing. RTRT tells
// its refusal on the wait dialog's line instead.
TEST_P(ServiceParticipantPages, RefusalsAndGarbageStopTheRunWithTheirBox) {
    const ServiceCase& c = GetParam();
    const std::string refusalBox =
        c.service == OnlineService::Rtrt
            ? std::string()
            : std::string("Problem in download: ") + c.name +
                  " answered: Event not found.\nThe download did not end whole: some registrations may be missing."
                  "\nIt can be run again.";
    {
        Json::Value refused;
        refused["refuse"] = "Event not found";
        Json::Value garbage = qvtest::standInAnswer("GET", c.pagePath, Json::Value());
        garbage["body"] = "<html>maintenance</html>";
        qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({login(c), pages(c, refused), garbage}));
        ASSERT_TRUE(standIn.started());
        auto client = signedIn(c, standIn);
        NameAnswers answers;
        const std::string garbageBox = std::string("Problem in download: ") + c.name +
                                       "'s page was not JSON.\nThe download did not end whole: some registrations "
                                       "may be missing.\nIt can be run again.";
        for (const std::string& box : {refusalBox, garbageBox}) {
            ui::HeadlessUi::instance().reset();
            ParticipantDownload r = run(c);
            std::vector<std::string> lines;
            r.refusalLine = [&lines](const std::string& text) { lines.push_back(text); };
            const DownloadOutcome out = download(*client, r, answers);
            EXPECT_EQ(out.end, DownloadOutcome::End::Failed);
            EXPECT_EQ(out.written, 0);
            EXPECT_EQ(boxes(), box.empty() ? std::vector<std::string>{} : std::vector<std::string>{box});
            if (box.empty()) {
                EXPECT_EQ(lines, std::vector<std::string>{"Event not found"});
            }
        }
        EXPECT_EQ(records().size(), 2u);
    }
}

// A service that echoes the request in its error text, its session key and secret among it, as
// they were sent and decoded: they reach neither Debug.txt, nor the event log, nor the box,
// which still says what the service answered.
TEST_P(ServiceParticipantPages, ASecretTheServiceEchoesReachesNoLogNorBox) {
    const ServiceCase& c = GetParam();
    if (c.service == OnlineService::Rtrt || c.service == OnlineService::SignMeUp)
        GTEST_SKIP() << c.name << " signs its pages otherwise";
    constexpr const char* kKey = "key-77ab31e";
    constexpr const char* kSecret = "sec/9&Zq4w";
    qvtest::TempDir logs;
    qvtest::ScopedCurrentDir cwd(logs.path());
    Settings.debug = 1;
    ASSERT_EQ(Log::CreateInstance(), 0);
    Json::Value session;
    session["tmp_key"] = kKey;
    session["tmp_secret"] = kSecret;
    session["user"]["user"]["first_name"] = "T";
    Json::Value echo;
    echo["refuse"] = "Bad request {query}; session {tmp_key} {tmp_secret}";
    qvtest::ServiceStandIn standIn(
        qvtest::downloadAnswers({qvtest::standInAnswer(c.loginMethod, c.loginPath, session), pages(c, echo)}));
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(c, standIn);
    ui::HeadlessUi::instance().reset();
    NameAnswers answers;
    const DownloadOutcome out = download(*client, run(c), answers);
    EXPECT_EQ(out.end, DownloadOutcome::End::Failed);
    Log::DestroyInstance();
    Settings.debug = 0;
    const std::string trace = qvtest::readFile(logs.path() / kDebugLogFile);
    std::string eventLog;
    for (const auto& file : std::filesystem::directory_iterator(logs.path() / kLogFolder))
        for (const std::string& line : qvtest::decryptLines(qvtest::splitRecords(qvtest::readFile(file.path()))))
            eventLog += line + "\n";
    ASSERT_EQ(boxes().size(), 1u);
    const std::string box = boxes().front();
    EXPECT_EQ(box.rfind(std::string("Problem in download: ") + c.name + " answered: Bad request ", 0), 0u) << box;
    EXPECT_NE(eventLog.find("answered: Bad request"), std::string::npos) << eventLog;
    for (const std::string& secret : {std::string(kKey), std::string(kSecret), std::string("sec%2F9%26Zq4w"),
                                      std::string("sec%2f9%26Zq4w")}) {
        SCOPED_TRACE(secret);
        EXPECT_EQ(trace.find(secret), std::string::npos) << trace;
        EXPECT_EQ(eventLog.find(secret), std::string::npos) << eventLog;
        EXPECT_EQ(box.find(secret), std::string::npos) << box;
    }
}

// SignMeUp's text stamps name no zone. One registration stamped ahead of the service's Date (by
// minutes or hours, in UTC or UTC+5:30) beside one changed a moment ago, or every stamp 30 s
// ahead: the stamp kept is no later than the service's clock at the run's start, so a change
// made after the run comes by the next download. One stamped 2100-01-01 is ahead in every zone:
// the timer is told once which registration holds it, however many downloads read it.
using SignMeUpStamps = ServiceParticipantPages;

TEST_F(SignMeUpStamps, EveryLaterChangeComesByTheNextDownload) {
    const ServiceCase c = serviceCases()[2];
    ASSERT_EQ(c.service, OnlineService::SignMeUp);
    struct Case {
        const char* name;
        int zone = 0;             // the stamps' zone, seconds ahead of UTC
        Json::Value ahead = {};   // participant 3's stamp, "now+N" (or a minute count)
        int stampsAhead = 0;      // every stamp made now ahead of the Date
        std::string told = {};    // the start of the notice that names a registration, or none
    };
    const Case cases[] = {
        {"stamps 30 s ahead of its Date", 0, {}, 30},
        {"one registration 10 minutes ahead", 0, "now+600"},
        {"one registration 20 minutes ahead", 0, "now+1200"},
        {"one registration 2 hours ahead", 0, "now+7200"},
        {"UTC+5:30, one registration 20 minutes ahead", 19800, "now+1200"},
        {"a stamp in 2100", 0, 38526720, 0,
         "Registration 3 at SignMeUp is stamped 2100-01-01 00:00:00, later than SignMeUp's clock"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ui::HeadlessUi::instance().reset();
        Json::Value spec;
        spec["zone_offset_s"] = k.zone;
        spec["stamps_ahead_s"] = k.stampsAhead;
        spec["changes"]["4"]["last_name"] = "Now";
        spec["changes"]["4"]["m"] = "now";
        if (!k.ahead.isNull()) spec["changes"]["3"]["m"] = k.ahead;
        // Changed after the first download.
        spec["change"]["after_pages"] = 1;
        spec["change"]["changes"]["5"]["last_name"] = "Moved";
        spec["change"]["changes"]["5"]["m"] = "now";
        qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({login(c), pages(c, spec)}));
        ASSERT_TRUE(standIn.started());
        auto client = signedIn(c, standIn);
        ui::HeadlessUi::instance().reset();
        NameAnswers answers;
        const long long started = static_cast<long long>(std::time(nullptr));
        const DownloadOutcome out = download(*client, run(c), answers);
        ASSERT_EQ(out.end, DownloadOutcome::End::Done) << out.failure;
        EXPECT_EQ(out.written, 12);
        const std::string clockAtStart = unixToIsoUtc(started + 1 + k.zone).substr(0, 19);
        EXPECT_LE(out.marker, clockAtStart.substr(0, 10) + " " + clockAtStart.substr(11));
        EXPECT_GE(out.marker, "2026-10-01 08:12:00");

        ParticipantDownload next = run(c);
        next.incremental = true;
        next.marker = out.marker;
        const DownloadOutcome again = download(*client, next, answers);
        ASSERT_EQ(again.end, DownloadOutcome::End::Done) << again.failure;
        EXPECT_EQ(records()[6].lastName, "Moved") << "the change made after the first download never came";
        EXPECT_EQ(records()[5].lastName, "Now");
        EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
        std::vector<std::string> notices;
        for (const auto& n : ui::HeadlessUi::instance().notices()) notices.push_back(n.text);
        if (k.told.empty()) {
            EXPECT_TRUE(notices.empty()) << ::testing::PrintToString(notices);
        } else {
            ASSERT_EQ(notices.size(), 1u) << "told once, though both downloads read it";
            EXPECT_EQ(notices.front().rfind(k.told, 0), 0u) << notices.front();
        }
    }
}

// TheDriven asks for JSON; a reply in CSV (a header line naming the columns) is read as the
// same participants: the id and stamp as they are, the other columns as the "user" members,
// its event id naming the event.
using TheDrivenReplies = ServiceParticipantPages;

TEST_F(TheDrivenReplies, ACsvReplyIsReadAsItsJson) {
    const ServiceCase c = serviceCases()[1];
    ASSERT_EQ(c.service, OnlineService::TheDriven);
    Json::Value csv = qvtest::standInAnswer("GET", c.pagePath, Json::Value());
    csv["body"] = "registration_id,first_name,last_name,event_id,last_modified\r\n"
                  "41,Ann,\"Lee, Jr\",11,1700000041\r\n42,Bo,Ng,12,1700000042\r\n";
    csv["content_type"] = "text/csv";
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({login(c), csv}));
    ASSERT_TRUE(standIn.started());
    auto client = signedIn(c, standIn);
    NameAnswers answers;
    const DownloadOutcome out = download(*client, run(c), answers);
    EXPECT_EQ(out.end, DownloadOutcome::End::Done) << out.failure;
    EXPECT_EQ(out.written, 2);
    EXPECT_EQ(out.highestModified, 1700000042);
    const auto stored = records();
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[2].registrationId, "41");
    EXPECT_EQ(stored[2].firstName, "Ann");
    EXPECT_EQ(stored[2].lastName, "Lee, Jr");
    EXPECT_EQ(stored[2].eventName, "5K");
    EXPECT_EQ(stored[3].eventName, "10K");
    EXPECT_TRUE(boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Services, ServiceParticipantPages, ::testing::ValuesIn(serviceCases()),
                         [](const ::testing::TestParamInfo<ServiceCase>& info) { return std::string(info.param.name); });

}  // namespace service_pages_test
