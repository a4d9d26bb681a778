// Online > RunSignUp > Download registrations > Download selected events with real keys: the
// download dialog, the download on the worker from the stand-in HTTPS service, one mapping
// question answered by keys, and the new entrants in the database browser and the data file.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "../download_race_helpers.h"
#include "support/stand_in_helpers.h"
#include "core/race_state.h"
#include "core/json_files.h"
#include "core/registry.h"
#include "online/downloads/participant_download.h"
#include "online/race_online_clients.h"
#include "racedb/race_windows.h"
#include "support/scoped_install.h"
#include "ui/base/child.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/online/download_dialog.h"
#include "ui/racedb/browse_window.h"
#include "ui/racedb/selection_windows.h"
#include "ui/workspace.h"
#include "download_window_helpers.h"

#include <gtest/gtest.h>

#include <wx/listbox.h>

#include <filesystem>

namespace {

void keepSetting(const char* name, const std::string& value) {
    ASSERT_TRUE(openRegKey());
    EXPECT_TRUE(writeRegString(name, value));
    closeRegKey();
}

class RegistrationDownloadWithRealKeysTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        closeRaceOnlineClients();
        // The sample race's folder with a form that has the registration id field.
        const auto options = qvtest::downloadRaceOptions();
        qvtest::writeFile(raceDir() / "sample.frm", options.form);
        qvtest::writeFile(raceDir() / "sample.DTA", options.data);
        qvtest::writeFile(raceDir() / "RunSignUpRace.txt",
                          R"({"race":{"race_id":7,"name":"Lake Run","next_date":"10/31/2026",)"
                          R"("events":[{"event_id":11,"name":"5K","start_time":"10/31/2026 09:00"}]}})");
        // Known names need no question; bib_num is asked.
        qvtest::writeFile(raceDir() / "RunSignUp_fields_mapping.ini", "last_modified=\r\ngender=\r\nevent_id=\r\n");
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
        workspace_->SetupWindow();
        pump();
    }
    void TearDown() override {
        closeRaceOnlineClients();
        if (openRegKey()) {
            for (const char* name :
                 {"Quoravel Results base URL", "RunSignUp base URL", "Online CA file", "RunSignUp login",
                  "RunSignUp password"})
                deleteRegValue(name);
            closeRegKey();
        }
        MainWindowTest::TearDown();
    }
};

TEST_F(RegistrationDownloadWithRealKeysTest, DownloadSelectedEventsAsksOnceAndTheBrowserShowsTheEntrants) {
    qvtest::DialogFieldChooser chooser;
    qvtest::ScopedInstall<RaceWindows> installed(raceWindowsSlot(), chooser);
    Json::Value user;
    user["tmp_key"] = "gui-dl-key";
    user["tmp_secret"] = "gui-dl-sec";
    user["user"]["user"]["first_name"] = "Ann";
    Json::Value pages = qvtest::standInAnswer("GET", "/rest/race/7/participants/", Json::Value());
    pages["participant_pages"]["count"] = 3;
    pages["participant_pages"]["first_id"] = 500;
    pages["participant_pages"]["event_id"] = 11;
    qvtest::ServiceStandIn standIn(
        qvtest::downloadAnswers({qvtest::standInAnswer("POST", "/rest/login/", user), pages}));
    ASSERT_TRUE(standIn.started());
    keepSetting("Quoravel Results base URL", standIn.baseUrl("/rest/"));
    keepSetting("Online CA file", standIn.caFile());
    keepSetting("RunSignUp login", "timer@example.org");
    keepSetting("RunSignUp password", "gui-p4ss");

    command(CM_ONLINE_SYSTEM_RUN_SIGN_UP);
    ASSERT_TRUE(waitFor([&] {
        wxMenuBar* bar = frame_->GetMenuBar();
        const int online = bar->FindMenu("Online");
        return online != wxNOT_FOUND &&
               bar->GetMenu(static_cast<size_t>(online))->FindItem(CM_QUORAVEL_RESULTS_DOWNLOAD_SELECTED);
    })) << "Online never listed the RunSignUp items";
    ASSERT_TRUE(enabled(CM_QUORAVEL_RESULTS_DOWNLOAD_SELECTED));

    qvtest::DownloadKeys keys("Home Return");  // the first field, Bib
    qvtest::WaitLinesSeen lines;
    qvtest::focusForKeys(*frame_);
    wait(200);
    // Online: "Select race" (after "Sign in" when it is enabled), "Details", then
    // Download registrations > Download selected events.
    std::string path = "F10 Right Right Right Right Down";
    if (enabled(CM_QUORAVEL_RESULTS_SIGN_IN)) path += " Down";
    qvtest::pressKeys(path + " Down Down Right Down Return");
    // The total comes on the wait dialog's bottom line, which stays a moment; no box.
    ASSERT_TRUE(waitFor([&] { return lines.bottom.rfind("Done. Total downloaded", 0) == 0; }, 30000))
        << "no end of the download; dialog " << keys.choseDownload << " question " << keys.mapped;
    EXPECT_EQ(lines.bottom, "Done. Total downloaded: 3");
    EXPECT_EQ(lines.top, "Lake Run");
    EXPECT_EQ(lines.middle, "5K");
    ASSERT_TRUE(waitFor([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (dynamic_cast<PleaseWaitDialog*>(w)) return false;
        return true;
    }));
    for (const auto& box : headless().boxes()) EXPECT_EQ(box.text.find("Total downloaded"), std::string::npos);
    EXPECT_EQ(chooser.asked, std::vector<std::string>{"bib_num"});

    const auto stored = qvtest::readDownloadedRecords((raceDir() / "sample.DTA").string());
    ASSERT_EQ(stored.size(), 5u);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const auto& e = stored[static_cast<size_t>(i + 1)];
        EXPECT_EQ(e.registrationId, std::to_string(500 + i));
        EXPECT_EQ(e.bib, std::to_string(i));
        EXPECT_EQ(e.lastName, "Last" + std::to_string(i));
        EXPECT_EQ(e.eventName, "5K");
    }
    EXPECT_NE(qvtest::readFile(raceDir() / "RunSignUp_fields_mapping.ini").find("bib_num=Bib"), std::string::npos);

    command(CM_BROWSE_DATABASE);
    pump();
    Child* child = frame_->activeChild();
    ASSERT_NE(child, nullptr);
    auto* browser = dynamic_cast<BrowseWindow*>(child->workWindow());
    ASSERT_NE(browser, nullptr);
    std::vector<int> shown = browser->model().records();
    for (int r : {2, 3, 4}) EXPECT_NE(std::find(shown.begin(), shown.end(), r), shown.end()) << r;
}

// The mapping question answered Ignore all, as a person may.
class IgnoreAllChooser : public RaceWindows {
public:
    ImportFieldChoice chooseImportField(const std::string&, FieldDef*) override {
        return {ImportFieldChoice::Kind::IgnoreAll, nullptr};
    }
};

class RegistrationDownloadTest : public RegistrationDownloadWithRealKeysTest {};

// "Download all events" downloads every event of the race, the unselected ones too, each in a
// run of its own that keeps its own stamp; the incremental download then asks each from its own.
TEST_F(RegistrationDownloadTest, DownloadAllEventsDownloadsEachEventFromItsOwnStamp) {
    IgnoreAllChooser chooser;
    qvtest::ScopedInstall<RaceWindows> installed(raceWindowsSlot(), chooser);
    qvtest::writeFile(raceDir() / "RunSignUpRace.txt", qvtest::chosenRunSignUpRace());
    qvtest::writeFile(raceDir() / "RunSignUp.ini",
                      R"({"reg_start":0,"reg_unix_time":0,"events":[{"event_name":"5K","reg_start":0,)"
                      R"("reg_unix_time":0,"selected":true},{"event_name":"10K","reg_start":0,"reg_unix_time":0,)"
                      R"("selected":false}]})");
    Json::Value user;
    user["tmp_key"] = "all-key";
    user["tmp_secret"] = "all-sec";
    user["user"]["user"]["first_name"] = "Ann";
    Json::Value pages = qvtest::standInAnswer("GET", "/rest/race/7/participants/", Json::Value());
    pages["participant_pages"]["count"] = 3;
    pages["participant_pages"]["first_id"] = 500;
    pages["participant_pages"]["event_id"] = 11;
    pages["participant_pages"]["events"]["12"]["count"] = 4;
    pages["participant_pages"]["events"]["12"]["first_id"] = 2000;
    pages["participant_pages"]["events"]["12"]["event_id"] = 12;
    pages["participant_pages"]["events"]["12"]["modified_base"] = 1700000100;
    Json::Value none;
    none["event"]["event_id"] = 11;
    none["event"]["participants"] = Json::arrayValue;
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers(
        {qvtest::standInAnswer("POST", "/rest/login/", user), pages,
         qvtest::standInAnswer("GET", "/rest/race/7/removed-participants/", none)}));
    ASSERT_TRUE(standIn.started());
    keepSetting("RunSignUp base URL", standIn.baseUrl("/rest/"));
    keepSetting("Online CA file", standIn.caFile());
    keepSetting("RunSignUp login", "timer@example.org");
    keepSetting("RunSignUp password", "gui-p4ss");
    const std::chrono::milliseconds pause = downloadPagePause();
    setDownloadPagePause(std::chrono::milliseconds(0));
    struct RestorePause {
        std::chrono::milliseconds pause;
        ~RestorePause() { setDownloadPagePause(pause); }
    } restorePause{pause};
    auto pageQueries = [&] {
        std::vector<std::pair<std::string, std::string>> out;  // event id, modified after
        for (const Json::Value& r : standIn.requests())
            if (r["path"].asString() == "/rest/race/7/participants/")
                out.emplace_back(r["query"]["event_id"][0].asString(),
                                 r["query"]["modified_after_timestamp"][0].asString());
        return out;
    };

    const qvtest::NextDownloadDialog fullDownload([](DownloadDialog& d) { d.EndModal(wxID_OK); });
    command(CM_RUN_SIGN_UP_DOWNLOAD_ALL);
    ASSERT_TRUE(waitFor([&] { return pageQueries().size() >= 2; }, 30000)) << "the 10K was never asked for";
    ASSERT_TRUE(waitFor([&] {
        const Json::Value init = readJson((raceDir() / "RunSignUp.ini").string());
        return init["events"][1]["reg_unix_time"].asInt() != 0;
    }, 10000)) << "the stamps were not kept";
    EXPECT_EQ(pageQueries(), (std::vector<std::pair<std::string, std::string>>{{"11", "1"}, {"12", "1"}}));
    std::vector<std::string> ids;
    for (const auto& e : qvtest::readDownloadedRecords((raceDir() / "sample.DTA").string()))
        if (e.live && !e.registrationId.empty()) ids.push_back(e.registrationId + " " + e.eventName);
    EXPECT_EQ(ids, (std::vector<std::string>{"123 ", "501 5K", "502 5K", "503 5K", "2001 10K", "2002 10K", "2003 10K",
                                             "2004 10K"}));
    const Json::Value init = readJson((raceDir() / "RunSignUp.ini").string());
    EXPECT_EQ(init["events"][0]["reg_unix_time"].asInt(), 1700000003);
    EXPECT_EQ(init["events"][1]["reg_unix_time"].asInt(), 1700000104);

    // Incremental: each event from its own stamp, each after its own removed registrations.
    const qvtest::NextDownloadDialog incrementalDownload([](DownloadDialog& d) {
        wxCommandEvent incremental(wxEVT_BUTTON, DownloadDialog::ID_INCREMENTAL);
        d.GetEventHandler()->ProcessEvent(incremental);
    });
    command(CM_RUN_SIGN_UP_DOWNLOAD_ALL);
    ASSERT_TRUE(waitFor([&] { return pageQueries().size() >= 4; }, 30000));
    const auto queries = pageQueries();
    EXPECT_EQ(queries[2], (std::pair<std::string, std::string>{"11", "1700000004"}));
    EXPECT_EQ(queries[3], (std::pair<std::string, std::string>{"12", "1700000105"}));
    std::vector<std::string> removedFor;
    for (const Json::Value& r : standIn.requests())
        if (r["path"].asString() == "/rest/race/7/removed-participants/")
            removedFor.push_back(r["query"]["event_id"][0].asString() + "@" +
                                 r["query"]["modified_after_timestamp"][0].asString());
    EXPECT_EQ(removedFor, (std::vector<std::string>{"11@1700000004", "12@1700000105"}));
}

}  // namespace
