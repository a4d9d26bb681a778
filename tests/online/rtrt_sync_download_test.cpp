// The once-a-minute RTRT sync download against the stand-in HTTPS service: the whole race
// after the kept marker, which moves on only after a complete run; never a question (names
// without a mapping are left out, an unmapped participant id stops the run); and nothing
// while a download started from the menus runs.

#include "core/registry.h"
#include "core/ui_host.h"
#include "online/race_online_clients.h"
#include "online/downloads/rtrt_sync_download.h"
#include "online/downloads/service_init_data.h"
#include "online/clients/service_keys.h"
#include "online/downloads/sync_download.h"
#include "download_race_helpers.h"
#include "support/stand_in_helpers.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr const char* kRtrtProfiles = "/events/Lake%20Run/profiles";

class RtrtSyncDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        closeRaceOnlineClients();
        ASSERT_TRUE(race_.open());
        race_.write("RTRTEvent.txt", R"({"name":"Lake Run","desc":"","date":"2026-10-31"})");
        race_.write("RTRT.ini", R"({"lasta":"8"})");
        qvtest::ServiceKeyLines() << "RTRT application id=app1\nRTRT application token=pk-secret\n";
    }
    void TearDown() override {
        closeRaceOnlineClients();
        qvtest::clearServiceKeys();
        if (openRegKey()) {
            for (const char* name : {"RTRT base URL", "Online CA file", "RTRT login", "RTRT password"})
                deleteRegValue(name);
            closeRegKey();
        }
    }
    void useStandIn(const qvtest::ServiceStandIn& standIn) {
        ASSERT_TRUE(openRegKey());
        EXPECT_TRUE(writeRegString("RTRT base URL", standIn.baseUrl("/")));
        EXPECT_TRUE(writeRegString("Online CA file", standIn.caFile()));
        EXPECT_TRUE(writeRegString("RTRT login", "timer@example.org"));
        EXPECT_TRUE(writeRegString("RTRT password", "sync-pw"));
        closeRegKey();
    }
    // Participants 1 to count, participant i modified at i.
    static Json::Value answers(int count) {
        Json::Value login;
        login["success"]["type"] = "ok";
        login["info"]["user"]["fname"] = "A";
        login["info"]["user"]["lname"] = "B";
        login["appid"] = "ua";
        login["token"] = "t1";
        Json::Value pages = qvtest::standInAnswer("GET", kRtrtProfiles, Json::Value());
        pages["service_pages"]["shape"] = "rtrt";
        pages["service_pages"]["count"] = count;
        pages["service_pages"]["first_id"] = 600;
        return qvtest::downloadAnswers({qvtest::standInAnswer("POST", "/login", login), pages});
    }
    static std::vector<std::string> pageMarkers(const qvtest::ServiceStandIn& standIn) {
        std::vector<std::string> out;
        for (const Json::Value& r : standIn.requests())
            if (r["path"].asString() == kRtrtProfiles) out.push_back(r["query"]["agt"][0].asString());
        return out;
    }
    static std::string keptMarker() {
        ServiceInitData data;
        std::vector<InitDataEvent> events;
        readInitData(8, data, events);
        return data.lastDownload;
    }
    // The boxes other than RTRT's sign-in greeting, which it always shows.
    static std::vector<std::string> otherBoxes() {
        std::vector<std::string> out;
        for (const auto& box : ui::HeadlessUi::instance().boxes())
            if (box.text.find("logged into RTRT") == std::string::npos) out.push_back(box.text);
        return out;
    }
    qvtest::SessionRace race_{qvtest::downloadRaceOptions()};
};

struct RtrtSyncCase {
    const char* name;
    const char* mapping;
    size_t records;        // in the data file afterwards
    const char* lastName;  // of the first new entrant; null when none is written
    const char* marker;    // kept afterwards
};

void PrintTo(const RtrtSyncCase& c, std::ostream* os) { *os << c.name; }

class RtrtSyncMappings : public RtrtSyncDownloadTest, public ::testing::WithParamInterface<RtrtSyncCase> {};

TEST_P(RtrtSyncMappings, DownloadsAfterTheKeptMarkerWithoutAsking) {
    const RtrtSyncCase& c = GetParam();
    race_.write("RTRT_fields_mapping.ini", c.mapping);
    qvtest::ServiceStandIn standIn(answers(12));
    ASSERT_TRUE(standIn.started());
    useStandIn(standIn);
    runRtrtSyncDownload();
    const std::vector<std::string> markers = pageMarkers(standIn);
    if (c.lastName) {
        // One short page, asked after the kept marker.
        ASSERT_EQ(markers.size(), 1u);
        EXPECT_EQ(markers[0], "8");
    }
    const auto stored = qvtest::readDownloadedRecords(race_.path("DTA"));
    ASSERT_EQ(stored.size(), c.records);
    EXPECT_EQ(stored[1].registrationId, "123");
    if (c.lastName) {
        EXPECT_EQ(stored[2].registrationId, "609");
        EXPECT_EQ(stored[2].firstName, "First9");
        EXPECT_EQ(stored[2].lastName, c.lastName);
        EXPECT_EQ(stored[5].registrationId, "612");
    }
    EXPECT_EQ(keptMarker(), c.marker);
    const std::vector<std::string> boxes = otherBoxes();
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    EXPECT_TRUE(ui::HeadlessUi::instance().questions().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Mappings, RtrtSyncMappings,
    ::testing::Values(
        RtrtSyncCase{"EveryNameMapped", "pid=registration_id\nfname=first_name\nlname=last_name\nlast_modified=\n", 6,
                     "Last9", "12"},
        // lname and last_modified are left out; the rest is written and the marker moves on.
        RtrtSyncCase{"NamesWithoutAMapping", "pid=registration_id\nfname=first_name\n", 6, "", "12"},
        // Without the id nothing could be matched: nothing is written, the marker stays.
        RtrtSyncCase{"TheIdWithoutAMapping", "fname=first_name\nlname=last_name\n", 2, nullptr, "8"}),
    [](const ::testing::TestParamInfo<RtrtSyncCase>& info) { return std::string(info.param.name); });

TEST_F(RtrtSyncDownloadTest, AMenuDownloadHoldsItBack) {
    race_.write("RTRT_fields_mapping.ini", "pid=registration_id\nfname=first_name\n");
    qvtest::ServiceStandIn standIn(answers(12));
    ASSERT_TRUE(standIn.started());
    useStandIn(standIn);
    {
        const MenuDownloadScope menu;
        runRtrtSyncDownload();
        EXPECT_EQ(standIn.requests().size(), 0u);
    }
    EXPECT_EQ(keptMarker(), "8");
    runRtrtSyncDownload();
    EXPECT_EQ(pageMarkers(standIn).size(), 1u);
    EXPECT_EQ(keptMarker(), "12");
}

}  // namespace
