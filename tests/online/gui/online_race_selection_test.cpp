// Online > RunSignUp > Select race > All races with real keys: the race list comes from the
// stand-in HTTPS service behind the wait dialog, the person picks a row in "Select event",
// the chosen race is kept in the race folder and its details are shown; Details shows them
// again.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "support/stand_in_helpers.h"
#include "core/registry.h"
#include "core/race_state.h"
#include "online/race_online_clients.h"
#include "online/clients/service_keys.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/online/select_online_event.h"
#include "ui/base/please_wait_dialog.h"
#include "ui/workspace.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace {

// Presses the keys in "Select event" once it is up and holds the keyboard; other modal
// dialogs (the wait dialog) are left alone.
class SelectEventKeys : public wxTimer {
public:
    // The timer repeats until the destructor stops it. Create the object before the keys that open
    // the dialog, and keep it in scope while the modal loop runs.
    explicit SelectEventKeys(std::string keys) : keys_(std::move(keys)) { Start(100); }
    ~SelectEventKeys() override { Stop(); }
    std::vector<std::string> rows;  // as shown
    bool answered = false;

private:
    // Does nothing on each tick until a modal, visible dialog of the right type also holds the
    // keyboard, then answers it once. Later ticks return at the first line.
    void Notify() override {
        if (answered) return;
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<SelectOnlineEvent*>(w);
            if (!dialog || !dialog->IsModal() || !dialog->IsShownOnScreen()) continue;
            // Asks for the focus on the first tick that sees the dialog and on every tenth after
            // it (seen_ 1, 11, 21), about once a second at 100 ms.
            if (++seen_ % 10 == 1) qvtest::focusForKeys(*dialog);
            // Keys pressed before the dialog has the keyboard would land in another window, so
            // this tick gives up and the next one tries again.
            if (!qvtest::holdsKeys(*dialog)) return;
            // The rows are read before any key goes out, since Return may close the dialog. Coming
            // after the focus check, the loop runs a single time and rows holds no duplicates.
            for (unsigned i = 0; i < dialog->list()->GetCount(); ++i)
                rows.push_back(dialog->list()->GetString(i).utf8_string());
            // Set before the keys are pressed, so a tick that arrives meanwhile cannot press them
            // twice.
            answered = true;
            qvtest::pressKeys(keys_);
            return;
        }
    }
    std::string keys_;
    int seen_ = 0;
};

// A failed ASSERT here leaves only this function; the calling test goes on without the setting.
void storeSetting(const char* name, const std::string& value) {
    ASSERT_TRUE(openRegKey());
    EXPECT_TRUE(writeRegString(name, value));
    closeRegKey();
}

class OnlineRaceSelectionWithRealKeysTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        closeRaceOnlineClients();
        workspace_->OpenRace(form());
        // A fatal failure in SetUp keeps the test body from running, but TearDown still cleans up.
        ASSERT_TRUE(raceState().raceOpen);
        workspace_->SetupWindow();
        pump();
    }
    void TearDown() override {
        closeRaceOnlineClients();
        if (openRegKey()) {
            for (const char* name :
                 {"Quoravel Results base URL", "Online CA file", "RunSignUp login", "RunSignUp password"})
                deleteRegValue(name);
            closeRegKey();
        }
        MainWindowTest::TearDown();
    }
    // Opens Online (the RunSignUp items) on "Select race", then presses the rest of the keys.
    void menuPath(const std::string& rest) {
        // F10 enters the menu bar, four Rights reach the fifth menu and Down opens it. With "Sign
        // in" enabled and rest "Down Return", the keys end in "Down Down Down Return".
        qvtest::focusForKeys(*frame_);
        wait(200);
        // The popup's first items: "Sign in" (when it is enabled) and "Select race".
        std::string keys = "F10 Right Right Right Right Down";
        if (enabled(CM_QUORAVEL_RESULTS_SIGN_IN)) keys += " Down";
        qvtest::pressKeys(keys + " " + rest);
    }
};

// Runs the whole exchange: login, race list and race details make three requests, and the second
// look at the details must leave that count unchanged.
TEST_F(OnlineRaceSelectionWithRealKeysTest, SelectRaceWithRealKeysKeepsTheChosenRaceAndDetailsShowIt) {
    Json::Value user;
    user["tmp_key"] = "gui-tok-3";
    user["tmp_secret"] = "gui-sec-4";
    user["user"]["user"]["first_name"] = "Ann";
    Json::Value list;
    Json::Value details;
    // The first entry spells out std::tuple so that the element type can be deduced; the second
    // pair of braces is converted to it.
    for (const auto& [id, name, date] : {std::tuple{11, "Spring 5K", "04/12/2026"}, {12, "Summer 10K", "07/04/2026"}}) {
        Json::Value race;
        race["race_id"] = id;
        race["name"] = name;
        race["next_date"] = date;
        // Gives event ids 110 and 120; the details box must show 110 for the spring race.
        race["events"][0]["event_id"] = id * 10;
        race["events"][0]["name"] = "Main";
        Json::Value row;
        row["race"] = race;
        list["races"].append(row);
        // Only race 11 gets a details answer, so picking the other row would ask for a path that
        // the script does not hold.
        if (id == 11) details["race"] = race;
    }
    Json::Value script(Json::arrayValue);
    script.append(qvtest::standInAnswer("POST", "/rest/login/", user));
    script.append(qvtest::standInAnswer("GET", "/rest/races/", list));
    script.append(qvtest::standInAnswer("GET", "/rest/race/11", details));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    storeSetting("Quoravel Results base URL", standIn.baseUrl("/rest/"));
    storeSetting("Online CA file", standIn.caFile());
    storeSetting("RunSignUp login", "timer@example.org");
    storeSetting("RunSignUp password", "gui-p4ss");

    command(CM_ONLINE_SYSTEM_RUN_SIGN_UP);
    // Bar and menu are looked up afresh on each poll, so no pointer is kept to a menu that may
    // have been replaced. wxNOT_FOUND is ruled out first because it would turn into a huge index
    // in the cast.
    ASSERT_TRUE(waitFor([&] {
        wxMenuBar* bar = frame_->GetMenuBar();
        const int online = bar->FindMenu("Online");
        return online != wxNOT_FOUND &&
               bar->GetMenu(static_cast<size_t>(online))->FindItem(CM_QUORAVEL_RESULTS_SELECT_ALL_RACES);
    })) << "Online never listed the RunSignUp items";
    ASSERT_TRUE(enabled(CM_QUORAVEL_RESULTS_SELECT_ALL_RACES));

    // Select race > All races; the rows come latest first: Down picks the spring race.
    SelectEventKeys keys("Down Return");
    // Right opens the submenu of "Select race", Down moves to its second item, "All races", and
    // Return chooses it.
    menuPath("Right Down Return");
    const std::string box =
        "RACE\nName:\tSpring 5K\nDate:\t04/12/2026\nID:\t11\n\nEVENTS\nEvent ID\tEvent Name\n  110:\tMain\n";
    // The message tells where a run stalled: two requests and answered 0 point to the selection
    // dialog, two and answered 1 to the details request.
    ASSERT_TRUE(waitFor([&] { return !headless().boxes().empty(); }, 20000))
        << "no details box; requests " << standIn.requests().size() << " answered " << keys.answered;
    EXPECT_TRUE(keys.answered);
    // The service sends 04/12/2026 first, yet the list shows 2026-07-04 on top, so both the date
    // format and the order are the program's work. The details box keeps the service's own format.
    EXPECT_EQ(keys.rows, (std::vector<std::string>{"2026-07-04: Summer 10K", "2026-04-12: Spring 5K"}));
    EXPECT_EQ(headless().boxes().back().text, box);
    // Asserted before the indexing below, so a missing request ends the test here.
    ASSERT_EQ(standIn.requests().size(), 3u);
    // Each query name holds a list of values, hence the [0].
    EXPECT_EQ(standIn.requests()[1]["query"]["start_date"][0].asString(), "2000-01-01");
    EXPECT_EQ(standIn.requests()[2]["path"].asString(), "/rest/race/11");
    EXPECT_TRUE(std::filesystem::exists(raceDir() / "RunSignUpRace.txt"));

    // Details shows the kept race without asking the service.
    headless().reset();
    // The reset emptied the recorded boxes; without it the wait below would end at once on the old
    // one. One Down leads from "Select race" to the details item.
    menuPath("Down Return");
    ASSERT_TRUE(waitFor([&] { return !headless().boxes().empty(); }, 10000)) << "no details box";
    EXPECT_EQ(headless().boxes().back().text, box);
    EXPECT_EQ(standIn.requests().size(), 3u);
}

}  // namespace

namespace {

// Adds nothing to the base fixture; it gives these tests a suite of their own and serves as the
// base for the cancel test, free of the RunSignUp settings.
class OnlineRaceDetailsTest : public qvtest::MainWindowTest {};

// Without a chosen race each service's details command says so in its own words.
TEST_F(OnlineRaceDetailsTest, NoChosenRaceIsToldInTheServicesWords) {
    workspace_->OpenRace(form());
    struct Case {
        int command;
        const char* box;
    };
    // Three services are named in their box, the other five share one wording.
    const Case cases[] = {
        {CM_RTRT_EVENT_DETAILS, "You have not selected a\nRTRT race."},
        {CM_ZAP_EVENT_RACE_DETAILS, "You have not selected a\nZapEvent event."},
        {CM_IMATHLETE_RACE_DETAILS, "You have not selected a\nimATHLETE race."},
        {CM_TFRRS_MEET_DETAILS, "You have not\nselected a race."},
        {CM_PELLMARK_RACE_DETAILS, "You have not\nselected a race."},
        {CM_EVENTBRITE_EVENT_DETAILS, "You have not\nselected a race."},
        {CM_GET_ME_REGISTERED_EVENT_DETAILS, "You have not\nselected a race."},
        {CM_ACTIVE_WORKS_EVENT_DETAILS, "You have not\nselected a race."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        headless().reset();
        // The command stays enabled without a chosen race; the box alone tells the person what is
        // missing.
        EXPECT_TRUE(enabled(c.command));
        command(c.command);
        // Checked without waiting: the box must have been recorded by the time the command
        // returns, and the reset above makes the count belong to this case alone.
        ASSERT_EQ(headless().boxes().size(), 1u);
        EXPECT_EQ(headless().boxes()[0].text, c.box);
    }
}

}  // namespace

namespace {

// Cancels the wait dialog once it is up.
class CancelWaitDialog : public wxTimer {
public:
    CancelWaitDialog() { Start(50); }
    ~CancelWaitDialog() override { Stop(); }
    bool cancelled = false;

private:
    // The flag is tested inside the loop and set before the call, so CmCancel runs once even if
    // another wait dialog or tick follows.
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* wait = dynamic_cast<PleaseWaitDialog*>(w); wait && wait->IsModal() && !cancelled) {
                cancelled = true;
                wait->CmCancel();
            }
    }
};

class OnlineRaceListCancelTest : public OnlineRaceDetailsTest {
protected:
    // Removes the RTRT settings and the CA file before the base teardown; the base fixture knows
    // nothing of them.
    void TearDown() override {
        closeRaceOnlineClients();
        if (openRegKey()) {
            for (const char* name : {"RTRT base URL", "Online CA file", "RTRT login", "RTRT password"})
                deleteRegValue(name);
            closeRegKey();
        }
        OnlineRaceDetailsTest::TearDown();
    }
};

// A slow race list does not hold the window: Cancel ends the command at once, without a box.
TEST_F(OnlineRaceListCancelTest, CancelEndsASlowRaceListWithoutABox) {
    workspace_->OpenRace(form());
    Json::Value rtrt;
    rtrt["success"]["type"] = "ok";
    rtrt["info"]["user"]["fname"] = "Al";
    rtrt["appid"] = "uapp";
    rtrt["token"] = "gui-rtrt-tok";
    Json::Value slow = qvtest::standInAnswer("GET", "/events/", Json::Value(Json::objectValue));
    // Longer than the three seconds allowed below, so a command that waited for this answer would
    // fail the time check.
    slow["delay_ms"] = 5000;
    Json::Value script(Json::arrayValue);
    script.append(qvtest::standInAnswer("POST", "/login", rtrt));
    script.append(slow);
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    // The application id and token come from service key lines rather than from the settings, and
    // are cleared again at the end of the test.
    qvtest::ServiceKeyLines() << "RTRT application id=rapp\nRTRT application token=rtok\n";
    storeSetting("RTRT base URL", standIn.baseUrl("/"));
    storeSetting("Online CA file", standIn.caFile());
    storeSetting("RTRT login", "al@example.org");
    storeSetting("RTRT password", "gui-p4ss");
    // Closed once more after the settings and keys are written, so that no client opened earlier
    // with other values serves the command.
    closeRaceOnlineClients();

    // Must be ticking before the command starts, because the command returns only after the wait
    // dialog has ended.
    CancelWaitDialog cancel;
    const auto started = std::chrono::steady_clock::now();
    command(CM_RTRT_SELECT_EVENT);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_TRUE(cancel.cancelled);
    // The sign-in's own box only.
    ASSERT_EQ(headless().boxes().size(), 1u);
    // The login answer carries "Al" as fname and no other name, and the expected text keeps the
    // space after it.
    EXPECT_EQ(headless().boxes()[0].text, "You are logged into RTRT as\nAl ");
    qvtest::clearServiceKeys();
}

}  // namespace

namespace {

// Takes over the setup of the RunSignUp fixture, and its teardown, which also deletes the shared
// "Online CA file" setting. Only the two GetMeRegistered values are left to remove here.
class TokenEventSelectionWithRealKeysTest : public OnlineRaceSelectionWithRealKeysTest {
protected:
    void TearDown() override {
        if (openRegKey()) {
            for (const char* name : {"GetMeRegistered base URL", "GetMeRegistered token"}) deleteRegValue(name);
            closeRegKey();
        }
        OnlineRaceSelectionWithRealKeysTest::TearDown();
    }
};

// Online > GetMeRegistered > Select Event > All events with real keys: the stored token goes
// in a Bearer header, the person picks the second event, its details are shown; Event details
// shows them again without asking the service.
TEST_F(TokenEventSelectionWithRealKeysTest, GetMeRegisteredSelectEventKeepsTheChosenEvent) {
    Json::Value list;
    for (const auto& [id, name, begins] :
         {std::tuple{31, "Spring 10K", "2026-04-12 08:00"}, {32, "Fall 5K", "2026-09-20 08:00"}}) {
        Json::Value event;
        event["id"] = id;
        event["name"] = name;
        event["begins"] = begins;
        list["data"]["events"].append(event);
    }
    Json::Value details;
    // Reuses the second event of the list, id 32, in the same data/events wrapping, so list and
    // details cannot disagree.
    details["data"]["events"].append(list["data"]["events"][1]);
    Json::Value script(Json::arrayValue);
    // No login answer is scripted: the stored token stands in for signing in, which leaves two
    // requests in all.
    script.append(qvtest::standInAnswer("GET", "/v1.0/events/", list));
    script.append(qvtest::standInAnswer("GET", "/v1.0/events/32", details));
    qvtest::ServiceStandIn standIn(script);
    ASSERT_TRUE(standIn.started());
    storeSetting("GetMeRegistered base URL", standIn.baseUrl("/v1.0/"));
    storeSetting("Online CA file", standIn.caFile());
    storeSetting("GetMeRegistered token", "gui-gmr-tok");

    command(CM_ONLINE_SYSTEM_GET_ME_REGISTERED);
    ASSERT_TRUE(waitFor([&] {
        wxMenuBar* bar = frame_->GetMenuBar();
        const int online = bar->FindMenu("Online");
        return online != wxNOT_FOUND &&
               bar->GetMenu(static_cast<size_t>(online))->FindItem(CM_GET_ME_REGISTERED_SELECT_ALL_EVENTS);
    })) << "Online never listed the GetMeRegistered items";
    // The key paths below count one Down per item, so a disabled item would shift every later
    // step.
    ASSERT_TRUE(enabled(CM_GET_ME_REGISTERED_SELECT_ALL_EVENTS));
    ASSERT_TRUE(enabled(CM_GET_ME_REGISTERED_EVENT_DETAILS));
    ASSERT_TRUE(enabled(CM_GET_ME_REGISTERED_DOWNLOAD)) << "the keys below step past it";

    // Authorize, Select Event > Future events, All events.
    SelectEventKeys keys("Down Return");
    qvtest::focusForKeys(*frame_);
    wait(200);
    // Written out instead of using menuPath, which counts its steps by the RunSignUp sign-in item.
    // The first Down opens the menu on Authorize, the second reaches Select Event, Right enters
    // its submenu and Down moves to "All events".
    qvtest::pressKeys("F10 Right Right Right Right Down Down Right Down Return");
    const std::string box = "EVENT\nName:\tFall 5K\nDate:\t2026-09-20\n";
    ASSERT_TRUE(waitFor([&] { return !headless().boxes().empty(); }, 20000))
        << "no details box; requests " << standIn.requests().size() << " answered " << keys.answered;
    // Here the earliest event comes first, and the 08:00 sent by the service is dropped from the
    // row.
    EXPECT_EQ(keys.rows, (std::vector<std::string>{"2026-04-12: Spring 10K", "2026-09-20: Fall 5K"}));
    EXPECT_EQ(headless().boxes().back().text, box);
    ASSERT_EQ(standIn.requests().size(), 2u);
    for (const Json::Value& request : standIn.requests()) {
        EXPECT_EQ(qvtest::requestHeader(request, "Authorization"), "Bearer gui-gmr-tok");
        // An empty query shows that the token travels in the header alone and not in the URL.
        EXPECT_EQ(request["raw_query"].asString(), "");
    }
    EXPECT_EQ(standIn.requests()[1]["path"].asString(), "/v1.0/events/32");
    EXPECT_TRUE(std::filesystem::exists(raceDir() / "GetMeRegisteredEvent.txt"));

    // Authorize, Select Event, Download registrations, Event details.
    headless().reset();
    qvtest::focusForKeys(*frame_);
    wait(200);
    // Four Downs, one for each item named above, end on "Event details".
    qvtest::pressKeys("F10 Right Right Right Right Down Down Down Down Return");
    ASSERT_TRUE(waitFor([&] { return !headless().boxes().empty(); }, 10000)) << "no details box";
    EXPECT_EQ(headless().boxes().back().text, box);
    // Still the two earlier requests, so the details came from what was kept.
    EXPECT_EQ(standIn.requests().size(), 2u);
}

}  // namespace
