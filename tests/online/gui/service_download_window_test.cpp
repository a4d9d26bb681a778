// Online > <service> > Download from the main window: the download dialog answered with a
// real key, the pages from the stand-in HTTPS service on the worker, the entrants read back
// from the data file and the stamp kept only after a complete run. RaceEntry, RTRT, SignMeUp,
// TheDriven and imATHLETE from a kept mapping; GetMeRegistered with one mapping question
// answered by keys.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "../download_race_helpers.h"
#include "support/stand_in_helpers.h"
#include "core/race_state.h"
#include "core/instants.h"
#include "core/online_session.h"
#include "online/race_online_clients.h"
#include "online/clients/service_keys.h"
#include "online_window_helpers.h"
#include "racedb/race_windows.h"
#include "support/scoped_install.h"
#include "ui/base/command_ids.h"
#include "ui/online/download_dialog.h"
#include "ui/racedb/selection_windows.h"
#include "ui/workspace.h"
#include "download_window_helpers.h"
#include "support/gui/window_turns.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <wx/listbox.h>

#include <algorithm>
#include <fstream>

namespace service_download_window {

// Presses Return (Full download) in each download dialog once it holds the keyboard.
class FullDownloadKey : public wxTimer {
public:
    FullDownloadKey() { Start(100); }
    ~FullDownloadKey() override { Stop(); }
    int pressed = 0;

private:
    void Notify() override {
        bool shown = false;
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<DownloadDialog*>(w);
            if (!dialog || !dialog->IsModal() || !dialog->IsShownOnScreen()) continue;
            shown = true;
            // The next dialog may come at the same address: one press per showing.
            if (answered_) return;
            if (++seen_ % 10 == 1) qvtest::focusForKeys(*dialog);
            if (!qvtest::holdsKeys(*dialog)) return;
            seen_ = 0;
            answered_ = true;
            ++pressed;
            qvtest::pressKeys("Return");
            return;
        }
        if (!shown) answered_ = false;
    }
    int seen_ = 0;
    bool answered_ = false;
};

struct WindowCase {
    const char* name;
    int system;    // the Online > system command that shows the service's items
    int download;  // its Download command
    const char* baseUrlSetting;
    const char* prefix;
    const char* raceFile;
    const char* race;
    const char* mappingFile;
    const char* mapping;
    const char* loginMethod;
    const char* loginPath;
    const char* loginReply;
    const char* shape;
    const char* pagePath;
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

const char* kSession = R"({"tmp_key":"k1","tmp_secret":"s1","user":{"user":{"first_name":"T","last_name":"R"}}})";

std::vector<WindowCase> windowCases() {
    return {
        {"RaceEntry", CM_ONLINE_SYSTEM_RACE_ENTRY, CM_RACE_ENTRY_DOWNLOAD, "RaceEntry base URL", "/softwareapi/",
         "RaceEntryRace.txt", R"({"race_id":7,"name":"Lake Run","start_date":"2026-10-31"})",
         "RaceEntry_fields_mapping.ini",
         "participant_id=registration_id\r\nfirst_name=first_name\r\nlast_name=last_name\r\nlast_modified=\r\n", "POST",
         "/softwareapi/login", kSession, "raceentry", "/softwareapi/get_event_participants"},
        {"TheDriven", CM_ONLINE_SYSTEM_THE_DRIVEN, CM_THE_DRIVEN_DOWNLOAD_ALL, "TheDriven base URL", "/Rest/",
         "TheDrivenRace.txt",
         R"({"race":{"race_id":7,"name":"Lake Run","next_date":"10/31/2026","events":[{"event_id":11,"name":"5K"}]}})",
         "TheDriven_fields_mapping.ini",
         "registration_id=registration_id\r\nfirst_name=first_name\r\nlast_name=last_name\r\nevent_id=\r\n"
         "event_name=event_name\r\nlast_modified=\r\n",
         "POST", "/Rest/login/", kSession, "thedriven", "/Rest/race/7/participants/"},
        {"SignMeUp", CM_ONLINE_SYSTEM_SIGN_ME_UP, CM_SIGN_ME_UP_DOWNLOAD, "SignMeUp base URL", "/rest/",
         "SignMeUpRace.txt", R"({"race_id":7,"name":"Lake Run"})", "SignMeUp_fields_mappping.ini",
         "confirmation_code=registration_id\r\nfirst_name=first_name\r\nlast_name=last_name\r\nlast_modified=\r\n", "GET",
         "/rest/login/", R"({"credential":{"apikey":"k1","secret":"s1","customerid":"9"}})", "signmeup",
         "/rest/race/7/participants/full"},
        {"imATHLETE", CM_ONLINE_SYSTEM_IMATHLETE, CM_IMATHLETE_DOWNLOAD, "imATHLETE base URL", "/",
         "imATHLETERace.txt", R"({"event_id":7,"event_name":"Lake Run","name":"Lake Run"})",
         "imATHLETE_fields_mapping.ini", "Reg_ID=registration_id\r\nfirst_name=first_name\r\nlast_name=last_name\r\n",
         "GET", "/Authenticate/V2/JSON", R"({"tmp_key":"k1","tmp_secret":"s1"})", "imathlete",
         "/GetParticipants/v2/JSON"},
        {"RTRT", CM_ONLINE_SYSTEM_RTRT, CM_RTRT_DOWNLOAD, "RTRT base URL", "/", "RTRTEvent.txt",
         R"({"name":"Lake Run","desc":"","date":"2026-10-31"})", "RTRT_fields_mapping.ini",
         "pid=registration_id\r\nfname=first_name\r\nlname=last_name\r\nlast_modified=\r\n", "POST", "/login",
         R"({"success":{"type":"ok"},"info":{"user":{"fname":"A","lname":"B"}},"appid":"ua","token":"t1"})", "rtrt",
         "/events/Lake%20Run/profiles"},
    };
}

class ServiceDownloadWithRealKeys : public qvtest::MainWindowTest, public ::testing::WithParamInterface<WindowCase> {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        closeRaceOnlineClients();
        const WindowCase& c = GetParam();
        const auto options = qvtest::downloadRaceOptions();
        qvtest::writeFile(raceDir() / "sample.frm", options.form);
        qvtest::writeFile(raceDir() / "sample.DTA", options.data);
        qvtest::writeFile(raceDir() / c.raceFile, c.race);
        qvtest::writeFile(raceDir() / c.mappingFile, c.mapping);
        qvtest::ServiceKeyLines() << "RTRT application id=app1\nRTRT application token=pk-secret\n";
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
        workspace_->SetupWindow();
        pump();
    }
    void TearDown() override {
        closeRaceOnlineClients();
        const WindowCase& c = GetParam();
        const std::string login = std::string(c.name) + " login", password = std::string(c.name) + " password";
        if (openRegKey()) {
            for (const std::string& name : {std::string(c.baseUrlSetting), std::string("Online CA file"), login, password})
                deleteRegValue(name.c_str());
            closeRegKey();
        }
        MainWindowTest::TearDown();
    }

    Json::Value pages(Json::Value spec = Json::Value(Json::objectValue)) {
        Json::Value answer = qvtest::standInAnswer("GET", GetParam().pagePath, Json::Value());
        spec["shape"] = GetParam().shape;
        spec["count"] = 3;
        spec["first_id"] = 500;
        answer["service_pages"] = spec;
        return answer;
    }

    // Runs the menu command and waits for its last box, else the total or RTRT's refusal on
    // the wait dialog; the bottom lines seen go to `bottoms`.
    std::string runDownload(FullDownloadKey& key, int presses, std::vector<std::string>* bottoms = nullptr) {
        qvtest::WaitLinesSeen lines;
        command(GetParam().download);
        const auto refusedOnTheLine = [&] {
            return std::find(lines.bottoms.begin(), lines.bottoms.end(), "Event not found") != lines.bottoms.end();
        };
        waitFor(
            [&] {
                return key.pressed >= presses &&
                       (lines.bottom.rfind("Done. Total downloaded", 0) == 0 || refusedOnTheLine() || refusalBoxes() > 0);
            },
            30000);
        waitFor([] { return false; }, 300);
        if (bottoms) *bottoms = lines.bottoms;
        return headless().boxes().empty() || lines.bottom.rfind("Done.", 0) == 0 ? lines.bottom
                                                                                : headless().boxes().back().text;
    }
    // Boxes other than a sign-in's greeting.
    static int refusalBoxes() {
        int n = 0;
        for (const auto& box : headless().boxes()) n += box.text.rfind("You are logged", 0) != 0;
        return n;
    }
};

TEST_P(ServiceDownloadWithRealKeys, DownloadCommandWritesTheEntrants) {
    const WindowCase& c = GetParam();
    Json::Value login;
    ASSERT_TRUE(Json::Reader().parse(c.loginReply, login));
    Json::Value refused;
    refused["refuse"] = "Event not found";
    qvtest::ServiceStandIn standIn(
        qvtest::answerList({qvtest::standInAnswer(c.loginMethod, c.loginPath, login), pages(refused), pages()}));
    ASSERT_TRUE(standIn.started());
    qvtest::writeSetting(c.baseUrlSetting, standIn.baseUrl(c.prefix));
    qvtest::writeSetting("Online CA file", standIn.caFile());
    qvtest::writeSetting((std::string(c.name) + " login").c_str(), "timer@example.org");
    qvtest::writeSetting((std::string(c.name) + " password").c_str(), "gui-p4ss");
    command(c.system);
    pump();
    ASSERT_TRUE(enabled(c.download));

    FullDownloadKey key;
    // A refused run writes nothing and keeps no stamp. RTRT's refusal is told on the wait
    // dialog's bottom line, never in a box; the others tell it in a box.
    std::vector<std::string> bottoms;
    const std::string refusedBox = runDownload(key, 1, &bottoms);
    EXPECT_NE(refusedBox.rfind("Done.", 0), 0u) << refusedBox;
    const bool rtrt = std::string(c.name) == "RTRT";
    EXPECT_EQ(refusalBoxes() > 0, !rtrt);
    if (rtrt) {
        EXPECT_NE(std::find(bottoms.begin(), bottoms.end(), "Event not found"), bottoms.end());
    }
    EXPECT_EQ(qvtest::readDownloadedRecords((raceDir() / "sample.DTA").string()).size(), 2u);
    if (std::string(c.name) == "RaceEntry") {
        EXPECT_FALSE(std::filesystem::exists(raceDir() / "RaceEntry.ini"));
    }

    headless().reset();
    EXPECT_EQ(runDownload(key, 2), "Done. Total downloaded: 3");
    const auto stored = qvtest::readDownloadedRecords((raceDir() / "sample.DTA").string());
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored[1].registrationId, "123");
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const auto& e = stored[static_cast<size_t>(i + 1)];
        EXPECT_EQ(e.registrationId, std::to_string(500 + i));
        EXPECT_EQ(e.firstName, "First" + std::to_string(i));
        EXPECT_EQ(e.lastName, "Last" + std::to_string(i));
    }
    // RaceEntry keeps the newest last_modified as its stamp after the complete run.
    if (std::string(c.name) == "RaceEntry") {
        EXPECT_NE(qvtest::readFile(raceDir() / "RaceEntry.ini").find("2026-10-01 08:03:00"), std::string::npos);
    }
}

// The stored login refused in a reply of 200 that echoes the password (shorter than any value
// remembered as a secret): Download says in a box what the service answered, the password kept
// out, and asks the service nothing more.
TEST_P(ServiceDownloadWithRealKeys, ASignInRefusedInAReplyOf200SaysWhatTheServiceAnswered) {
    const WindowCase& c = GetParam();
    const std::string name = c.name;
    Json::Value refusal;
    const char* words = "No login timer@example.org with password p4s";
    if (name == "SignMeUp") {
        refusal["error"] = words;
    } else if (name == "RaceEntry") {
        refusal["message"] = words;  // the error object of its documentation
    } else if (name == "RTRT") {
        refusal["success"]["type"] = "error";
        refusal["error"]["msg"] = words;
    } else {
        refusal["error"]["error_msg"] = words;
    }
    qvtest::ServiceStandIn standIn(qvtest::answerList({qvtest::standInAnswer(c.loginMethod, c.loginPath, refusal)}));
    ASSERT_TRUE(standIn.started());
    qvtest::writeSetting(c.baseUrlSetting, standIn.baseUrl(c.prefix));
    qvtest::writeSetting("Online CA file", standIn.caFile());
    qvtest::writeSetting((name + " login").c_str(), "timer@example.org");
    qvtest::writeSetting((name + " password").c_str(), "p4s");
    command(c.system);
    pump();
    command(c.download);
    ASSERT_TRUE(waitFor([] { return !headless().boxes().empty(); }, 30000)) << "no word of the refusal";
    waitFor([] { return false; }, 300);
    std::vector<std::string> boxes;
    for (const auto& box : headless().boxes()) boxes.push_back(box.text);
    EXPECT_EQ(boxes, std::vector<std::string>{name + " refused the sign-in: it answered \"No login timer@example.org "
                                                     "with password ***\".\nNothing more was asked of " + name + "."});
    EXPECT_EQ(standIn.requests().size(), 1u) << "more was asked after the refusal";
}

INSTANTIATE_TEST_SUITE_P(Services, ServiceDownloadWithRealKeys, ::testing::ValuesIn(windowCases()),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

// A sign-in the service answers only after 3 seconds: Download signs in on the online worker
// behind the wait dialog, so no turn of the window thread is held for it, and the download
// goes on once it is signed in. One service shows it (the sign-in is every service's).
class ServiceDownloadSlowSignIn : public ServiceDownloadWithRealKeys {};

TEST_P(ServiceDownloadSlowSignIn, TheWindowIsNeverHeldByTheSignIn) {
    const WindowCase& c = GetParam();
    Json::Value login;
    ASSERT_TRUE(Json::Reader().parse(c.loginReply, login));
    Json::Value slow = qvtest::standInAnswer(c.loginMethod, c.loginPath, login);
    slow["delay_ms"] = 3000;
    qvtest::ServiceStandIn standIn(qvtest::answerList({slow, pages()}));
    ASSERT_TRUE(standIn.started());
    qvtest::writeSetting(c.baseUrlSetting, standIn.baseUrl(c.prefix));
    qvtest::writeSetting("Online CA file", standIn.caFile());
    qvtest::writeSetting((std::string(c.name) + " login").c_str(), "timer@example.org");
    qvtest::writeSetting((std::string(c.name) + " password").c_str(), "gui-p4ss");
    command(c.system);
    pump();
    FullDownloadKey key;
    const qvtest::TimerTurns turns;
    EXPECT_EQ(runDownload(key, 1), "Done. Total downloaded: 3");
    EXPECT_LT(turns.longest, qvtest::kHeldWindowBound)
        << std::chrono::duration_cast<std::chrono::milliseconds>(turns.longest).count() << " ms";
    EXPECT_EQ(qvtest::readDownloadedRecords((raceDir() / "sample.DTA").string()).size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(OneService, ServiceDownloadSlowSignIn, ::testing::Values(windowCases().front()),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

class ServiceDownloadWithRealKeysTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        closeRaceOnlineClients();
        const auto options = qvtest::downloadRaceOptions();
        qvtest::writeFile(raceDir() / "sample.frm", options.form);
        qvtest::writeFile(raceDir() / "sample.DTA", options.data);
        qvtest::writeFile(raceDir() / "GetMeRegisteredEvent.txt",
                          R"({"data":{"events":[{"id":"77","name":"Gmr Run","begins":"2026-10-01"}]}})");
        // The id is asked; the names are the fields' own.
        qvtest::writeFile(raceDir() / "GetMeRegistered_fields_mapping.ini", "last_modified_date=\r\n");
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
        workspace_->SetupWindow();
        pump();
    }
    void TearDown() override {
        closeRaceOnlineClients();
        getMeRegisteredToken.clear();
        if (openRegKey()) {
            for (const char* name : {"GetMeRegistered base URL", "Online CA file"}) deleteRegValue(name);
            closeRegKey();
        }
        MainWindowTest::TearDown();
    }
};

TEST_F(ServiceDownloadWithRealKeysTest, DownloadRegistrationsWritesTheEntrantsAndKeepsTheStamp) {
    qvtest::DialogFieldChooser chooser;
    qvtest::ScopedInstall<RaceWindows> installed(raceWindowsSlot(), chooser);
    Json::Value pages = qvtest::standInAnswer("GET", "/v1.0/events/77/registrants", Json::Value());
    pages["service_pages"]["service"] = "getmeregistered";
    pages["service_pages"]["count"] = 3;
    pages["service_pages"]["first_id"] = 500;
    pages["service_pages"]["token"] = "gmr-win-tok";
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({pages}));
    ASSERT_TRUE(standIn.started());
    qvtest::writeSetting("GetMeRegistered base URL", standIn.baseUrl("/v1.0/"));
    qvtest::writeSetting("Online CA file", standIn.caFile());
    getMeRegisteredToken = "gmr-win-tok";

    command(CM_ONLINE_SYSTEM_GET_ME_REGISTERED);
    pump();
    ASSERT_TRUE(enabled(CM_GET_ME_REGISTERED_DOWNLOAD));
    qvtest::DownloadKeys keys("Home Down Return");  // the second field, registration_id
    qvtest::WaitLinesSeen lines;
    command(CM_GET_ME_REGISTERED_DOWNLOAD);
    // The total comes on the wait dialog's bottom line; no box.
    ASSERT_TRUE(waitFor([&] { return lines.bottom.rfind("Done. Total downloaded", 0) == 0; }, 30000))
        << "no end of the download; dialog " << keys.choseDownload << " question " << keys.mapped;
    EXPECT_EQ(lines.bottom, "Done. Total downloaded: 3");
    EXPECT_TRUE(headless().boxes().empty());
    EXPECT_EQ(chooser.asked, std::vector<std::string>{"id"});

    const auto stored = qvtest::readDownloadedRecords((raceDir() / "sample.DTA").string());
    ASSERT_EQ(stored.size(), 5u);
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const auto& e = stored[static_cast<size_t>(i + 1)];
        EXPECT_EQ(e.registrationId, std::to_string(500 + i));
        EXPECT_EQ(e.firstName, "First" + std::to_string(i));
        EXPECT_EQ(e.lastName, "Last" + std::to_string(i));
    }
    // The greatest last modified date is the next run's stamp.
    const std::string stamp = unixToIsoUtc(1700000003).substr(0, 19);
    EXPECT_NE(qvtest::readFile(raceDir() / "GetMeRegistered.ini").find(stamp), std::string::npos)
        << qvtest::readFile(raceDir() / "GetMeRegistered.ini");
}

}  // namespace service_download_window
