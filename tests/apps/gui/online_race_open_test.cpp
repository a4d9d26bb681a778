// What the wired program does with a race's online link when the race opens: the fields the
// online system's mapping names are marked, so data entry stamps an entrant whose mapped
// field changes and "Upload Registrations > New and Modified" sends it; a profile without
// registration ids takes them from the mapped registration_id field; "Auto login" runs the
// race system's sign-in command; a sync switch kept on signs in once for all the race's work.

#include "apps/qvserver/server_wiring.h"
#include "core/json_files.h"
#include "core/main_loop.h"
#include "core/program_parts.h"
#include "core/race_state.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/sync_switches.h"
#include "core/message_boxes.h"
#include "online/sync_status.h"
#include "online/download_race_helpers.h"
#include "online/online_profile.h"
#include "online/race_online_clients.h"
#include "support/stand_in_helpers.h"
#include "racedb/database_state.h"
#include "racedb/field_def.h"
#include "racedb/record_engine.h"
#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "ui/base/command_ids.h"
#include "ui/online/active_dialog.h"
#include "ui/racedb/enter_window.h"
#include "ui/workspace.h"
#include "ui/base/wx_ui_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <wx/timer.h>

namespace {

Json::Value raceOpenLogin() {
    Json::Value login;
    login["tmp_key"] = "open-key";
    login["tmp_secret"] = "open-sec";
    login["user"]["user"]["first_name"] = "Ann";
    login["user"]["user"]["last_name"] = "Lee";
    return login;
}

// Ends each credential dialog with OK as it shows, and counts them.
class CredentialDialogsAnswered : public wxTimer {
public:
    CredentialDialogsAnswered() { Start(50); }
    ~CredentialDialogsAnswered() override { Stop(); }
    int shown = 0;

private:
    void Notify() override {
        ActiveDialog* modal = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<ActiveDialog*>(w); d && d->IsModal()) modal = d;
        // A dialog ended here may stay listed a moment: the next one counts once it has gone.
        if (!modal) ending_ = false;
        if (!modal || ending_) return;
        ending_ = true;
        ++shown;
        modal->EndModal(wxID_OK);
    }
    bool ending_ = false;
};

// The headless boxes, but the sign-in's success box stays up until released (as a box the
// director walked away from), at most 20 s.
class SuccessBoxHeldUp : public ui::HeadlessUi {
public:
    ui::BoxAnswer showMessageBox(ui::BoxKind kind, const std::string& caption, const std::string& text) override {
        if (text.rfind("You are logged into", 0) != 0)
            return ui::HeadlessUi::instance().showMessageBox(kind, caption, text);
        std::unique_lock lock(mutex_);
        up_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return released_; });
        up_ = false;
        return ui::BoxAnswer::Ok;
    }
    bool waitUntilUp() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return up_; });
    }
    bool up() {
        std::lock_guard lock(mutex_);
        return up_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool up_ = false;
    bool released_ = false;
};

class OnlineRaceOpen : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        wireServerProgram();
        MainWindowTest::SetUp();
        saved_ = Settings;
        // The download race's layout, its event field a search field (the upload groups by it).
        qvtest::writeFile(raceDir() / "sample.frm", qvtest::FormText()
                                                        .labelled(1, "Bib", "39", 5, 20)
                                                        .labelled(2, "registration_id", "15", 8, 20)
                                                        .labelled(3, "first_name", "5", 12, 20)
                                                        .labelled(4, "last_name", "5", 14, 20)
                                                        .labelled(5, "event_name", "15", 10, 20)
                                                        .text());
        qvtest::writeFile(raceDir() / "sample.DTA",
                          qvtest::downloadRecord("", "", "", "") + qvtest::downloadRecord("1", "501", "Ann", "Lee", "5K") +
                              qvtest::downloadRecord("2", "502", "Bob", "Ray", "5K") +
                              qvtest::downloadRecord("3", "503", "Cy", "Fox", "5K"));
        qvtest::writeFile(raceDir() / "RunSignUpRace.txt",
                          R"({"race":{"race_id":7,"name":"Lake Run","events":[{"event_id":11,"name":"5K"}]}})");
        qvtest::writeFile(raceDir() / "RunSignUp.ini",
                          R"({"reg_start":0,"reg_unix_time":0,"events":[{"event_name":"5K","reg_start":0,)"
                          R"("reg_unix_time":0,"selected":true}]})");
        // The race's online system is RunSignUp; the profile keeps no registration ids yet.
        qvtest::writeFile(raceDir() / "race.ini", R"({"which_online_system_name":"RunSignUp"})");
        qvtest::writeFile(raceDir() / "RunSignUp_fields_mapping.ini",
                          "registration_id=registration_id\r\nfirst_name=first_name\r\nlast_name=last_name\r\n"
                          "event_name=event_name\r\n");
    }
    void TearDown() override {
        mainLoop().finishJobs();
        clearSyncSwitches();
        setSyncDownloadAvailable(SyncService::RunSignUp, false);
        closeRaceOnlineClients();
        MainWindowTest::TearDown();
        Settings = saved_;
        raceState().onlineSystem = 0;
        raceState().registrationPlatform = 0;
    }
    void useService(const qvtest::ServiceStandIn& standIn) {
        ASSERT_TRUE(openRegKey());
        EXPECT_TRUE(writeRegString("RunSignUp base URL", standIn.baseUrl("/rest/")));
        EXPECT_TRUE(writeRegString("Quoravel Results base URL", standIn.baseUrl("/rest/")));
        EXPECT_TRUE(writeRegString("Online CA file", standIn.caFile()));
        EXPECT_TRUE(writeRegString("RunSignUp login", "timer"));
        EXPECT_TRUE(writeRegString("RunSignUp password", "pw"));
        closeRegKey();
    }
    static std::vector<Json::Value> requestsTo(const qvtest::ServiceStandIn& standIn, const std::string& method,
                                               const std::string& path) {
        std::vector<Json::Value> out;
        for (const Json::Value& r : standIn.requests())
            if (r["method"].asString() == method && r["path"].asString() == path) out.push_back(r);
        return out;
    }
    static FieldDef* dataField(const char* label) { return dbState().mainDatabase->findField(label)->next; }

    ProgramSettings saved_;
};

class OnlineRaceOpenWithRealKeys : public OnlineRaceOpen {};

TEST_F(OnlineRaceOpenWithRealKeys, AnEntrantChangedInDataEntryGoesUpWithNewAndModified) {
    Json::Value accept = qvtest::standInAnswer("POST", "/rest/race/7/participants/", Json::Value());
    accept["accept_participants"]["first_id"] = 600;
    qvtest::ServiceStandIn standIn(
        qvtest::downloadAnswers({qvtest::standInAnswer("POST", "/rest/login/", raceOpenLogin()), accept}));
    ASSERT_TRUE(standIn.started());
    useService(standIn);
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);

    // The profile's ids came from the mapped registration_id field, and were kept.
    for (const auto& [record, id] : std::vector<std::pair<int, std::string>>{{0, ""}, {1, "501"}, {2, "502"}, {3, "503"}})
        EXPECT_EQ(registrationIds().get(record), id) << record;
    EXPECT_EQ(readJson((raceDir() / "race.ini").string())["registration_id"][2].asString(), "502");
    // The fields the mapping names are marked; the others are not.
    EXPECT_TRUE(dataField("last_name")->trackModified);
    EXPECT_FALSE(dataField("Bib")->trackModified);

    // Bob's last name changed with real keys in data entry, stored with F12.
    command(CM_ENTER_EDIT_NAMES);
    pump();
    EnterWindow* w = EnterWindow::current();
    ASSERT_NE(w, nullptr);
    w->showRecordNumber(2, false);
    qvtest::focusForKeys(*w);
    w->focus(*dataField("last_name"));
    ASSERT_TRUE(waitFor([&] {
        return wxWindow::FindFocus() == static_cast<wxWindow*>(dataField("last_name")->editControl);
    })) << "the last name never had the keyboard focus";
    qvtest::pressKeys("End s");
    ASSERT_TRUE(waitFor([&] { return w->fieldText(*dataField("last_name")).text == "Rays"; }))
        << "the key never reached the field: " << w->fieldText(*dataField("last_name")).text;
    qvtest::pressKeys("F12");
    const std::string data = (raceDir() / "sample.DTA").string();
    ASSERT_TRUE(waitFor([&] {
        const auto stored = qvtest::readDownloadedRecords(data);
        return stored.size() == 4u && stored[2].lastName == "Rays";
    })) << "F12 stored nothing";
    qvtest::pressKeys("Escape");
    waitFor([] { return EnterWindow::current() == nullptr; });

    // New and Modified sends Bob alone: the others have their ids and no stamp.
    const auto client = raceOnlineClient(OnlineService::QuoravelResults);
    ASSERT_EQ(client->signIn("timer", "pw", true), OnlineStatus::Ok);
    raceState().registrationPlatform = 10;
    command(CM_QUORAVEL_RESULTS_UPLOAD_NEW_AND_MODIFIED);
    ASSERT_TRUE(waitFor([&] { return requestsTo(standIn, "POST", "/rest/race/7/participants/").size() == 1; }, 20000))
        << "nothing was uploaded; boxes: " << ::testing::PrintToString(headless().boxes().size());
    const Json::Value upload = requestsTo(standIn, "POST", "/rest/race/7/participants/")[0];
    const Json::Value& sent = upload["request_json"]["participants"];
    ASSERT_EQ(sent.size(), 1u) << upload["body"].asString();
    EXPECT_EQ(sent[0]["user"]["last_name"].asString(), "Rays");
}

TEST_F(OnlineRaceOpen, AutoLoginRunsTheSignInOfTheRacesOnlineSystem) {
    struct Case {
        const char* system;   // race.ini's online system
        const char* caption;  // the sign-in's credential dialog ("": none)
    };
    const Case cases[] = {{"RunSignUp", "RunSignUp Registration"}, {"Xact", "Xact Login"}, {"TFRRS", "TFRRS Registration"},
                          {"Texting", ""}};
    Settings.autoLogin = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        qvtest::writeFile(raceDir() / "race.ini", std::string(R"({"which_online_system_name":")") + c.system + "\"}");
        std::string caption;
        whenModal<ActiveDialog>([&](ActiveDialog& d) {
            caption = WxUiHost::fromWx(d.GetTitle());
            d.EndModal(wxID_CANCEL);
        });
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
        pump();
        EXPECT_EQ(caption, c.caption);
        ASSERT_TRUE(workspace_->CmRaceClose(false));
    }
    // Without the setting nothing signs in.
    Settings.autoLogin = 0;
    std::string caption;
    whenModal<ActiveDialog>([&](ActiveDialog& d) {
        caption = WxUiHost::fromWx(d.GetTitle());
        d.EndModal(wxID_CANCEL);
    });
    qvtest::writeFile(raceDir() / "race.ini", R"({"which_online_system_name":"RunSignUp"})");
    workspace_->OpenRace(form());
    pump();
    EXPECT_EQ(caption, "");
}

// The RunSignUp switch kept on at race open signs in through the credential dialog; the
// minute's sync download that comes while that sign-in is under way waits for it and takes
// its session: one sign-in before the first page.
TEST_F(OnlineRaceOpen, ASyncSwitchKeptOnSignsInOnceForTheRacesWork) {
    Json::Value login = qvtest::standInAnswer("POST", "/rest/login/", raceOpenLogin());
    login["delay_ms"] = 1500;
    Json::Value pages = qvtest::standInAnswer("GET", "/rest/race/7/participants/", Json::Value());
    pages["participant_pages"]["count"] = 2;
    pages["participant_pages"]["first_id"] = 700;
    pages["participant_pages"]["event_id"] = 11;
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers({login, pages}));
    ASSERT_TRUE(standIn.started());
    useService(standIn);
    setSyncDownloadAvailable(SyncService::RunSignUp, true);
    qvtest::writeFile(raceDir() / "RunSignupSyncWithServer.txt", "");
    headless().scriptAnswer(ui::BoxAnswer::Yes);
    std::atomic<bool> syncStarted{false};
    std::thread sync;
    whenModal<ActiveDialog>([&](ActiveDialog& d) {
        d.EndModal(wxID_OK);
        // The minute's sync comes while the sign-in's request is at the service (it answers
        // after 1.5 s), as the loop's sync worker may at any tick.
        sync = std::thread([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (requestsTo(standIn, "POST", "/rest/login/").empty() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            programParts().syncCommand(kSyncRunSignUpDownload);
            syncStarted = true;
        });
    });
    struct JoinSync {
        std::thread& thread;
        ~JoinSync() {
            if (thread.joinable()) thread.join();
        }
    } joinSync{sync};
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    ASSERT_TRUE(syncSwitch(SyncService::RunSignUp));
    ASSERT_TRUE(waitFor([&] { return syncStarted.load(); }, 20000)) << "the sync never ran";
    ASSERT_FALSE(requestsTo(standIn, "GET", "/rest/race/7/participants/").empty()) << "the sync downloaded nothing";
    EXPECT_EQ(requestsTo(standIn, "POST", "/rest/login/").size(), 1u) << "the race's work signed in again";
    for (const Json::Value& page : requestsTo(standIn, "GET", "/rest/race/7/participants/"))
        EXPECT_EQ(page["query"]["tmp_key"][0].asString(), "open-key");
}

// With "Auto login" and the RunSignUp switch kept on, the race opens with one credential
// dialog and one sign-in.
TEST_F(OnlineRaceOpen, AutoLoginWithASyncSwitchKeptOnAsksAndSignsInOnce) {
    qvtest::ServiceStandIn standIn(
        qvtest::downloadAnswers({qvtest::standInAnswer("POST", "/rest/login/", raceOpenLogin())}));
    ASSERT_TRUE(standIn.started());
    useService(standIn);
    setSyncDownloadAvailable(SyncService::RunSignUp, true);
    qvtest::writeFile(raceDir() / "RunSignupSyncWithServer.txt", "");
    headless().scriptAnswer(ui::BoxAnswer::Yes);
    Settings.autoLogin = 1;
    CredentialDialogsAnswered dialogs;
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    ASSERT_TRUE(syncSwitch(SyncService::RunSignUp));
    wait(500);
    EXPECT_EQ(dialogs.shown, 1);
    EXPECT_EQ(requestsTo(standIn, "POST", "/rest/login/").size(), 1u);
}

// The sign-in at race open tells its success in a box that nobody closes: the minute's sync
// downloads all the same, with the sign-in's session.
TEST_F(OnlineRaceOpen, ASignInBoxLeftUpHoldsNoDownload) {
    Json::Value pages = qvtest::standInAnswer("GET", "/rest/race/7/participants/", Json::Value());
    pages["participant_pages"]["count"] = 2;
    pages["participant_pages"]["first_id"] = 700;
    pages["participant_pages"]["event_id"] = 11;
    qvtest::ServiceStandIn standIn(
        qvtest::downloadAnswers({qvtest::standInAnswer("POST", "/rest/login/", raceOpenLogin()), pages}));
    ASSERT_TRUE(standIn.started());
    useService(standIn);
    setSyncDownloadAvailable(SyncService::RunSignUp, true);
    qvtest::writeFile(raceDir() / "RunSignupSyncWithServer.txt", "");
    SuccessBoxHeldUp boxes;
    ui::installUiHost(&boxes);
    struct Restore {
        SuccessBoxHeldUp& boxes;
        ~Restore() {
            boxes.release();
            ui::installUiHost(&ui::HeadlessUi::instance());
        }
    } restore{boxes};
    headless().scriptAnswer(ui::BoxAnswer::Yes);
    std::atomic<bool> downloadedWhileUp{false};
    std::thread director;
    whenModal<ActiveDialog>([&](ActiveDialog& d) {
        d.EndModal(wxID_OK);
        director = std::thread([&] {
            if (!boxes.waitUntilUp()) return;
            // The minute's sync, on a worker of its own; the box goes once it ended (or after
            // 10 s, when the sync waits for the box).
            std::atomic<bool> ended{false};
            std::thread sync([&] {
                programParts().syncCommand(kSyncRunSignUpDownload);
                ended = true;
            });
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!ended && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            downloadedWhileUp = ended && boxes.up() && !requestsTo(standIn, "GET", "/rest/race/7/participants/").empty();
            boxes.release();
            sync.join();
        });
    });
    struct JoinDirector {
        std::thread& thread;
        ~JoinDirector() {
            if (thread.joinable()) thread.join();
        }
    } joinDirector{director};
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    if (director.joinable()) director.join();
    EXPECT_TRUE(downloadedWhileUp) << "the download waited for the sign-in's box";
    EXPECT_EQ(requestsTo(standIn, "POST", "/rest/login/").size(), 1u);
}

// Each sync round's state is where the timer looks: the status screen's online pane and the
// status bar tell the last good download and the last failure with its reason (what the service
// answered a refused sign-in); the third failure running brings one notice, which waits for
// nobody.
TEST_F(OnlineRaceOpen, ASyncThatFailsSaysSoWhereTheTimerLooks) {
    Json::Value refused;
    refused["error"]["error_code"] = 1;
    refused["error"]["error_msg"] = "Invalid email or password";
    Json::Value pages = qvtest::standInAnswer("GET", "/rest/race/7/participants/", Json::Value());
    pages["participant_pages"]["count"] = 2;
    pages["participant_pages"]["first_id"] = 700;
    pages["participant_pages"]["event_id"] = 11;
    const Json::Value refusal = qvtest::standInAnswer("POST", "/rest/login/", refused);
    qvtest::ServiceStandIn standIn(qvtest::downloadAnswers(
        {refusal, refusal, refusal, refusal, qvtest::standInAnswer("POST", "/rest/login/", raceOpenLogin()), pages}));
    ASSERT_TRUE(standIn.started());
    useService(standIn);
    setSyncDownloadAvailable(SyncService::RunSignUp, true);
    qvtest::writeFile(raceDir() / "RunSignUp_fields_mapping.ini",
                      "registration_id=registration_id\r\nfirst_name=first_name\r\nlast_name=last_name\r\n"
                      "event_name=event_name\r\nbib_num=\r\nlast_modified=\r\ngender=\r\nevent_id=\r\n");
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    raceState().sync.runSignUp = true;
    auto onlineLines = [&] {
        workspace_->showRaceFigures();
        return workspace_->raceFigures().online;
    };
    auto noticesOfTheSync = [&] {
        int n = 0;
        for (const auto& notice : headless().notices()) n += notice.text.find("RunSignUp sync") != std::string::npos;
        return n;
    };
    for (int round = 1; round <= 4; ++round) {
        SCOPED_TRACE(round);
        {
            // As the main loop runs it: no box.
            const LoggedBoxesScope logged;
            programParts().syncCommand(kSyncRunSignUpDownload);
        }
        const std::vector<std::string> lines = onlineLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("RunSignUp: no download yet; failed "), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("RunSignUp refused the sign-in: it answered \"Invalid email or password\""),
                  std::string::npos)
            << lines[0];
        if (round > 1) {
            EXPECT_NE(lines[0].find(std::to_string(round) + " rounds running"), std::string::npos) << lines[0];
        }
        const std::string bar = headless().paneText(ui::StatusPane::Status);
        EXPECT_EQ(bar.rfind("RunSignUp sync failed ", 0), 0u) << bar;
        EXPECT_NE(bar.find("RunSignUp refused the sign-in: it answered \"Invalid email or password\""),
                  std::string::npos)
            << bar;
        EXPECT_EQ(noticesOfTheSync(), round >= kSyncFailuresNoticed ? 1 : 0);
    }
    EXPECT_TRUE(headless().boxes().empty());

    // The login works again: the next round downloads, and the failure stays as the last one.
    {
        const LoggedBoxesScope logged;
        programParts().syncCommand(kSyncRunSignUpDownload);
    }
    const std::vector<std::string> lines = onlineLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("RunSignUp: last download "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("(2 stored); last failure "), std::string::npos) << lines[0];
    EXPECT_NE(headless().paneText(ui::StatusPane::Status).find("RunSignUp sync "), std::string::npos);
    EXPECT_NE(headless().paneText(ui::StatusPane::Status).find(": 2 stored"), std::string::npos);
    EXPECT_EQ(noticesOfTheSync(), 1);

    // Closing the race forgets the state.
    ASSERT_TRUE(workspace_->CmRaceClose(false));
    EXPECT_TRUE(syncStatusLines().empty());
}

}  // namespace
