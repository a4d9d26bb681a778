// The Online menus in the running main window: a RunSignUp sign-in typed into the credential
// dialog with real keys against the stand-in service, then Change event on that sign-in's
// session; the credential dialog's caption table; and every command of the services' menus
// enabled unless its work comes with a later part of the program.

#include "support/gui/dialog_script_helpers.h"
#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "core/debug_log.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/race_state.h"
#include "online/race_online_clients.h"
#include "online/clients/runsignup_change_event.h"
#include "support/stand_in_helpers.h"
#include "racedb/database_state.h"
#include "racedb/record_engine.h"
#include "racedb/record_text_list.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/base/menus.h"
#include "ui/online/active_dialog.h"
#include "ui/online/change_event.h"
#include "ui/online/online_menus.h"
#include "ui/pending_commands.h"
#include "ui/racedb/enter_window.h"
#include "ui/workspace.h"
#include "ui/base/wx_ui_host.h"

#include <wx/choicdlg.h>

#include "online_window_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;
using qvtest::answerList;
using qvtest::readSetting;
using qvtest::writeSetting;
using qvtest::ModalAnswers;

constexpr const char* kTypedPassword = "s3cretpw";
constexpr const char* kServiceToken = "tok-runsignup-8841";
constexpr const char* kServiceSecret = "sec-runsignup-2290";

class OnlineCommandsTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        saved_ = Settings;
        Settings.debug = 1;
        fs::remove(kDebugLogFile);
    }
    void TearDown() override {
        closeRaceOnlineClients();
        raceState().registrationPlatform = 0;
        Settings = saved_;
        MainWindowTest::TearDown();
        // No password or token of the test reached the trace or the event log.
        qvtest::expectNoSecretsIn({fs::path(kDebugLogFile), dir_.path() / "race" / "EventLog.txt"},
                                  {kTypedPassword, kServiceToken, kServiceSecret});
    }
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (const auto& box : headless().boxes()) out.push_back(box.text);
        return out;
    }

    ProgramSettings saved_;
};

class OnlineCommandsWithRealKeysTest : public OnlineCommandsTest {};

Json::Value runSignUpLogin() {
    Json::Value reply;
    reply["tmp_key"] = kServiceToken;
    reply["tmp_secret"] = kServiceSecret;
    reply["user"]["user"]["first_name"] = "Ann";
    reply["user"]["user"]["last_name"] = "Lee";
    return reply;
}

TEST_F(OnlineCommandsWithRealKeysTest, SignInTypedIntoTheDialogLetsChangeEventMoveTheEntrant) {
    Json::Value moved;
    moved["participants"][0]["registration_id"] = 98765;
    qvtest::ServiceStandIn service(answerList({qvtest::standInAnswer("POST", "/rest/login/", runSignUpLogin()),
                                            qvtest::standInAnswer("POST", "/rest/race/789/switch-participant-events",
                                                                  moved)}));
    ASSERT_TRUE(service.started());
    writeSetting("Quoravel Results base URL", service.baseUrl("/rest/"));
    writeSetting("Online CA file", service.caFile());

    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    command(CM_ONLINE_SYSTEM_RUN_SIGN_UP);
    ASSERT_TRUE(enabled(CM_QUORAVEL_RESULTS_SIGN_IN));
    // Online, then "Sign in", the first item of the pop-up that is not grey, with the keys.
    qvtest::focusForKeys(*workspace_);
    ASSERT_TRUE(waitFor([&] { return qvtest::holdsKeys(*frame_); })) << "the main window has no key focus";
    bool opened = false;
    frame_->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& e) {
        e.Skip();
        if (opened) return;
        opened = true;
        wxTheApp->CallAfter([] { qvtest::pressKeys("Down Return"); });
    });
    wxTimer rescue;
    rescue.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        ADD_FAILURE() << "the keys did not choose from the pop-up";
        qvtest::pressKeys("Escape");
    });
    rescue.StartOnce(8000);
    {
        ModalAnswers typing({[](wxDialog& d) {
            EXPECT_EQ(d.GetTitle(), "RunSignUp Registration");
            ModalAnswers::keys("a n n Tab s 3 c r e t p w Return")(d);
        }});
        command(CM_ONLINE_MENU);
        rescue.Stop();
        EXPECT_TRUE(opened) << "the RunSignUp pop-up did not open";
        EXPECT_EQ(typing.answered(), 1);
        EXPECT_FALSE(typing.timedOut()) << "the credential dialog stayed open";
    }
    ASSERT_TRUE(waitFor([] { return sharedRunSignUpSession().has_value(); })) << "no session after the sign-in";
    EXPECT_EQ(readSetting("RunSignUp login"), "ann");
    EXPECT_EQ(readSetting("RunSignUp password"), kTypedPassword);
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0]["form"]["email"][0].asString(), "ann");
    EXPECT_EQ(service.requests()[0]["form"]["password"][0].asString(), kTypedPassword);
    EXPECT_EQ(raceState().registrationPlatform, 10);

    // The race from RunSignUp: City carries the event, Name the registration id.
    std::ofstream(raceDir() / "RunSignUp_fields_mapping.ini", std::ios::binary)
        << "event_name=City\r\nregistration_id=Name\r\n";
    std::ofstream(raceDir() / "RunSignUpRace.txt", std::ios::binary)
        << R"({"race": {"race_id": 789, "next_date": "", "events": [)"
        << R"({"name": "5K", "start_time": "6/1/2025 8:00", "event_id": 11},)"
        << R"({"name": "10K", "start_time": "6/1/2025 9:00", "event_id": 456}]}})";
    RecordTextList ids;
    for (int r = 0; r < dbState().n_records; ++r) ids.put(r, "123");
    dbState().registrationIdHolder = &ids;
    command(CM_ENTER_EDIT_NAMES);
    ASSERT_TRUE(waitFor([] { return EnterWindow::current() != nullptr; }));
    EnterWindow* w = EnterWindow::current();
    w->showRecordNumber(5, false);
    qvtest::DialogScript pick({{kSelectEventCaption, [](wxDialog& d) {
                                    static_cast<wxSingleChoiceDialog&>(d).SetSelection(1);
                                    d.EndModal(wxID_OK);
                                }}},
                              std::chrono::seconds(15));
    w->fieldCommand(*dbState().mainDatabase->findField("City")->next, CM_CHANGE_EVENT);
    EXPECT_TRUE(waitFor([&] { return ids.get(5) == "98765"; })) << ::testing::PrintToString(boxTexts());
    ASSERT_EQ(service.requests().size(), 2u);
    EXPECT_EQ(service.requests()[1]["query"]["tmp_key"][0].asString(), kServiceToken);
    w->command(DataEntry::CM_ESCAPE);
    EXPECT_TRUE(waitFor([] { return EnterWindow::current() == nullptr; }));
    dbState().registrationIdHolder = nullptr;
}

TEST_F(OnlineCommandsWithRealKeysTest, CancelInTheCredentialDialogSendsNothing) {
    qvtest::ServiceStandIn service(answerList({qvtest::standInAnswer("POST", "/rest/login/", runSignUpLogin())}));
    ASSERT_TRUE(service.started());
    writeSetting("RunSignUp base URL", service.baseUrl("/rest/"));
    writeSetting("Online CA file", service.caFile());
    workspace_->OpenRace(form());
    {
        ModalAnswers typing({ModalAnswers::keys("x Tab y Escape")});
        command(CM_RUN_SIGN_UP_LOGIN);
        EXPECT_EQ(typing.answered(), 1);
    }
    wait(300);
    EXPECT_TRUE(service.requests().empty());
    EXPECT_FALSE(sharedRunSignUpSession().has_value());
}

// A slow sign-in: the wait dialog comes up, the window loop keeps running under it, and Cancel
// ends the wait at once.
TEST_F(OnlineCommandsWithRealKeysTest, CancelOnTheWaitDialogEndsASlowSignIn) {
    Json::Value slow = qvtest::standInAnswer("POST", "/rest/login/", runSignUpLogin());
    // Far longer than typing the sign-in takes on a busy machine, so a Cancel that waited for
    // the reply shows.
    slow["delay_ms"] = 6000;
    qvtest::ServiceStandIn service(answerList({slow}));
    ASSERT_TRUE(service.started());
    writeSetting("RunSignUp base URL", service.baseUrl("/rest/"));
    writeSetting("Online CA file", service.caFile());
    workspace_->OpenRace(form());

    int ticks = 0;
    wxTimer ticker;
    ticker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
    ticker.Start(50);
    std::string waitTitle;
    int ticksAtCancel = 0;
    const auto started = std::chrono::steady_clock::now();
    {
        ModalAnswers typing({ModalAnswers::keys("a n n Tab s 3 c r e t p w Return"), [&](wxDialog& d) {
                                 waitTitle = WxUiHost::fromWx(d.GetTitle());
                                 ticksAtCancel = ticks;
                                 ModalAnswers::keys("Escape")(d);
                             }});
        command(CM_RUN_SIGN_UP_LOGIN);
        EXPECT_EQ(typing.answered(), 2);
        EXPECT_FALSE(typing.timedOut());
    }
    const auto waited = std::chrono::steady_clock::now() - started;
    ticker.Stop();
    EXPECT_EQ(waitTitle, "Online");
    EXPECT_GT(ticksAtCancel, 3) << "the window loop stood still during the sign-in";
    EXPECT_LT(waited, std::chrono::milliseconds(4500)) << "Cancel waited for the reply";
    // The reply that comes after Cancel is dropped: no box, no session, no signed-in client.
    auto debugText = [] {
        std::ifstream in(kDebugLogFile);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    EXPECT_TRUE(waitFor([&] { return debugText().find("sign-in to RunSignUp was cancelled") != std::string::npos; },
                        8000))
        << "the sign-in did not end";
    wait(200);
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
    EXPECT_FALSE(sharedRunSignUpSession().has_value());
    EXPECT_FALSE(raceOnlineClient(OnlineService::RunSignUp)->signedIn());
}

// Each caption shows exactly its own service's stored pair, and nothing where that service
// has nothing stored, whatever the dialog before it showed.
TEST_F(OnlineCommandsTest, TheCredentialDialogShowsOnlyItsOwnServicesPair) {
    struct Case {
        const char* caption;
        const char* login;     // the stored value it shows, "" for none
        const char* password;
    };
    const Case cases[] = {
        {"RunSignUp Registration", "RunSignUp login", "RunSignUp password"},
        {"MyLaps Registration", "MyLaps login", "MyLaps password"},
        {"ESEO registration System", "ESEO login", "ESEO password"},
        {"TFRRS Registration", "TFRRS-XC login", "TFRRS-XC password"},
        {"imATHLETE Registration", "imATHLETE login", "imATHLETE password"},
        {"Active Registration", "Active login", "Active password"},
        {"ActiveWorks Registration", "ActiveWorks token", ""},
        {"ChronoTrack Live Registration", "ChronoTrack Live login", "ChronoTrack Live password"},
        {"Eventbrite Registration", "", ""},
        {"GetMeRegistered Registration", "", ""},
        {"Lightbox Registration", "Lightbox login", "Lightbox password"},
        {"Pellmark Registration", "Pellmark login", "Pellmark password"},
        {"RaceEntry Registration", "RaceEntry login", "RaceEntry password"},
        {"RTRT Registration", "RTRT login", "RTRT password"},
        {"SignMeUp Registration", "SignMeUp login", "SignMeUp password"},
        {"TheDriven Registration", "TheDriven login", "TheDriven password"},
        {"ZapEvent Registration", "ZapEvent login", "ZapEvent password"},
        {"Xact Registration", "Xact login", "Xact password"},
    };
    auto shown = [this](const char* caption) {
        auto* dialog = new ActiveDialog(workspace_, caption);
        std::pair<std::string, std::string> out{WxUiHost::fromWx(dialog->loginEdit()->GetValue()),
                                                WxUiHost::fromWx(dialog->passwordEdit()->GetValue())};
        dialog->Destroy();
        return out;
    };
    // Only RunSignUp has a pair stored: every other caption shows empty fields.
    writeSetting("RunSignUp login", "rsu-user");
    writeSetting("RunSignUp password", "rsu-pass");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const bool own = std::string(c.login) == "RunSignUp login";
        EXPECT_EQ(shown(c.caption), own ? std::make_pair(std::string("rsu-user"), std::string("rsu-pass"))
                                        : std::make_pair(std::string(), std::string()));
    }
    // Every pair stored: each caption shows its own.
    for (const Case& c : cases) {
        if (*c.login) writeSetting(c.login, std::string(c.login) + " value");
        if (*c.password) writeSetting(c.password, std::string(c.password) + " value");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(shown(c.caption), std::make_pair(*c.login ? std::string(c.login) + " value" : std::string(),
                                                   *c.password ? std::string(c.password) + " value" : std::string()));
    }
}

// Commands of the services' menus whose work belongs to other parts of the program: the
// races and details of the online race selection, the downloads and uploads of
// registrations and results, the splits, and the services with clients of their own.
bool laterCommand(int id) {
    static const std::set<int> later = {
        CM_ACTIVE_SAVE_LOGIN, CM_ACTIVE_DOWNLOAD_AUTO, CM_ACTIVE_DOWNLOAD_MANUAL, CM_ACTIVE_WORKS_CREATE_EVENT,
        CM_ACTIVE_WORKS_SELECT_FUTURE_EVENTS, CM_ACTIVE_WORKS_SELECT_ALL_EVENTS, CM_ACTIVE_WORKS_DOWNLOAD,
        CM_ACTIVE_WORKS_EVENT_DETAILS, CM_ACTIVE_WORKS_VIEW_EVENT_ONLINE, CM_CT_LIVE_SAVE_LOGIN,
        CM_CT_LIVE_SELECT_FUTURE_EVENTS, CM_CT_LIVE_SELECT_ALL_EVENTS, CM_CT_LIVE_EVENT_DETAILS,
        CM_CT_LIVE_FIELD_MAPPING, CM_CT_LIVE_DOWNLOAD_ALL, CM_CT_LIVE_DOWNLOAD_SELECTED, CM_CT_LIVE_DOWNLOAD_TEAMS,
        CM_CT_LIVE_DOWNLOAD_GROUPS, CM_CT_LIVE_UPLOAD_ALL, CM_CT_LIVE_UPLOAD_CHANGED, CM_CT_LIVE_VIEW_CUSTOM_RESULTS,
        CM_ESEO_SELECT_RACE, CM_ESEO_DETAILS, CM_ESEO_DOWNLOAD, CM_EVENTBRITE_SELECT_FUTURE_EVENTS,
        CM_EVENTBRITE_SELECT_ALL_EVENTS, CM_EVENTBRITE_DOWNLOAD, CM_EVENTBRITE_EVENT_DETAILS,
        CM_GET_ME_REGISTERED_SELECT_FUTURE_EVENTS, CM_GET_ME_REGISTERED_SELECT_ALL_EVENTS,
        CM_GET_ME_REGISTERED_DOWNLOAD, CM_GET_ME_REGISTERED_EVENT_DETAILS, CM_IMATHLETE_SELECT_RACE,
        CM_IMATHLETE_DOWNLOAD, CM_IMATHLETE_RACE_DETAILS, CM_LIGHTBOX_SELECT_RACE, CM_LIGHTBOX_DOWNLOAD,
        CM_MY_LAPS_SELECT_RACE, CM_MY_LAPS_DOWNLOAD_ALL, CM_MY_LAPS_DOWNLOAD_SELECTED, CM_MY_LAPS_RACE_DETAILS,
        CM_RACE_ENTRY_SELECT_FUTURE_RACES, CM_RACE_ENTRY_SELECT_ALL_RACES,
        CM_RACE_ENTRY_DOWNLOAD, CM_RACE_ENTRY_RACE_DETAILS, CM_RACE_IT_SAVE_LOGIN, CM_RACE_IT_SELECT_EVENT,
        CM_RACE_IT_DOWNLOAD, CM_RACE_IT_RACE_DETAILS, CM_PELLMARK_SELECT_FUTURE_RACES, CM_PELLMARK_SELECT_ALL_RACES,
        CM_PELLMARK_DOWNLOAD_ALL, CM_PELLMARK_DOWNLOAD_SELECTED, CM_PELLMARK_RACE_DETAILS, 
        CM_RTRT_SELECT_EVENT, CM_RTRT_DOWNLOAD, CM_RTRT_EVENT_DETAILS, CM_RTRT_UPLOAD_ALL, CM_RTRT_UPLOAD_CHANGED,
        CM_QUORAVEL_RESULTS_SELECT_FUTURE_RACES, CM_QUORAVEL_RESULTS_SELECT_ALL_RACES, CM_QUORAVEL_RESULTS_DETAILS,
        CM_QUORAVEL_RESULTS_DOWNLOAD_ALL, CM_QUORAVEL_RESULTS_DOWNLOAD_SELECTED, CM_QUORAVEL_RESULTS_UPLOAD_ALL,
        CM_QUORAVEL_RESULTS_UPLOAD_NEW_AND_MODIFIED, 
        CM_RUN_SIGN_UP_SET_UP_SPLITS, 
        CM_SIGN_ME_UP_SELECT_RACE, CM_SIGN_ME_UP_DOWNLOAD,
        CM_SIGN_ME_UP_RACE_DETAILS, CM_THE_DRIVEN_SELECT_RACE, CM_THE_DRIVEN_DOWNLOAD_ALL,
        CM_THE_DRIVEN_DOWNLOAD_SELECTED, CM_THE_DRIVEN_RACE_DETAILS, CM_TFRRS_SELECT_ALL_MEETS,
        CM_TFRRS_SELECT_FUTURE_MEETS, CM_TFRRS_MEET_DETAILS, CM_XACT_LOGIN, CM_XACT_SELECT_EVENT,
        CM_XACT_DOWNLOAD_REGISTRATIONS, CM_XACT_EVENT_DETAILS, CM_XACT_LOGOUT, CM_ZAP_EVENT_SELECT_FUTURE_EVENTS,
        CM_ZAP_EVENT_SELECT_ALL_EVENTS, CM_ZAP_EVENT_DOWNLOAD_ALL, CM_ZAP_EVENT_DOWNLOAD_SELECTED,
        CM_ZAP_EVENT_RACE_DETAILS};
    return later.count(id) > 0;
}

void collectIds(const std::vector<MenuItemDef>& items, std::vector<std::pair<int, std::string>>& out) {
    for (const MenuItemDef& item : items) {
        if (item.id > 0 && item.id != CM_ONLINE_MENU_TITLE) out.emplace_back(item.id, item.text);
        collectIds(item.items, out);
    }
}

TEST_F(OnlineCommandsTest, EveryServiceCommandIsEnabledUnlessItsWorkComesLater) {
    workspace_->OpenRace(form());
    ASSERT_TRUE(raceState().raceOpen);
    std::set<int> checked;
    for (const MenuResource& menu : onlineMenuResources()) {
        std::vector<std::pair<int, std::string>> ids;
        for (const auto& group : menu.groups) collectIds(group, ids);
        for (const auto& [id, text] : ids) {
            SCOPED_TRACE(std::to_string(menu.id) + " " + text);
            // "Purchase credits" has no work (no page to buy them on): it stays grey. TFRRS's
            // "Logout" is grey until TFRRS is signed in (OnlineFrontCommandsTest).
            if (id == CM_QUORAVEL_RESULTS_PURCHASE_CREDITS) {
                EXPECT_FALSE(enabled(id));
                continue;
            }
            if (id == CM_TFRRS_LOGOUT) {
                EXPECT_FALSE(enabled(id)) << "Logout without a TFRRS sign-in";
                continue;
            }
            if (isPendingCommand(id)) {
                EXPECT_TRUE(laterCommand(id)) << "grey for want of code";
                continue;
            }
            EXPECT_TRUE(enabled(id)) << "its enabler leaves it grey";
            checked.insert(id);
        }
    }
    // The sign-ins, tokens, account commands and pages are among them.
    for (int id : {CM_QUORAVEL_RESULTS_SIGN_IN, CM_RACE_ENTRY_LOGIN, CM_PELLMARK_LOGIN, CM_IMATHLETE_LOGIN,
                   CM_TFRRS_LOGIN, CM_MY_LAPS_LOGIN, CM_LIGHTBOX_LOGIN, CM_ESEO_LOGIN, CM_RTRT_LOGIN,
                   CM_SIGN_ME_UP_SAVE_LOGIN, CM_THE_DRIVEN_SAVE_LOGIN, CM_ZAP_EVENT_SAVE_LOGIN,
                   CM_ACTIVE_WORKS_SAVE_TOKEN, CM_EVENTBRITE_GET_NEW_TOKEN, CM_EVENTBRITE_PASTE_TOKEN,
                   CM_GET_ME_REGISTERED_GET_NEW_TOKEN, CM_GET_ME_REGISTERED_PASTE_TOKEN,
                   CM_QUORAVEL_RESULTS_YOUR_CREDITS, CM_QUORAVEL_RESULTS_NOTIFICATIONS, CM_QUORAVEL_RESULTS_DASHBOARD,
                   CM_PELLMARK_VIEW_DASHBOARD, CM_PELLMARK_DOWNLOAD_TEAMS, CM_PELLMARK_EDIT_TEAM_MAPPING,
                   CM_TFRRS_VIEW_RESULTS, CM_QUORAVEL_RESULTS_SIGN_UP, CM_QUORAVEL_RESULTS_CREATE_RACE,
                   CM_QUORAVEL_RESULTS_EDIT_RACE, CM_QUORAVEL_RESULTS_VIEW_RESULTS, CM_PELLMARK_VIEW_RESULTS,
                   CM_QUORAVEL_RESULTS_VIEW_CUSTOM_RESULTS, CM_MY_LAPS_VIEW_CUSTOM_RESULTS})
        EXPECT_TRUE(checked.count(id)) << id;
}

}  // namespace
