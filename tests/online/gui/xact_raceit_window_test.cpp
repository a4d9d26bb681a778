// Online > Xact and Online > RaceIt from the main window, each command once, the dialogs
// answered with real keys: against the stand-in JSON-RPC and XML services, the entrants read
// back from the data file, the version mark and start id kept after the complete download.

#include "support/gui/dialog_script_helpers.h"
#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "../download_race_helpers.h"
#include "support/stand_in_helpers.h"
#include "core/race_state.h"
#include "online/clients/raceit_client.h"
#include "online/clients/service_keys.h"
#include "online/clients/xact_client.h"
#include "online_window_helpers.h"
#include "platform/settings_store.h"
#include "ui/base/command_ids.h"
#include "ui/base/select_list_dialog.h"
#include "ui/workspace.h"
#include "support/install_key_file.h"

#include <gtest/gtest.h>
#include <wx/stattext.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace xact_raceit_window {

namespace fs = std::filesystem;

constexpr const char* kWindowToken = "89abcdef0123456789abcdef0123456789abcdef";

// The config files live in the same folder as the settings file, outside the race folder, so
// TearDown has to remove them itself.
fs::path configFile(const char* name) { return registryStore().path().parent_path() / name; }

// Presses the keys in the dialog of that title.
qvtest::DialogScript::Step keysIn(const char* title, const std::string& keys) {
    // The keys are captured by value because the step runs later, when its dialog is up and the
    // argument is gone.
    return {title, [keys](wxDialog&) { qvtest::pressKeys(keys); }};
}

// Presses the keys in the "Select Dialog" that shows that prompt.
qvtest::DialogScript::Step keysInSelect(const char* prompt, const std::string& keys) {
    // Two dialogs in a row carry the title "Select Dialog", so the title alone could send keys to
    // the wrong one. The extra condition compares the prompt, and a dialog without that control
    // does not match. The prompt is captured as a pointer, so pass a literal.
    return {"Select Dialog", [keys](wxDialog&) { qvtest::pressKeys(keys); }, [prompt](wxDialog& dialog) {
                const auto* shown = qvtest::controlOf<wxStaticText>(dialog, SelectListDialog::ID_PROMPT);
                return shown && shown->GetLabel().utf8_string() == prompt;
            }};
}

class XactRaceItWithRealKeys : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        dropXactClient();
        const auto options = qvtest::downloadRaceOptions();
        qvtest::writeFile(raceDir() / "sample.frm", options.form);
        qvtest::writeFile(raceDir() / "sample.DTA", options.data);
        qvtest::ServiceKeyLines() << "Xact application token=" << kWindowToken << "\n";
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
        workspace_->SetupWindow();
        pump();
    }
    void TearDown() override {
        dropXactClient();
        qvtest::clearServiceKeys();
        // Each test writes only one of the two files; fs::remove just returns false for the one
        // that is not there.
        fs::remove(configFile(kXactConfigFile));
        fs::remove(configFile(kRaceItConfigFile));
        if (openRegKey()) {
            for (const char* name : {"Online CA file", "Xact login", "Xact password", "RaceIt login", "RaceIt password"})
                deleteRegValue(name);
            closeRegKey();
        }
        MainWindowTest::TearDown();
    }
    // Runs the command while the script answers its dialogs; true when every step acted.
    bool run(int id, std::vector<qvtest::DialogScript::Step> steps) {
        // Counted before the move, which leaves the vector without its steps.
        const size_t n = steps.size();
        // Must exist before the command is sent, since it answers the dialogs the command opens.
        qvtest::DialogScript script(std::move(steps), std::chrono::seconds(30));
        command(id);
        return waitFor([&] { return script.done() == static_cast<int>(n); }, 30000) && !script.timedOut();
    }
    // Looks at all boxes recorded so far and compares only their beginnings. An older box with the
    // same start would satisfy it at once, so call headless().reset() first when a text can
    // repeat.
    bool boxSeen(const std::string& beginning) {
        return waitFor([&] {
            const auto& boxes = headless().boxes();
            return std::any_of(boxes.begin(), boxes.end(),
                               [&](const auto& b) { return b.text.rfind(beginning, 0) == 0; });
        });
    }
    // The JSON-RPC method names in the order the requests arrived.
    static std::vector<std::string> methods(const qvtest::ServiceStandIn& standIn) {
        std::vector<std::string> out;
        for (const Json::Value& r : standIn.requests()) out.push_back(r["json"]["method"].asString());
        return out;
    }
};

TEST_F(XactRaceItWithRealKeys, XactCommandsLogInSelectDownloadAndLogOut) {
    // The state of the scripted service. Its lists are keyed by the parent's id as text: events by
    // meta event ("3"), subevents by event ("77"), waves by subevent ("5"). An id changed in one
    // place must be changed in its key too.
    Json::Value x;
    x["app_token"] = kWindowToken;
    x["users"]["timer"] = "pw1";
    x["session"] = "window-session";
    Json::Value meta;
    meta["id"] = 3;
    meta["name"] = "Lake Series";
    meta["event_id"] = 77;
    x["metaevents"].append(meta);
    // Listed after the other, shown before it: the rows are sorted.
    Json::Value autumn;
    autumn["id"] = 4;
    autumn["name"] = "Autumn Series";
    x["metaevents"].append(autumn);
    Json::Value autumnRun;
    autumnRun["id"] = 88;
    autumnRun["name"] = "Autumn Run";
    autumnRun["eventdate"] = 1790000000;
    x["events"]["4"].append(autumnRun);
    // The meta event's event_id starts the second row selected.
    Json::Value sprint;
    sprint["id"] = 76;
    sprint["name"] = "Lake Sprint";
    // One day (86400 seconds) before Lake Run.
    sprint["eventdate"] = 1793347200;
    x["events"]["3"].append(sprint);
    Json::Value event;
    event["id"] = 77;
    event["name"] = "Lake Run";
    // Seconds since 1970, here 2026-10-31 08:00 UTC; the details box checked below must show that
    // day.
    event["eventdate"] = 1793433600;
    x["events"]["3"].append(event);
    Json::Value subevent;
    subevent["id"] = 5;
    subevent["name"] = "10K";
    // This value, not the name "10K", is what ends up as the entrant's event name.
    subevent["mapping_id"] = "M5";
    x["subevents"]["77"].append(subevent);
    Json::Value wave;
    wave["id"] = 9;
    wave["name"] = "Wave A";
    wave["mapping_id"] = "W9";
    x["waves"]["5"].append(wave);
    // Keys run from 121 to 123. The last one equals the registration id already in the sample
    // data, so the download must update that record as well as add two.
    x["entrants"]["count"] = 3;
    x["entrants"]["first_key"] = 120;
    for (const char* h : {"registration_id", "first_name", "last_name", "version", "subevent_id"})
        x["entrants"]["headers"].append(h);
    // One entry per header above, in the same order; keep both lists the same length.
    for (int t : {1, 0, 0, 1, 1}) x["entrants"]["datatypes"].append(t);
    x["entrants"]["subevent_id"] = 5;
    Json::Value answer = qvtest::standInAnswer("POST", "/json-rpc/", Json::Value());
    answer["xact"] = x;
    qvtest::ServiceStandIn standIn(qvtest::answerList({answer}));
    ASSERT_TRUE(standIn.started());
    qvtest::writeFile(configFile(kXactConfigFile), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<XactConfig>\r\n  <url>" +
                                                       standIn.baseUrl("/json-rpc/") + "</url>\r\n</XactConfig>\r\n");
    qvtest::writeSetting("Online CA file", standIn.caFile());
    qvtest::writeFile(raceDir() / "Xact_fields_mapping.ini", "version=\r\nsubevent_name=event_name\r\n");
    command(CM_ONLINE_SYSTEM_XACT);
    pump();
    for (int id : {CM_XACT_LOGIN, CM_XACT_SELECT_EVENT, CM_XACT_DOWNLOAD_REGISTRATIONS, CM_XACT_EVENT_DETAILS,
                   CM_XACT_LOGOUT})
        EXPECT_TRUE(enabled(id)) << id;

    // Tab moves from the login to the password, giving "timer" and "pw1" as in the scripted users.
    ASSERT_TRUE(run(CM_XACT_LOGIN, {keysIn("Xact Login", "t i m e r Tab p w 1 Return")}));
    ASSERT_TRUE(boxSeen("Logged into Xact as timer."));
    ASSERT_TRUE(xactClient() && xactClient()->loggedIn());

    // The meta event on the second row, then its event (preselected by the meta event's event_id).
    ASSERT_TRUE(run(CM_XACT_SELECT_EVENT,
                    {keysInSelect("Select Xact meta event", "Down Return"), keysInSelect("Select event", "Return")}));
    // One copy of the list, so that the search result and the end it is compared with belong to
    // the same vector.
    const std::vector<Json::Value> sentSoFar = standIn.requests();
    const auto listing = std::find_if(sentSoFar.begin(), sentSoFar.end(), [](const Json::Value& r) {
        return r["json"]["method"].asString() == "event.listing";
    });
    ASSERT_NE(listing, sentSoFar.end());
    // Proves that Down reached Lake Series (id 3) and not Autumn Series (id 4).
    EXPECT_EQ((*listing)["json"]["params"]["metaevent_id"].asInt(), 3);
    // The expected text stops after the T, leaving the time of day unchecked.
    ASSERT_TRUE(boxSeen("Lake Run\nDate: 2026-10-31T"));
    const std::string details = headless().boxes().back().text;
    EXPECT_NE(details.find("Event id: 77\nSUBEVENTS:\n5: 10K (M5)\n"), std::string::npos) << details;
    EXPECT_NE(details.find("  WAVES:\n    9: Wave A (W9)\n"), std::string::npos) << details;
    Json::Value kept;
    ASSERT_TRUE(Json::Reader().parse(qvtest::readFile(raceDir() / kXactEventFile), kept));
    EXPECT_EQ(kept["event"]["id"].asInt(), 77);
    EXPECT_EQ(kept["subevents"][0]["waves"][0]["name"].asString(), "Wave A");

    headless().reset();
    ASSERT_TRUE(run(CM_XACT_DOWNLOAD_REGISTRATIONS, {keysIn("Download registrations", "Return")}));
    // Waits for the version mark, which is kept after the complete download, so the data file can
    // be read afterwards.
    ASSERT_TRUE(waitFor([&] { return qvtest::readFile(raceDir() / kXactVersionFile) == "last_version=3\r\n"; }, 30000))
        << ::testing::PrintToString(methods(standIn));
    const auto stored = qvtest::readDownloadedRecords((raceDir() / "sample.DTA").string());
    // Record 0, the old entrant and two new ones: 4, not 5, because key 123 was merged into the
    // existing record. That record keeps its bib 900 and takes the name First3.
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(stored[1].bib, "900");
    EXPECT_EQ(stored[1].firstName, "First3");
    EXPECT_EQ(stored[2].registrationId, "121");
    EXPECT_EQ(stored[2].eventName, "M5");

    // Selecting the event already showed a box with this beginning; without the reset the check
    // would pass on that one.
    headless().reset();
    command(CM_XACT_EVENT_DETAILS);
    ASSERT_TRUE(boxSeen("Lake Run\nDate: "));

    command(CM_XACT_LOGOUT);
    ASSERT_TRUE(waitFor([] { return xactClient() == nullptr; }));
    const std::vector<std::string> sent = methods(standIn);
    EXPECT_EQ(sent.front(), "session.login");
    EXPECT_EQ(sent.back(), "session.logout");
    // All three entrants must come with a single retrieve call.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "entrant.retrieve"), 1);
}

TEST_F(XactRaceItWithRealKeys, RaceItCommandsStoreTheLoginSelectDownloadAndShowTheRace) {
    Json::Value r;
    // The ampersand here and the less-than sign in the password have a meaning in XML, so they
    // must be escaped on the way to the service.
    r["user"] = "timer&co";
    r["password"] = "pw<";
    Json::Value e;
    e["name"] = "Fun Run";
    e["id"] = "E7";
    e["date"] = "2026-10-01T08:00:00";
    r["events"].append(e);
    r["registrations"]["count"] = 3;
    // Gives the ids 501, 502 and 503.
    r["registrations"]["first_id"] = 500;
    Json::Value answer = qvtest::standInAnswer("POST", "/RaceDirector/race_director_listener.aspx", Json::Value());
    answer["raceit"] = r;
    qvtest::ServiceStandIn standIn(qvtest::answerList({answer}));
    ASSERT_TRUE(standIn.started());
    qvtest::writeFile(configFile(kRaceItConfigFile),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<RaceItConfig>\r\n  <url>" +
                          standIn.baseUrl("/RaceDirector/race_director_listener.aspx") + "</url>\r\n</RaceItConfig>\r\n");
    qvtest::writeSetting("Online CA file", standIn.caFile());
    command(CM_ONLINE_SYSTEM_RACE_IT);
    pump();
    for (int id : {CM_RACE_IT_SAVE_LOGIN, CM_RACE_IT_SELECT_EVENT, CM_RACE_IT_DOWNLOAD, CM_RACE_IT_RACE_DETAILS})
        EXPECT_TRUE(enabled(id)) << id;

    // "ampersand" and "less" are key names; the setting must then hold the plain character.
    ASSERT_TRUE(run(CM_RACE_IT_SAVE_LOGIN,
                    {keysIn("RaceIt Registration", "t i m e r ampersand c o Tab p w less Return")}));
    EXPECT_EQ(qvtest::readSetting("RaceIt login"), "timer&co");

    // The list has one event, so Return alone takes it, and the title is enough to find the
    // dialog.
    ASSERT_TRUE(run(CM_RACE_IT_SELECT_EVENT, {keysIn("Select Dialog", "Return")}));
    ASSERT_TRUE(boxSeen("RACE\nName:\tFun Run\nDate:\t2026-10-01\nID:\tE7"));
    EXPECT_EQ(loadRaceItEvent().id, "E7");

    ASSERT_TRUE(run(CM_RACE_IT_DOWNLOAD, {keysIn("Download registrations", "Return")}));
    // The start id is one past the last id received: 503 + 1. Its arrival marks the end of the
    // download.
    ASSERT_TRUE(waitFor([] { return readRaceItStartId() == 504; }, 30000));
    const auto stored = qvtest::readDownloadedRecords((raceDir() / "sample.DTA").string());
    // No id matches the old entrant here, so all three are appended: index 2 holds 501 and index 4
    // holds 503.
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored[2].registrationId, "501");
    EXPECT_EQ(stored[4].lastName, "Last3");

    // The box from selecting the event begins the same way and must not count.
    headless().reset();
    command(CM_RACE_IT_RACE_DETAILS);
    ASSERT_TRUE(boxSeen("RACE\nName:\tFun Run"));
}

}  // namespace xact_raceit_window
