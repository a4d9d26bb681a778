// The ChronoTrack Live items of the main window against the stand-in HTTPS service: each
// command once from the window, its dialogs answered with real keys, the records read back
// from the data file and the requests the service saw.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "../ctlive_race_helpers.h"
#include "core/race_state.h"
#include "online/race_online_clients.h"
#include "online_window_helpers.h"
#include "racedb/field_def.h"
#include "racedb/race_database.h"
#include "racedb/race_windows.h"
#include "support/scoped_install.h"
#include "ui/base/command_ids.h"
#include "ui/online/active_dialog.h"
#include "ui/online/download_dialog.h"
#include "ui/online/select_online_event.h"
#include "ui/workspace.h"
#include "ui/base/workspace_state.h"

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/timer.h>

namespace ctlive_window {

// Presses Return once in each of the event list, the download dialog and the credential
// dialog that comes up, once it holds the keyboard; counts the presses.
class ReturnInEachDialog : public wxTimer {
public:
    ReturnInEachDialog() { Start(100); }
    ~ReturnInEachDialog() override { Stop(); }
    int pressed = 0;

private:
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(w);
            if (!dialog || !dialog->IsModal() || !dialog->IsShownOnScreen()) continue;
            // Not the wait dialog, where Return is Cancel.
            if (!dynamic_cast<SelectOnlineEvent*>(w) && !dynamic_cast<DownloadDialog*>(w) &&
                !dynamic_cast<ActiveDialog*>(w))
                continue;
            if (dialog == last_) return;
            if (++seen_ % 10 == 1) qvtest::focusForKeys(*dialog);
            if (!qvtest::holdsKeys(*dialog)) return;
            seen_ = 0;
            last_ = dialog;
            ++pressed;
            qvtest::pressKeys("Return");
            return;
        }
        last_ = nullptr;
    }
    wxDialog* last_ = nullptr;
    int seen_ = 0;
};

// The mapping builder's question: the shirt column goes to the shirt field.
class ShirtChooser : public RaceWindows {
public:
    ImportFieldChoice chooseImportField(const std::string& text, FieldDef* form) override {
        asked.push_back(text);
        FieldDef* label = findFieldInList(form, "shirt");
        return {ImportFieldChoice::Kind::Field, label ? label->next : nullptr};
    }
    std::vector<std::string> asked;
};

class CTLiveCommandsWithRealKeysTest : public qvtest::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        closeRaceOnlineClients();
        const auto options = qvtest::ctLiveRaceOptions();
        qvtest::writeFile(raceDir() / "sample.frm", options.form);
        qvtest::writeFile(raceDir() / "sample.DTA", options.data);
        qvtest::writeFile(raceDir() / "CTLive_fields_mapping.ini",
                          "entry_status=\r\nentry_mtime=\r\nbirthdate=\r\nentry_external_id=entry_external_id\r\n");
        qvtest::writeFile(raceDir() / "CTLive_team_fields_mapping.ini", "team_id=\r\nteam_name=last_name\r\n");
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
        workspace_->SetupWindow();
        pump();
    }
    void TearDown() override {
        closeRaceOnlineClients();
        MainWindowTest::TearDown();
    }
    std::vector<qvtest::CTLiveEntrant> records() {
        return qvtest::readCTLiveRecords((raceDir() / "sample.DTA").string());
    }
    bool boxShown(const std::string& start) {
        for (const auto& b : headless().boxes())
            if (b.text.rfind(start, 0) == 0) return true;
        return false;
    }
    // Runs the command and waits until a box beginning with the text has been shown.
    void runUntilBox(int id, const std::string& start, int ms = 30000) {
        headless().reset();
        command(id);
        EXPECT_TRUE(waitFor([&] { return boxShown(start); }, ms)) << start;
    }
};

Json::Value standInScript() {
    Json::Value events;
    events["pages"][0][0]["event_name"] = "Lake Run";
    events["pages"][0][0]["event_id"] = 77;
    events["pages"][0][0]["event_start_time"] = "1790000000";
    Json::Value event;
    event["event"] = events["pages"][0][0];
    Json::Value columns;
    columns["meta"]["columns"]["entry"]["column"]["custom_shirt"]["description"] = "Shirt size";
    columns["meta"]["columns"]["entry"]["column"]["first_name"]["description"] = "First name";
    Json::Value races;
    races["event_race"][0]["race_id"] = 1;
    races["event_race"][0]["race_name"] = "5K";
    Json::Value entries;
    entries["count"] = 4;
    Json::Value teams;
    teams["count"] = 2;
    teams["team"] = true;
    Json::Value upload;
    upload["fail_row"] = 2;
    upload["steps"] = 1;
    return qvtest::ctLiveScript({
        qvtest::ctLiveAnswer("GET", "/api/event", "ctlive_events", events),
        qvtest::standInAnswer("GET", "/api/event/77", event),
        qvtest::standInAnswer("GET", "/api/meta.json/columns/entry", columns),
        qvtest::standInAnswer("GET", "/api/event/77/race", races),
        qvtest::ctLiveAnswer("GET", "/api/event/77/entry", "ctlive_entries", entries),
        qvtest::ctLiveAnswer("GET", "/api/event/77/team", "ctlive_entries", teams),
        qvtest::ctLiveAnswer("GET", "/api/event/77/groups", "ctlive_entries", teams),
        qvtest::ctLiveAnswer("POST", "/api/event.json/77/entry", "ctlive_upload", upload),
        qvtest::ctLiveAnswer("GET", "/api/job/1", "ctlive_job", true),
    });
}

TEST_F(CTLiveCommandsWithRealKeysTest, EveryCommandFromTheWindow) {
    qvtest::ServiceStandIn standIn(standInScript());
    ASSERT_TRUE(standIn.started());
    qvtest::CTLiveSettings settings(standIn);
    ShirtChooser chooser;
    qvtest::ScopedInstall<RaceWindows> installed(raceWindowsSlot(), chooser);
    ReturnInEachDialog keys;

    command(CM_ONLINE_SYSTEM_CT_LIVE);
    pump();
    for (int id : {CM_CT_LIVE_SAVE_LOGIN, CM_CT_LIVE_SELECT_ALL_EVENTS, CM_CT_LIVE_SELECT_FUTURE_EVENTS,
                   CM_CT_LIVE_EVENT_DETAILS, CM_CT_LIVE_FIELD_MAPPING, CM_CT_LIVE_DOWNLOAD_ALL,
                   CM_CT_LIVE_DOWNLOAD_SELECTED, CM_CT_LIVE_DOWNLOAD_TEAMS, CM_CT_LIVE_DOWNLOAD_GROUPS,
                   CM_CT_LIVE_UPLOAD_ALL, CM_CT_LIVE_UPLOAD_CHANGED, CM_CT_LIVE_VIEW_CUSTOM_RESULTS})
        EXPECT_TRUE(enabled(id)) << id;

    // Save login: Return keeps the stored pair and makes a new client.
    command(CM_CT_LIVE_SAVE_LOGIN);
    EXPECT_TRUE(waitFor([&] { return keys.pressed >= 1; }));

    // Field-Column mapping before an event is chosen.
    runUntilBox(CM_CT_LIVE_FIELD_MAPPING, "Before doing mapping, you must select an event");

    // Select event > All events: Return takes the only row; the details box follows.
    runUntilBox(CM_CT_LIVE_SELECT_ALL_EVENTS, "EVENT\nName:\tLake Run\nDate:\t");
    EXPECT_TRUE(boxShown("EVENT\nName:\tLake Run"));
    EXPECT_NE(headless().boxes().back().text.find("RACES\nRace ID\tRace Name\n    1:\t5K\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(raceDir() / "CTLive.ini"));
    runUntilBox(CM_CT_LIVE_EVENT_DETAILS, "EVENT\nName:\tLake Run");

    // Mapping: the custom column is asked by its description; first_name is the field's own.
    headless().reset();
    command(CM_CT_LIVE_FIELD_MAPPING);
    pump();
    EXPECT_EQ(chooser.asked, (std::vector<std::string>{"custom_shirt: Shirt size"}));
    EXPECT_EQ(qvtest::readFile(raceDir() / "CTLive_custom_fields_mapping.ini"), "custom_shirt=shirt\n");

    // Download registrations > Download all races: Return is a full download.
    const int before = keys.pressed;
    command(CM_CT_LIVE_DOWNLOAD_ALL);
    EXPECT_TRUE(waitFor([&] { return keys.pressed > before && records().size() == 5u; }, 30000));
    waitFor([] { return false; }, 1500);
    std::vector<qvtest::CTLiveEntrant> r = records();
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[1].entryId, "5003");
    EXPECT_EQ(r[1].first, "First3");
    EXPECT_EQ(r[1].shirt, "M");
    EXPECT_EQ(r[2].first, "Ann, \"Jr\"");
    EXPECT_NE(qvtest::readFile(raceDir() / "CTLive.ini").find("1700000004"), std::string::npos);

    // Teams append new records by their names.
    command(CM_CT_LIVE_DOWNLOAD_TEAMS);
    EXPECT_TRUE(waitFor([&] { return records().size() == 7u; }, 30000));
    EXPECT_EQ(records()[6].last, "Team 2");

    // Upload registrations > All: a job whose second row is refused.
    headless().reset();
    command(CM_CT_LIVE_UPLOAD_ALL);
    ASSERT_TRUE(waitFor([&] { return !headless().boxes().empty(); }, 30000));
    waitFor([] { return false; }, 1000);
    EXPECT_NE(headless().boxes().front().text.find("FAILURE"), std::string::npos);
    r = records();
    EXPECT_EQ(r[1].externalId, "1");
    EXPECT_EQ(r[1].entryId, "E1");
    EXPECT_EQ(r[2].entryId, "5001");  // rejected: unchanged
    EXPECT_EQ(r[3].entryId, "E3");
    EXPECT_NE(qvtest::readFile(raceDir() / "CTLive.ini").find("\"upload_lasta\" : \"20"), std::string::npos);

    // The quiet sync: one incremental request after the kept stamp.
    command(CM_CT_LIVE_SYNC_DOWNLOAD);
    pump();
    int since = 0;
    for (const Json::Value& q : standIn.requests())
        if (q["path"].asString() == "/api/event/77/entry") since = std::stoi(q["query"]["modified_since"][0].asString());
    EXPECT_EQ(since, 1700000005);

    runUntilBox(CM_CT_LIVE_VIEW_CUSTOM_RESULTS, "Can't find URL for results.");
    const bool option = workspaceState().ctLiveOption;
    command(CM_CT_LIVE_OPTION_TOGGLE);
    EXPECT_NE(workspaceState().ctLiveOption, option);

    // No request went out without the Basic credentials and the date.
    for (const Json::Value& q : standIn.requests()) {
        EXPECT_EQ(qvtest::requestHeader(q, "Authorization").rfind("Basic ", 0), 0u);
        EXPECT_FALSE(qvtest::requestHeader(q, "Date").empty());
    }
}

}  // namespace ctlive_window
