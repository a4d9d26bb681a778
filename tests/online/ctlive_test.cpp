// ChronoTrack Live against the stand-in HTTPS service: the event list over every page, the
// event's choice, CSV entry pages into the race's records, the registration upload with its
// job and the entry ids written back, and the mapping builder.

#include "core/ui_host.h"
#include "online/downloads/ctlive_download.h"
#include "online/downloads/ctlive_mapping.h"
#include "online/uploads/ctlive_upload.h"
#include "online/race_online_clients.h"
#include "racedb/field_def.h"
#include "racedb/race_database.h"
#include "ctlive_race_helpers.h"

#include <gtest/gtest.h>

namespace {

using qvtest::ctLiveAnswer;

Json::Value eventsOf(int id, std::initializer_list<std::pair<const char*, long long>> list) {
    Json::Value page(Json::arrayValue);
    for (const auto& [name, start] : list) {
        Json::Value e;
        if (*name) e["event_name"] = name;
        e["event_id"] = id++;
        e["event_start_time"] = std::to_string(start);
        page.append(e);
    }
    return page;
}

int requestsTo(const qvtest::ServiceStandIn& s, const std::string& path) {
    int n = 0;
    for (const Json::Value& r : s.requests()) n += r["path"].asString() == path;
    return n;
}

class CTLiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        closeRaceOnlineClients();
        ASSERT_TRUE(race_.open());
    }
    void TearDown() override { closeRaceOnlineClients(); }
    std::shared_ptr<CTLiveClient> client() {
        std::shared_ptr<CTLiveClient> c;
        EXPECT_EQ(ctLiveClient(c), CTLiveClient::Made::Ok);
        return c;
    }
    void chooseEvent(CTLiveClient& c) {
        race_.write("CTLiveEvent.txt", R"({"event":{"event_id":"77","event_name":"Lake Run","event_start_time":"0"}})");
        race_.write("CTLiveRaces.txt", R"({"event_race":[{"race_id":1,"race_name":"5K"},{"race_id":"2","race_name":"10K"}]})");
        ASSERT_TRUE(c.loadSelectedEvent());
        ASSERT_TRUE(c.loadRaces());
    }
    std::vector<qvtest::CTLiveEntrant> records() { return qvtest::readCTLiveRecords(race_.path("DTA")); }
    qvtest::SessionRace race_{qvtest::ctLiveRaceOptions()};
};

TEST_F(CTLiveTest, EventListMergesEveryPageAndSignsEachRequest) {
    Json::Value pages;
    pages["pages"].append(eventsOf(100, {{"error-free 5K", 1700000000}, {"", 1700000000}}));
    pages["pages"].append(eventsOf(200, {{"Fall Half", 1790000000}}));
    pages["pages"].append(eventsOf(300, {{"Summer Mile", 1750000000}}));
    Json::Value noCount = pages;
    noCount["no_count"] = true;
    struct Case {
        const char* name;
        Json::Value spec;
        std::string password;
        OnlineStatus status;
        std::vector<std::string> names;
        int requests;
    } cases[] = {
        {"three pages", pages, qvtest::kCTLivePassword, OnlineStatus::Ok, {"Fall Half", "Summer Mile", "error-free 5K"}, 3},
        {"no page count", noCount, qvtest::kCTLivePassword, OnlineStatus::BadReply, {}, 1},
        {"wrong password", pages, "other", OnlineStatus::Refused, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeRaceOnlineClients();
        qvtest::ServiceStandIn standIn(
            qvtest::ctLiveScript({ctLiveAnswer("GET", "/api/event", "ctlive_events", c.spec, c.password)}));
        ASSERT_TRUE(standIn.started());
        qvtest::CTLiveSettings settings(standIn);
        std::vector<OnlineEvent> events;
        EXPECT_EQ(client()->fetchEvents(false, events), c.status);
        std::vector<std::string> names;
        for (const OnlineEvent& e : events) names.push_back(e.name);
        if (c.status == OnlineStatus::Ok) {
            EXPECT_EQ(names, c.names);
        }
        const std::vector<Json::Value> sent = standIn.requests();
        ASSERT_EQ(static_cast<int>(sent.size()), c.requests);
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i]["query"]["page"][0].asString(), std::to_string(i + 1));
            EXPECT_EQ(sent[i]["query"]["client_id"][0].asString(), "0a1b2c3d");
            EXPECT_EQ(qvtest::requestHeader(sent[i], "Content-Type"), "text/csv");
        }
    }
}

TEST_F(CTLiveTest, ChoosingAnEventKeepsItsFilesAndTheStamps) {
    Json::Value event;
    event["event"]["event_id"] = 77;
    event["event"]["event_name"] = "Lake Run";
    event["event"]["event_start_time"] = "0";
    Json::Value races;
    races["event_race"][0]["race_id"] = 1;
    races["event_race"][0]["race_name"] = "5K";
    races["event_race"][1]["race_id"] = "2";
    races["event_race"][1]["race_name"] = "10K";
    Json::Value columns;
    columns["meta"]["columns"]["entry"]["column"]["custom_shirt"]["description"] = "Shirt size";
    qvtest::ServiceStandIn standIn(qvtest::ctLiveScript({
        qvtest::standInAnswer("GET", "/api/event/77", event),
        qvtest::standInAnswer("GET", "/api/meta.json/columns/entry", columns),
        qvtest::standInAnswer("GET", "/api/event/77/race", races),
    }));
    ASSERT_TRUE(standIn.started());
    qvtest::CTLiveSettings settings(standIn);
    race_.write("CTLive.ini", R"({"reg_unix_time":1700000009,"upload_lasta":"2026-01-02T03:04:05","races":[{"reg_unix_time":-5,"selected":true}]})");
    std::shared_ptr<CTLiveClient> c = client();
    ASSERT_EQ(c->selectEvent(OnlineEvent{"Lake Run", "", "77", true}), OnlineStatus::Ok);
    EXPECT_EQ(c->eventId, "77");
    ASSERT_EQ(c->races.size(), 2u);
    EXPECT_EQ(c->races[0].id, "1");
    EXPECT_EQ(c->races[1].name, "10K");
    // A second client reads what the first kept: the stamps survive the choice; a race beyond
    // the kept list is not selected; negative stamps are kept as 0.
    closeRaceOnlineClients();
    std::shared_ptr<CTLiveClient> again = client();
    EXPECT_EQ(again->eventName, "Lake Run");
    EXPECT_EQ(again->eventRegTime, 1700000009);
    EXPECT_EQ(again->lastUpload, "2026-01-02T03:04:05");
    ASSERT_EQ(again->races.size(), 2u);
    EXPECT_EQ(again->races[0].regTime, 0);
    EXPECT_TRUE(again->races[0].selected);
    EXPECT_FALSE(again->races[1].selected);
}

TEST_F(CTLiveTest, EntryPagesWriteRecordsUntilAShortPage) {
    Json::Value spec;
    spec["count"] = 7;
    spec["withdrawn"].append(2);
    qvtest::ServiceStandIn standIn(
        qvtest::ctLiveScript({ctLiveAnswer("GET", "/api/event/77/entry", "ctlive_entries", spec)}));
    ASSERT_TRUE(standIn.started());
    qvtest::CTLiveSettings settings(standIn);
    race_.write("CTLive_custom_fields_mapping.ini", "custom_shirt=shirt\r\n");
    std::shared_ptr<CTLiveClient> c = client();
    chooseEvent(*c);
    std::vector<std::string> asked;
    auto ignore = [&asked](const std::string& name) {
        asked.push_back(name);
        return ImportFieldChoice{ImportFieldChoice::Kind::Ignore, nullptr};
    };
    std::atomic<bool> cancelled{false};
    CTLiveDownload run;
    run.pageSize = 3;
    CTLiveOutcome full = downloadCTLive(*c, run, raceDatabase().mainForm(), ignore, cancelled);
    EXPECT_EQ(full.end, CTLiveOutcome::End::Done);
    // Pages of 3: 1-3 (2 withdrawn, still a full page), 4-6, then 7 alone; then the same three
    // again, which bring nothing new.
    EXPECT_EQ(full.pages, 6);
    EXPECT_EQ(full.written, 6);
    EXPECT_EQ(full.tracked, 1700000007);
    EXPECT_EQ(asked, (std::vector<std::string>{"entry_status", "entry_mtime", "birthdate"}));
    std::vector<qvtest::CTLiveEntrant> r = records();
    ASSERT_EQ(r.size(), 7u);  // bandit, 5003 in place, and five new
    EXPECT_EQ(r[1].entryId, "5003");
    EXPECT_EQ(r[1].first, "First3");
    EXPECT_EQ(r[1].shirt, "M");
    EXPECT_EQ(r[2].entryId, "5001");
    EXPECT_EQ(r[2].first, "Ann, \"Jr\"");
    for (const qvtest::CTLiveEntrant& e : r) EXPECT_NE(e.entryId, "5002");

    // Incremental: only what changed after the stamp, and the same records again.
    run.incremental = true;
    run.stamp = 1700000005;
    CTLiveOutcome more = downloadCTLive(*c, run, raceDatabase().mainForm(), ignore, cancelled);
    EXPECT_EQ(more.written, 2);
    EXPECT_EQ(records().size(), 7u);
    const std::vector<Json::Value> sent = standIn.requests();
    EXPECT_EQ(sent.back()["query"]["modified_since"][0].asString(), "1700000006");
    EXPECT_EQ(sent.front()["query"]["modified_since"][0].asString(), "1");
}

// The service's error in place of a page: in place of the first, the list has nothing for the
// run, which ends quietly; in place of a later one, the pages after it were not read, so the
// run fails with a word (its stamp is not kept).
TEST_F(CTLiveTest, AnErrorInPlaceOfALaterPageFailsTheRun) {
    struct Case {
        const char* name;
        int served;  // the requests before the error
        CTLiveOutcome::End end;
        int written;
        std::vector<std::string> boxes;
    } cases[] = {
        {"the first page", 0, CTLiveOutcome::End::Done, 0, {}},
        {"page 2", 1, CTLiveOutcome::End::Failed, 3,
         {"ChronoTrack Live answered page 2 with an error, so the download stopped.\nSome registrations may be "
          "missing: download again."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::HeadlessUi::instance().reset();
        closeRaceOnlineClients();
        Json::Value spec;
        spec["count"] = 7;
        spec["error_served"].append(c.served);
        qvtest::ServiceStandIn standIn(
            qvtest::ctLiveScript({ctLiveAnswer("GET", "/api/event/77/entry", "ctlive_entries", spec)}));
        ASSERT_TRUE(standIn.started());
        qvtest::CTLiveSettings settings(standIn);
        std::shared_ptr<CTLiveClient> ctLive = client();
        chooseEvent(*ctLive);
        const auto ignore = [](const std::string&) { return ImportFieldChoice{ImportFieldChoice::Kind::Ignore, nullptr}; };
        const std::atomic<bool> cancelled{false};
        CTLiveDownload run;
        run.pageSize = 3;
        const CTLiveOutcome o = downloadCTLive(*ctLive, run, raceDatabase().mainForm(), ignore, cancelled);
        EXPECT_EQ(o.end, c.end);
        EXPECT_EQ(o.written, c.written);
        std::vector<std::string> boxes;
        for (const auto& box : ui::HeadlessUi::instance().boxes()) boxes.push_back(box.text);
        EXPECT_EQ(boxes, c.boxes);
        if (c.end == CTLiveOutcome::End::Failed) {
            EXPECT_EQ(o.failure, "ChronoTrack Live answered page 2 with an error");
        }
    }
}

TEST_F(CTLiveTest, RefusedPageWritesNothing) {
    Json::Value spec;
    spec["count"] = 3;
    qvtest::ServiceStandIn standIn(
        qvtest::ctLiveScript({ctLiveAnswer("GET", "/api/event/77/entry", "ctlive_entries", spec, "other")}));
    ASSERT_TRUE(standIn.started());
    qvtest::CTLiveSettings settings(standIn);
    std::shared_ptr<CTLiveClient> c = client();
    chooseEvent(*c);
    std::atomic<bool> cancelled{false};
    const CTLiveOutcome o = downloadCTLive(*c, CTLiveDownload{}, raceDatabase().mainForm(), nullptr, cancelled);
    EXPECT_EQ(o.end, CTLiveOutcome::End::Failed);
    EXPECT_EQ(o.written, 0);
    EXPECT_EQ(records().size(), 2u);
}

TEST_F(CTLiveTest, UploadFollowsItsJobAndWritesTheIdsItWasGiven) {
    struct Case {
        const char* name;
        int records;
        bool offHost;  // the job's progress address names another host
        bool wrongPassword;
        std::vector<std::string> entryIds;  // records 1 to 3 afterwards
        int polls;
    } cases[] = {
        {"job: second row rejected, third without an id", 3, false, false, {"E1", "5004", "5005"}, 3},
        {"progress address on another host", 3, true, false, {"5003", "5004", "5005"}, 0},
        {"one record, no job", 1, false, false, {"E1", "5004", "5005"}, 0},
        {"refused upload", 3, false, true, {"5003", "5004", "5005"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeRaceOnlineClients();
        race_.close();
        race_.write("CTL.DTA", qvtest::ctLiveRecord("", "", "", "") + qvtest::ctLiveRecord("5003", "", "Old", "Timer") +
                                   qvtest::ctLiveRecord("5004", "", "Amy", "Bell") +
                                   qvtest::ctLiveRecord("5005", "", "Cy", "Dunn"));
        ASSERT_TRUE(race_.open());
        race_.write("CTLive_fields_mapping.ini",
                    "entry_id=entry_id\r\nentry_external_id=entry_external_id\r\nfirst_name=first_name\r\n");
        Json::Value upload;
        upload["fail_row"] = 2;
        upload["steps"] = 2;
        upload["blank_row"] = 3;
        if (c.offHost) upload["progress_host"] = "localhost";
        qvtest::ServiceStandIn used(qvtest::ctLiveScript({
            ctLiveAnswer("POST", "/api/event.json/77/entry", "ctlive_upload", upload,
                         c.wrongPassword ? "other" : qvtest::kCTLivePassword),
            ctLiveAnswer("GET", "/api/job/1", "ctlive_job", true),
        }));
        ASSERT_TRUE(used.started());
        qvtest::CTLiveSettings settings(used);
        std::shared_ptr<CTLiveClient> client = this->client();
        chooseEvent(*client);
        std::vector<int> list = {1, 2, 3};
        list.resize(static_cast<size_t>(c.records));
        CTLiveDocument document;
        ASSERT_TRUE(buildCTLiveDocument(raceDatabase().mainForm(), list, document));
        std::vector<std::string> ids = {"1", "2", "3"};
        ids.resize(list.size());
        EXPECT_EQ(document.externalIds, ids);
        CTLiveUploadRun run;
        run.pollInterval = std::chrono::milliseconds(20);
        std::vector<std::string> statuses;
        run.progress = [&](const std::string& s, const std::string&, const std::string&) { statuses.push_back(s); };
        int rejected = 0;
        run.showRejected = [&](const std::string&) { return ++rejected, true; };
        std::atomic<bool> cancelled{false};
        (void)uploadCTLiveDocument(*client, raceDatabase().mainForm(), document, run, cancelled);
        const std::vector<qvtest::CTLiveEntrant> r = records();
        ASSERT_EQ(r.size(), 4u);
        EXPECT_EQ((std::vector<std::string>{r[1].entryId, r[2].entryId, r[3].entryId}), c.entryIds);
        EXPECT_EQ(requestsTo(used, "/api/job/1"), c.polls);
        if (c.polls) {
            ASSERT_FALSE(statuses.empty());
            EXPECT_EQ(statuses.back(), "FINISHED");
        }
        const std::vector<Json::Value> sent = used.requests();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front()["query"].isMember("async"), c.records > 1);
        EXPECT_EQ(sent.front()["body"].asString().substr(0, 40), "entry_id,entry_external_id,first_name\r\n5");
    }
}

TEST_F(CTLiveTest, MakingTheClientNeedsALoginAndWritesAMissingConfiguration) {
    qvtest::ServiceStandIn standIn(qvtest::ctLiveScript({}));
    ASSERT_TRUE(standIn.started());
    struct Case {
        const char* name;
        const char* login;
        const char* config;  // null: no file
        CTLiveClient::Made made;
        const char* baseUrl;
        bool warned;
    } cases[] = {
        {"no login", "", nullptr, CTLiveClient::Made::NoLogin, "", false},
        {"first start", "t", nullptr, CTLiveClient::Made::Ok, "https://api.chronotrack.com/api/", false},
        {"test site", "t", "<CTLiveConfig>\r\n<url>https://qa-api.example/api/</url>\r\n</CTLiveConfig>\r\n",
         CTLiveClient::Made::Ok, "https://qa-api.example/api/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::CTLiveSettings settings(standIn);
        std::filesystem::remove(CTLiveClient::configPath());
        if (c.config) std::ofstream(CTLiveClient::configPath(), std::ios::binary) << c.config;
        ASSERT_TRUE(openRegKey());
        EXPECT_TRUE(writeRegString("ChronoTrack Live login", c.login));
        closeRegKey();
        ui::HeadlessUi::instance().reset();
        std::shared_ptr<CTLiveClient> client;
        EXPECT_EQ(CTLiveClient::make(client), c.made);
        if (c.made != CTLiveClient::Made::Ok) continue;
        EXPECT_EQ(client->settings().baseUrl, c.baseUrl);
        if (!c.config) {
            EXPECT_EQ(qvtest::readFile(CTLiveClient::configPath()),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CTLiveConfig>\r\n"
                      "<url>https://api.chronotrack.com/api/</url>\r\n</CTLiveConfig>\r\n");
        }
        EXPECT_EQ(ui::HeadlessUi::instance().boxes().size(), c.warned ? 1u : 0u);
    }
}

TEST(CTLiveReplies, OnlyAStatusMemberSaysError) {
    struct Case {
        const char* text;
        bool refused;
    } cases[] = {
        {R"({"status":"error","message":"bad"})", true},
        {R"({"job_progress":{"status":"ERROR"}})", true},
        {R"({"event":[{"event_name":"error clinic","event_id":1}]})", false},
        {"error but no JSON", false},
        {R"({"status":"ok"})", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ctLiveReplyRefused(c.text), c.refused) << c.text;
}

TEST_F(CTLiveTest, MappingBuilderAsksOnlyWhatNoFieldSettles) {
    const std::vector<CTLiveColumn> columns = {{"alpha", "A"}, {"beta", "B"}, {"custom_q", "Q"}, {"delta", "D"},
                                               {"first_name", ""}, {"zeta", "Z"}};
    std::vector<std::string> asked;
    std::atomic<bool> cancelled{false};
    CTLiveMapping mapping(raceDatabase().mainForm(), false, columns, [&](const std::string& text) {
        asked.push_back(text);
        // Ignore, Ignore, then Ignore all remaining fields.
        return ImportFieldChoice{asked.size() < 3 ? ImportFieldChoice::Kind::Ignore : ImportFieldChoice::Kind::IgnoreAll,
                                 nullptr};
    });
    bool answered = true;
    ASSERT_TRUE(mapping.build(columns, answered));
    EXPECT_FALSE(answered);
    ASSERT_TRUE(mapping.save());
    EXPECT_EQ(asked, (std::vector<std::string>{"alpha: A", "beta: B", "custom_q: Q"}));
    EXPECT_EQ(race_.file("CTLive_fields_mapping.ini"), "alpha=\nbeta=\ndelta=\nfirst_name=\nzeta=\n");
    EXPECT_FALSE(std::filesystem::exists(race_ / "CTLive_custom_fields_mapping.ini"));
}

}  // namespace
