// The once-a-minute RunSignUp sync download against the stand-in HTTPS service: incremental
// from the kept stamp, which it moves on only after a complete run; never a question; and
// nothing while a download started from the menus runs.

#include "core/message_boxes.h"
#include "core/registry.h"
#include "core/ui_host.h"
#include "online/online_profile.h"
#include "online/sync_status.h"
#include "online/race_online_clients.h"
#include "online/downloads/service_init_data.h"
#include "online/downloads/sync_download.h"
#include "download_race_helpers.h"
#include "support/stand_in_helpers.h"

#include <gtest/gtest.h>

namespace {

constexpr int kSyncBase = 1700000000;
const std::string kRemovedPath = "/rest/race/7/removed-participants/";

class SyncDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        closeRaceOnlineClients();
        // A race opened with no registration ids of its own, whatever ran before.
        clearRaceProfile();
        ASSERT_TRUE(race_.open());
        race_.write("RunSignUpRace.txt",
                    R"({"race":{"race_id":7,"name":"Lake Run","events":[{"event_id":11,"name":"5K"}]}})");
        race_.write("RunSignUp.ini", R"({"reg_start":0,"reg_unix_time":)" + std::to_string(kSyncBase + 2) +
                                         R"(,"events":[{"event_name":"5K","reg_start":0,"reg_unix_time":)" +
                                         std::to_string(kSyncBase + 2) + R"(,"selected":true}]})");
    }
    void TearDown() override {
        closeRaceOnlineClients();
        // The race's registration ids go with it, as at race close.
        clearRaceProfile();
        if (openRegKey()) {
            for (const char* name : {"RunSignUp base URL", "Online CA file", "RunSignUp login", "RunSignUp password"})
                deleteRegValue(name);
            closeRegKey();
        }
    }
    void useStandIn(const qvtest::ServiceStandIn& standIn) {
        ASSERT_TRUE(openRegKey());
        EXPECT_TRUE(writeRegString("RunSignUp base URL", standIn.baseUrl()));
        EXPECT_TRUE(writeRegString("Online CA file", standIn.caFile()));
        EXPECT_TRUE(writeRegString("RunSignUp login", "timer"));
        EXPECT_TRUE(writeRegString("RunSignUp password", "pw"));
        closeRegKey();
    }
    // Nothing removed unless the removed answers say otherwise (given in turn).
    static Json::Value answers(int count, std::vector<Json::Value> removed = {}) {
        Json::Value login;
        login["tmp_key"] = "sync-key";
        login["tmp_secret"] = "sync-sec";
        login["user"]["user"]["first_name"] = "S";
        Json::Value pages = qvtest::standInAnswer("GET", "/rest/race/7/participants/", Json::Value());
        pages["participant_pages"]["count"] = count;
        pages["participant_pages"]["first_id"] = 0;
        pages["participant_pages"]["event_id"] = 11;
        pages["participant_pages"]["modified_base"] = kSyncBase;
        Json::Value none;
        none["event"]["event_id"] = 11;
        none["event"]["participants"] = Json::arrayValue;
        if (removed.empty()) removed.push_back(qvtest::standInAnswer("GET", kRemovedPath, none));
        Json::Value out = qvtest::downloadAnswers({qvtest::standInAnswer("POST", "/rest/login/", login), pages});
        for (const Json::Value& r : removed) out.append(r);
        return out;
    }
    int requestsTo(const qvtest::ServiceStandIn& standIn, const std::string& path) {
        int n = 0;
        for (const Json::Value& r : standIn.requests()) n += r["path"].asString() == path;
        return n;
    }
    int pageRequests(const qvtest::ServiceStandIn& standIn) { return requestsTo(standIn, "/rest/race/7/participants/"); }
    int keptStamp() {
        ServiceInitData data;
        std::vector<InitDataEvent> events(1);
        readInitData(9, data, events);
        return data.regUnixTime;
    }
    qvtest::SessionRace race_{qvtest::downloadRaceOptions()};
};

TEST_F(SyncDownloadTest, FetchesWhatChangedSinceTheKeptStampAndKeepsTheNewOne) {
    race_.write("RunSignUp_fields_mapping.ini", "bib_num=Bib\nlast_modified=\ngender=\nevent_id=\n");
    qvtest::ServiceStandIn standIn(answers(5));
    ASSERT_TRUE(standIn.started());
    useStandIn(standIn);
    runSyncDownload(OnlineService::RunSignUp);
    ASSERT_EQ(pageRequests(standIn), 1);
    for (const Json::Value& r : standIn.requests()) {
        if (r["path"].asString() == "/rest/race/7/participants/") {
            EXPECT_EQ(r["query"]["modified_after_timestamp"][0].asString(), std::to_string(kSyncBase + 3));
        }
    }
    const auto stored = qvtest::readDownloadedRecords(race_.path("DTA"));
    ASSERT_EQ(stored.size(), 5u);  // participants 3, 4 and 5
    EXPECT_EQ(stored[2].registrationId, "3");
    EXPECT_EQ(stored[4].registrationId, "5");
    EXPECT_EQ(keptStamp(), kSyncBase + 5);
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
}

// The sync reads the removed registrations before its pages, as the menu's download does,
// so the two may keep one stamp. A removed request that fails fails the round: its stamp
// stays, and the next round applies the removals.
TEST_F(SyncDownloadTest, ARemovedPassThatFailsKeepsTheStampAndTheNextRoundAppliesIt) {
    race_.write("RunSignUp_fields_mapping.ini", "bib_num=Bib\nlast_modified=\ngender=\nevent_id=\n");
    // Entrant 2 was downloaded earlier; the service withdrew it since.
    ASSERT_EQ(race_.appendRecord(qvtest::downloadRecord("2", "2", "First2", "Last2", "5K")), 2);
    Json::Value withdrawn;
    withdrawn["event"]["event_id"] = 11;
    withdrawn["event"]["participants"][0]["registration_id"] = 2;
    withdrawn["event"]["participants"][0]["removed_reason"] = "removed";
    qvtest::ServiceStandIn standIn(answers(5, {qvtest::standInAnswer("GET", kRemovedPath, "down", 500),
                                               qvtest::standInAnswer("GET", kRemovedPath, withdrawn)}));
    ASSERT_TRUE(standIn.started());
    useStandIn(standIn);
    // As the main loop runs it: its boxes go to the log.
    const LoggedBoxesScope logged;

    const SyncRound failed = runSyncDownload(OnlineService::RunSignUp);
    EXPECT_TRUE(failed.ran);
    EXPECT_FALSE(failed.ok);
    EXPECT_NE(failed.failure.find("answered HTTP 500"), std::string::npos) << failed.failure;
    EXPECT_EQ(requestsTo(standIn, "/rest/race/7/participants/"), 0);
    EXPECT_EQ(keptStamp(), kSyncBase + 2);
    EXPECT_TRUE(qvtest::readDownloadedRecords(race_.path("DTA"))[2].live);

    const SyncRound next = runSyncDownload(OnlineService::RunSignUp);
    EXPECT_TRUE(next.ok) << next.failure;
    EXPECT_EQ(requestsTo(standIn, kRemovedPath), 2);
    for (const auto& e : qvtest::readDownloadedRecords(race_.path("DTA")))
        EXPECT_FALSE(e.live && e.registrationId == "2") << "the withdrawn entrant stayed an entrant";
    EXPECT_EQ(keptStamp(), kSyncBase + 5);
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
}

// A race of two events, both chosen: one run asks for both, and each page after the first
// starts after the least of the events' last ids, so the other event's list comes again in
// part. The sync's state counts the registrations stored, each once.
TEST_F(SyncDownloadTest, TheSyncsStateCountsRegistrationsNotStores) {
    race_.write("RunSignUpRace.txt", qvtest::chosenRunSignUpRace());
    race_.write("RunSignUp.ini", R"({"reg_start":0,"reg_unix_time":0,"events":[)"
                                 R"({"event_name":"5K","reg_start":0,"reg_unix_time":0,"selected":true},)"
                                 R"({"event_name":"10K","reg_start":0,"reg_unix_time":0,"selected":true}]})");
    race_.write("RunSignUp_fields_mapping.ini", "bib_num=Bib\nlast_modified=\ngender=\nevent_id=\n");
    Json::Value script = answers(520);
    script[1]["participant_pages"]["event_ids"][0] = 11;
    script[1]["participant_pages"]["event_ids"][1] = 12;
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    useStandIn(standIn);
    clearSyncStatus();
    const SyncRound round = runSyncDownload(OnlineService::RunSignUp);
    ASSERT_TRUE(round.ok) << round.failure;
    recordSyncRound("RunSignUp", round);
    EXPECT_EQ(pageRequests(standIn), 2);
    int live = 0;
    for (const auto& e : qvtest::readDownloadedRecords(race_.path("DTA"))) live += e.live && !e.registrationId.empty();
    EXPECT_EQ(live, 520);
    const std::vector<std::string> lines = syncStatusLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines.front().find("(520 stored)"), std::string::npos) << lines.front();
    clearSyncStatus();
}

// A round that fails on the service's refusal echoing the session key it was sent: the sync's
// state on the status screen and bar says what the service answered, the key kept out.
TEST_F(SyncDownloadTest, AFailedRoundsReasonShowsNoSecretTheServiceEchoed) {
    race_.write("RunSignUp_fields_mapping.ini", "bib_num=Bib\nlast_modified=\ngender=\nevent_id=\n");
    Json::Value refusal;
    refusal["error"]["error_code"] = 5;
    refusal["error"]["error_msg"] = "Session sync-key may not read race 7";
    Json::Value script = answers(5);
    script[1] = qvtest::standInAnswer("GET", "/rest/race/7/participants/", refusal);
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    useStandIn(standIn);
    clearSyncStatus();
    const LoggedBoxesScope logged;
    const SyncRound round = runSyncDownload(OnlineService::RunSignUp);
    ASSERT_TRUE(round.ran);
    ASSERT_FALSE(round.ok);
    recordSyncRound("RunSignUp", round);
    const std::vector<std::string> lines = syncStatusLines();
    ASSERT_EQ(lines.size(), 1u);
    for (const std::string& shown : {lines.front(), syncStatusBarText("RunSignUp"),
                                     ui::HeadlessUi::instance().paneText(ui::StatusPane::Status)}) {
        EXPECT_NE(shown.find("RunSignUp answered: Session *** may not read race 7"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("sync-key"), std::string::npos) << shown;
    }
    clearSyncStatus();
}

TEST_F(SyncDownloadTest, ANewFieldOrAMenuDownloadHoldsItBack) {
    qvtest::ServiceStandIn standIn(answers(5));
    ASSERT_TRUE(standIn.started());
    useStandIn(standIn);
    {
        const MenuDownloadScope menu;
        runSyncDownload(OnlineService::RunSignUp);
        EXPECT_EQ(standIn.requests().size(), 0u);
    }
    // No mapping file: the first unmapped name stops the run without asking.
    runSyncDownload(OnlineService::RunSignUp);
    EXPECT_EQ(pageRequests(standIn), 1);
    EXPECT_EQ(qvtest::readDownloadedRecords(race_.path("DTA")).size(), 2u);
    EXPECT_EQ(keptStamp(), kSyncBase + 2);
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
    EXPECT_TRUE(ui::HeadlessUi::instance().questions().empty());
}

}  // namespace
