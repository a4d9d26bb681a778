// The once-a-minute RunSignUp sync download against the stand-in HTTPS service: incremental
// from the kept stamp, which it moves on only after a complete run; never a question; and
// nothing while a download started from the menus runs.

#include "core/registry.h"
#include "core/ui_host.h"
#include "online/online_profile.h"
#include "online/race_online_clients.h"
#include "online/downloads/service_init_data.h"
#include "online/downloads/sync_download.h"
#include "download_race_helpers.h"
#include "support/stand_in_helpers.h"

#include <gtest/gtest.h>

namespace {

constexpr int kSyncBase = 1700000000;

class SyncDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        closeRaceOnlineClients();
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
    static Json::Value answers(int count) {
        Json::Value login;
        login["tmp_key"] = "sync-key";
        login["tmp_secret"] = "sync-sec";
        login["user"]["user"]["first_name"] = "S";
        Json::Value pages = qvtest::standInAnswer("GET", "/rest/race/7/participants/", Json::Value());
        pages["participant_pages"]["count"] = count;
        pages["participant_pages"]["first_id"] = 0;
        pages["participant_pages"]["event_id"] = 11;
        pages["participant_pages"]["modified_base"] = kSyncBase;
        return qvtest::downloadAnswers({qvtest::standInAnswer("POST", "/rest/login/", login), pages});
    }
    int pageRequests(const qvtest::ServiceStandIn& standIn) {
        int n = 0;
        for (const Json::Value& r : standIn.requests()) n += r["path"].asString() == "/rest/race/7/participants/";
        return n;
    }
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
