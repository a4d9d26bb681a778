// The download commands of services that page by number or offset, from the main window
// against the stand-in HTTPS service: Pellmark > Download all subevents keeps as its stamp the
// service's clock when its first run began; RaceEntry > Download, answered the same full page
// again, stops with a box and keeps no stamp; imATHLETE > Download after one that failed reads
// the full list.

#include "support/gui/main_window_helpers.h"

#include "../download_race_helpers.h"
#include "core/instants.h"
#include "core/json_files.h"
#include "core/race_state.h"
#include "core/registry.h"
#include "online/downloads/participant_download.h"
#include "online/race_online_clients.h"
#include "support/install_key_file.h"
#include "support/stand_in_helpers.h"
#include "ui/base/command_ids.h"
#include "ui/online/download_dialog.h"
#include "ui/workspace.h"
#include "download_window_helpers.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>

namespace {

class NumberedDownloadWindowTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        closeRaceOnlineClients();
        const auto options = qvtest::downloadRaceOptions();
        qvtest::writeFile(raceDir() / "sample.frm", options.form);
        qvtest::writeFile(raceDir() / "sample.DTA", options.data);
        qvtest::ServiceKeyLines() << "Pellmark client id=pid\nPellmark client secret=psec\n";
        pause_ = downloadPagePause();
        setDownloadPagePause(std::chrono::milliseconds(0));
    }
    void TearDown() override {
        setDownloadPagePause(pause_);
        closeRaceOnlineClients();
        qvtest::clearServiceKeys();
        if (openRegKey()) {
            for (const char* name : {"Pellmark base URL", "RaceEntry base URL", "imATHLETE base URL", "Online CA file",
                                     "Pellmark login", "Pellmark password", "RaceEntry login", "RaceEntry password",
                                     "imATHLETE login", "imATHLETE password"})
                deleteRegValue(name);
            closeRegKey();
        }
        MainWindowTest::TearDown();
    }
    void openRace() {
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
        workspace_->SetupWindow();
        pump();
    }
    void useStandIn(const qvtest::ServiceStandIn& standIn, const char* service, const char* prefix) {
        qvtest::writeSetting((std::string(service) + " base URL").c_str(), standIn.baseUrl(prefix));
        qvtest::writeSetting("Online CA file", standIn.caFile());
        qvtest::writeSetting((std::string(service) + " login").c_str(), "timer@example.org");
        qvtest::writeSetting((std::string(service) + " password").c_str(), "gui-p4ss");
    }
    int requestsTo(const qvtest::ServiceStandIn& standIn, const std::string& path) {
        int n = 0;
        for (const Json::Value& r : standIn.requests()) n += r["path"].asString() == path;
        return n;
    }
    static std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (const auto& box : headless().boxes()) out.push_back(box.text);
        return out;
    }
    std::chrono::milliseconds pause_{0};
};

// Two subevents, each its own run; the service's clock is an hour behind this machine's at the
// first run's first page. The stamp kept is that clock less the margin and the window its
// stamps' clock may lag it: not this machine's clock when the download ended, nor the later
// run's start.
TEST_F(NumberedDownloadWindowTest, PellmarkKeepsTheServicesClockWhenItsFirstRunBegan) {
    constexpr int kBehind = 3600;
    qvtest::writeFile(raceDir() / "PellmarkRace.txt",
                      R"({"eventId":77,"name":"Lake","startDate":"2026-10-31",)"
                      R"("subEvents":{"data":[{"name":"Half","subEventId":411},{"name":"Full","subEventId":412}]}})");
    qvtest::writeFile(raceDir() / "Pellmark_fields_mapping.ini",
                      "participantId=registration_id\r\nfirstName=first_name\r\nlastName=last_name\r\n"
                      "modifiedAt=\r\nevent_name=event_name\r\n");
    openRace();
    Json::Value signedIn, none;
    signedIn["data"]["access_token"] = "pm-tok";
    signedIn["data"]["expires_in"] = 3600;
    none["data"] = Json::arrayValue;
    Json::Value pages = qvtest::standInAnswer("GET", "/api/v1/events/77/participants", Json::Value());
    pages["service_pages"]["service"] = "pellmark";
    pages["service_pages"]["count"] = 3;
    pages["service_pages"]["token"] = "pm-tok";
    Json::Value behind = pages;
    behind["clock_offset_s"] = -kBehind;
    qvtest::ServiceStandIn standIn(
        qvtest::downloadAnswers({qvtest::standInAnswer("POST", "/api/oauth/authorize", signedIn),
                                 qvtest::standInAnswer("GET", "/api/v1/events/77/teams", none),
                                 qvtest::standInAnswer("GET", "/api/v1/events/77/teams/types", none), behind, pages}));
    ASSERT_TRUE(standIn.started());
    useStandIn(standIn, "Pellmark", "/api/");

    const long long started = static_cast<long long>(std::time(nullptr));
    const qvtest::NextDownloadDialog fullDownload([](DownloadDialog& d) { d.EndModal(wxID_OK); });
    command(CM_PELLMARK_DOWNLOAD_ALL);
    ASSERT_TRUE(
        waitFor([&] { return !readJson((raceDir() / "Pellmark.ini").string())["lasta"].asString().empty(); }, 30000))
        << "no stamp kept";
    const long long ended = static_cast<long long>(std::time(nullptr));
    EXPECT_EQ(requestsTo(standIn, "/api/v1/events/77/participants"), 2);
    const std::string stamp = readJson((raceDir() / "Pellmark.ini").string())["lasta"].asString();
    EXPECT_GE(stamp, unixToIsoUtc(started - kBehind - kStampMargin - kClockMargin));
    EXPECT_LE(stamp, unixToIsoUtc(ended - kBehind - kStampMargin - kClockMargin));
    EXPECT_TRUE(headless().boxes().empty()) << headless().boxes().front().text;
}

// Every page RaceEntry sends is the first: the second brings nothing new. The download stops
// there with a box, the 250 registrations read are stored, and no stamp is kept.
TEST_F(NumberedDownloadWindowTest, RaceEntryRepeatingItsFullPageStopsWithABoxAndNoStamp) {
    qvtest::writeFile(raceDir() / "RaceEntryRace.txt", R"({"race_id":7,"name":"Lake Run","start_date":"2026-10-31"})");
    qvtest::writeFile(raceDir() / "RaceEntry_fields_mapping.ini",
                      "participant_id=registration_id\r\nfirst_name=first_name\r\nlast_name=last_name\r\n"
                      "last_modified=\r\n");
    openRace();
    Json::Value session;
    session["tmp_key"] = "k1";
    session["tmp_secret"] = "s1";
    session["user"]["user"]["first_name"] = "T";
    Json::Value pages = qvtest::standInAnswer("GET", "/softwareapi/get_event_participants", Json::Value());
    pages["service_pages"]["shape"] = "raceentry";
    pages["service_pages"]["count"] = 253;
    pages["service_pages"]["first_id"] = 500;
    pages["service_pages"]["repeat"] = true;
    qvtest::ServiceStandIn standIn(
        qvtest::downloadAnswers({qvtest::standInAnswer("POST", "/softwareapi/login", session), pages}));
    ASSERT_TRUE(standIn.started());
    useStandIn(standIn, "RaceEntry", "/softwareapi/");

    qvtest::WaitLinesSeen lines;
    const qvtest::NextDownloadDialog fullDownload([](DownloadDialog& d) { d.EndModal(wxID_OK); });
    command(CM_RACE_ENTRY_DOWNLOAD);
    const auto told = [] {
        for (const auto& box : headless().boxes())
            if (box.text.rfind("Page 2 from RaceEntry", 0) == 0) return true;
        return false;
    };
    ASSERT_TRUE(waitFor(told, 30000)) << "no word of the page that came again; "
                                      << requestsTo(standIn, "/softwareapi/get_event_participants") << " pages, boxes "
                                      << ::testing::PrintToString(boxTexts());
    waitFor([] { return false; }, 300);
    EXPECT_EQ(requestsTo(standIn, "/softwareapi/get_event_participants"), 2);
    for (const std::string& bottom : lines.bottoms) EXPECT_NE(bottom.rfind("Done.", 0), 0u) << bottom;
    int stored = 0;
    for (const auto& e : qvtest::readDownloadedRecords((raceDir() / "sample.DTA").string()))
        stored += e.live && e.registrationId.size() == 3 && e.registrationId != "123";
    EXPECT_EQ(stored, 250);
    EXPECT_FALSE(std::filesystem::exists(raceDir() / "RaceEntry.ini")) << "a stamp was kept";
}

// imATHLETE keeps which registrations changed since the last run it counted. A whole download
// keeps its stamp; a full one that fails on page 2 (HTTP 500) tells the timer what failed and
// that the download did not end whole, and leaves no stamp; the incremental download after it
// reads the full list, so every registration reaches the race.
TEST_F(NumberedDownloadWindowTest, ImAthleteReadsTheFullListAfterADownloadThatDidNotEndWhole) {
    qvtest::writeFile(raceDir() / "imATHLETERace.txt", R"({"event_id":7,"event_name":"Lake Run","name":"Lake Run"})");
    qvtest::writeFile(raceDir() / "imATHLETE_fields_mapping.ini",
                      "Reg_ID=registration_id\r\nfirst_name=first_name\r\nlast_name=last_name\r\n");
    openRace();
    Json::Value session;
    session["tmp_key"] = "k1";
    session["tmp_secret"] = "s1";
    const char* pagePath = "/GetParticipants/v2/JSON";
    Json::Value few = qvtest::standInAnswer("GET", pagePath, Json::Value());
    few["service_pages"]["shape"] = "imathlete";
    few["service_pages"]["count"] = 3;
    few["service_pages"]["first_id"] = 500;
    // Later 2003 registrations, of which the second page asked for fails once.
    Json::Value many = few;
    many["service_pages"]["count"] = 2003;
    many["service_pages"]["fail"]["served"][0] = 1;
    many["service_pages"]["fail"]["status"] = 500;
    qvtest::ServiceStandIn standIn(
        qvtest::downloadAnswers({qvtest::standInAnswer("GET", "/Authenticate/V2/JSON", session), few, many}));
    ASSERT_TRUE(standIn.started());
    useStandIn(standIn, "imATHLETE", "/");
    const auto kept = [&] { return readJson((raceDir() / "imATHLETE.ini").string())["lasta"].asString(); };
    const auto stored = [&] {
        int n = 0;
        for (const auto& e : qvtest::readDownloadedRecords((raceDir() / "sample.DTA").string()))
            n += e.live && e.registrationId.size() >= 3 && e.registrationId != "123";
        return n;
    };

    const qvtest::NextDownloadDialog fullDownload([](DownloadDialog& d) { d.EndModal(wxID_OK); });
    command(CM_IMATHLETE_DOWNLOAD);
    ASSERT_TRUE(waitFor([&] { return !kept().empty(); }, 30000)) << "the whole download kept no stamp";
    EXPECT_EQ(stored(), 3);

    const qvtest::NextDownloadDialog fullAgain([](DownloadDialog& d) { d.EndModal(wxID_OK); });
    command(CM_IMATHLETE_DOWNLOAD);
    const auto failedBox = [] {
        for (const auto& box : headless().boxes())
            if (box.text.rfind("Problem in download", 0) == 0) return box.text;
        return std::string();
    };
    ASSERT_TRUE(waitFor([&] { return !failedBox().empty(); }, 30000)) << ::testing::PrintToString(boxTexts());
    EXPECT_EQ(failedBox(),
              "Problem in download: imATHLETE answered HTTP 500.\nThe download did not end whole: some registrations "
              "may be missing.\nIt can be run again.");
    waitFor([] { return false; }, 300);
    EXPECT_EQ(kept(), "") << "the download that failed left the stamp of the one before";
    EXPECT_EQ(stored(), 1000);

    headless().reset();
    const size_t asked = standIn.requests().size();
    const qvtest::NextDownloadDialog incrementalDownload([](DownloadDialog& d) {
        wxCommandEvent incremental(wxEVT_BUTTON, DownloadDialog::ID_INCREMENTAL);
        d.GetEventHandler()->ProcessEvent(incremental);
    });
    command(CM_IMATHLETE_DOWNLOAD);
    ASSERT_TRUE(waitFor([&] { return !kept().empty(); }, 30000)) << ::testing::PrintToString(boxTexts());
    EXPECT_EQ(stored(), 2003);
    const std::vector<Json::Value> requests = standIn.requests();
    for (size_t i = asked; i < requests.size(); ++i)
        if (requests[i]["path"].asString() == pagePath) {
            EXPECT_EQ(requests[i]["query"]["since_last_run"][0].asString(), "false");
        }
    EXPECT_TRUE(headless().boxes().empty()) << headless().boxes().front().text;
}

}  // namespace
