// The workstation's results editor over the real server (in a process of its own), driven
// with real keys: R in the race window and the events pop-up open it, typed lines and @
// commands change the server's event, F10 has the server save it, a finisher stored by a
// second workstation shows within the refresh, the server's sorts are refused, Ctrl+P is not
// the workstation's (only Paste prints the entry), and the role's results rights decide what
// opens.

#include "client/core/client_settings.h"
#include "client/core/remote_event.h"
#include "client/core/results_requests.h"
#include "core/protocol/results_replies.h"
#include "client/core/tcp_client.h"
#include "core/settings.h"
#include "core/version.h"
#include "racedb/race_windows.h"
#include "server/clients_table.h"
#include "server/password_hash.h"
#include "server/roles_table.h"
#include "server/server_tls.h"
#include "client/gui/served_workstation_helpers.h"
#include "support/gui/logon_answer_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/gui/window_manager_helpers.h"
#include "support/result_file_values.h"
#include "support/scoped_install.h"
#include "support/served_race_helpers.h"
#include "support/small_disk.h"
#include "support/test_support.h"
#include "support/wx_test_env.h"
#include "ui/base/child.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"
#include "ui/client/client_race_windows.h"
#include "ui/base/command_ids.h"
#include "ui/base/edit_box.h"
#include "ui/racedb/enter_window.h"
#include "ui/racedb/results_editor_window.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;
using qvtest::ModalAnswers;

class ClientResultsEditorWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        saved_ = Settings;
        ui::HeadlessUi::instance().reset();
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
        Settings = saved_;
    }

    // Serves the race; with a role, the user "desk1" logs on with it.
    void serve(std::optional<protocol::RoleRecord> role = std::nullopt) {
        qvtest::serveWorkstation(server, role, frame, answers);
    }

    // The open results editor, or null.
    ResultsEditorWindow* editor() { return qvtest::shownResultsEditor(*frame); }

    // R in the race window, then the 5K (the second event) from the events pop-up.
    ResultsEditorWindow* openByKeys() { return qvtest::openFiveKEditorByKeys(*frame); }

    void press(const std::string& keys, const char* what, const std::function<bool()>& done) {
        qvtest::pressKeys(keys);
        EXPECT_TRUE(waitUntil(done, 10s)) << "after " << keys << ", still waiting for " << what;
    }

    bool resultsEnabled() {
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        const int at = frame->GetMenuBar()->FindMenuItem("Database", "Results");
        return at != wxNOT_FOUND && frame->GetMenuBar()->IsEnabled(CM_RESULTS);
    }

    // A second workstation's link; on a server with users it logs on as desk1.
    std::unique_ptr<TCPClient> secondDesk() {
        LinkOptions options;
        options.replyTimeout = 10s;
        auto link = std::make_unique<TCPClient>("127.0.0.1", server.port(), options);
        LogonQuestions desk1;
        desk1.askLogon = [](std::string& name, std::string& password) {
            name = "desk1";
            password = "Secret1";
            return true;
        };
        EXPECT_EQ(link->Hello(getVersionString(), "", desk1), TCPClient::LogonStatus::Ok);
        return link;
    }

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    MainFrame* frame = nullptr;
    std::unique_ptr<ModalAnswers> answers;
    ProgramSettings saved_;
};

TEST_F(ClientResultsEditorWithRealKeys, TypedLinesAndCommandsReachTheServerAndF10SavesThem) {
    serve();
    Settings.autoRefresh = true;
    EXPECT_TRUE(resultsEnabled());
    ResultsEditorWindow* e = openByKeys();
    ASSERT_NE(e, nullptr) << "R and the events pop-up opened no editor";
    EXPECT_EQ(e->GetParent()->GetLabel().BeforeFirst('(').Trim(), "Results for event: 5K");
    EXPECT_EQ(e->model().cursor(), 3);

    auto desk = secondDesk();
    RemoteEvent served(*desk, "5K");

    // Bib 103 and a time at the end, in numbers-and-times mode.
    press("F5 ctrl+End 1 0 3 space 3 4 colon 0 0 Return", "the entry on the server",
          [&] { return served.getN_bibs() == 4 && served.getN_times() == 4; });
    EXPECT_EQ(served.getFin(4), 3);
    EXPECT_EQ(served.getTime(4), 204000);
    EXPECT_TRUE(e->commandLine()->IsEmpty());

    // @ADD 5 adds 5 s to every time.
    const int first = served.getTime(1);
    press("at A D D space 5", "the typed command", [&] { return e->commandLine()->GetValue() == "@ADD 5"; });
    press("Return", "the times moved", [&] { return served.getTime(4) == 204500; });
    EXPECT_EQ(served.getTime(1), first + 500);

    // The server's sorts are refused; the finish order stays.
    press("alt+t", "the refusal", [&] { return !ui::HeadlessUi::instance().boxes().empty(); });
    EXPECT_EQ(ui::HeadlessUi::instance().boxes().front().text, "Sort by time can only be done from QVServer.");
    EXPECT_EQ(served.getFin(1), 1);

    // F10: the server saves the event's files.
    press("F10", "the server's files", [&] { return qvtest::resultFileValues(server / "5K.FN2", 2).size() == 4; });
    EXPECT_EQ(qvtest::resultFileValues(server / "5K.FN2", 2), (std::vector<int>{1, 2, 5, 3}));
    EXPECT_EQ(qvtest::resultFileValues(server / "5K.TM4", 4).back(), 204500);

    // A finisher and time stored by the second desk show within the 1 s refresh.
    ASSERT_EQ(served.setFin(2), kResultsOk);
    ASSERT_EQ(served.setTime(210000), kResultsOk);
    const auto stored = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitUntil([&] { return e->model().cursor() == 5; }, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - stored, 1500ms);

    // Alt+1 closes this editor and opens the first event's by message 27777.
    press("alt+1", "the Start editor", [&] {
        ResultsEditorWindow* now = editor();
        return now && now->model().event().name == "Start";
    });
    ResultsEditorWindow* start = editor();
    ASSERT_NE(start, nullptr);
    qvtest::focusForKeys(*start);
    ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*start); }, 10s));
    press("Escape", "the editor closed", [&] { return editor() == nullptr; });
}

// With "Auto refresh" off (its default) the editor still follows the server within a second: a
// cursor on the end row stays on it as finishers arrive, and one elsewhere stays while the
// new finisher's row is painted.
TEST_F(ClientResultsEditorWithRealKeys, WithoutAutoRefreshTheRowsFollowTheServerWithinASecond) {
    serve();
    Settings.autoRefresh = false;
    ResultsEditorWindow* e = openByKeys();
    ASSERT_NE(e, nullptr);
    auto desk = secondDesk();
    RemoteEvent served(*desk, "5K");
    // The cursor opens on the end row already: the keys are waited for, so that none arrives late
    // and moves the cursor in the refresh's place.
    ASSERT_TRUE(qvtest::pressKeysAndWait("F3 ctrl+End"));
    const int finishers = served.getN_bibs();
    ASSERT_EQ(e->model().cursor(), finishers);
    ASSERT_EQ(served.setFin(2), kResultsOk);
    ASSERT_EQ(served.setTime(210000), kResultsOk);
    auto stored = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitUntil([&] { return e->model().cursor() == finishers + 1; }, 5s))
        << "the cursor stayed at " << e->model().cursor();
    EXPECT_LT(std::chrono::steady_clock::now() - stored, 1500ms);
    // Away from the end: the cursor stays, and the new finisher is counted below.
    ASSERT_TRUE(qvtest::pressKeysAndWait("ctrl+Home"));
    ASSERT_EQ(e->model().cursor(), 0);
    ASSERT_GT(e->paintedRows(), finishers + 2) << "the new row would be out of view";
    ASSERT_EQ(served.setFin(5), kResultsOk);
    stored = std::chrono::steady_clock::now();
    // The model reads the server's counts whenever it is asked: the rows painted are what counts.
    const auto newRowShown = [&] {
        for (const EditorRow& row : e->shownRows())
            if (row.place == finishers + 2) return row.bibText.find_first_not_of(' ') != std::string::npos;
        return false;
    };
    EXPECT_TRUE(waitUntil(newRowShown, 5s)) << "the new finisher's row was not painted";
    EXPECT_LT(std::chrono::steady_clock::now() - stored, 1500ms);
    EXPECT_EQ(e->model().cursor(), 0);
}

// The editor's menus are QVServer's menu of the editor, merged into the workstation's bar as
// QVServer merges them: the editor's File, Options, Database, Listings and Results take the
// place of the main menu's File, Database and Listings (the editor's Online, which a
// workstation does not serve, is left off); the main menu's Tools, Window and Help stay, as in
// QVServer. Results lists the events, as QVServer's does.
TEST_F(ClientResultsEditorWithRealKeys, TheEditorsMenusAreQVServersMergedIntoTheMainMenu) {
    serve();
    ResultsEditorWindow* e = openByKeys();
    ASSERT_NE(e, nullptr);
    auto* child = dynamic_cast<Child*>(e->GetParent());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetMenuBar(), nullptr) << "a second menu built for the workstation's editor";
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    auto titles = [&] {
        std::vector<std::string> shown;
        for (size_t i = 0; i < bar->GetMenuCount(); ++i) shown.push_back(bar->GetMenuLabelText(i).ToStdString());
        return shown;
    };
    const std::vector<std::string> expected{"File", "Options", "Database", "Listings", "Results", "Tools", "Window", "Help"};
    EXPECT_TRUE(waitUntil([&] { return titles() == expected; }, 5s)) << ::testing::PrintToString(titles());
    EXPECT_NE(bar->FindItem(RE_SAVE_BOTH), nullptr);
    EXPECT_NE(bar->FindItem(CM_HELP_CONTENTS), nullptr);
    EXPECT_NE(bar->FindItem(CM_PREFERENCES), nullptr) << "no Tools";
    // Results lists the race's events, each opening its editor.
    const int at = bar->FindMenu("Results");
    ASSERT_NE(at, wxNOT_FOUND);
    wxMenu* results = bar->GetMenu(static_cast<size_t>(at));
    ASSERT_GT(results->GetMenuItemCount(), 0u);
    for (wxMenuItem* item : results->GetMenuItems())
        EXPECT_GT(item->GetId(), CM_MENU_CHOICE_FIRST) << item->GetItemLabelText();
    // The race window's keys back: the workstation's own menus again.
    child->Close(true);
    const std::vector<std::string> own{"File", "Database", "Listings", "Tools", "Window", "Help"};
    EXPECT_TRUE(waitUntil([&] { return titles() == own; }, 5s)) << ::testing::PrintToString(titles());
}

// A workstation reloads one event at a time, on the server: its editor's Load All Events is
// grey and says it is QVServer's. The timer who goes down its menu with the keys passes it by
// and is asked nothing.
TEST_F(ClientResultsEditorWithRealKeys, LoadAllEventsIsGreyAndSaysItIsQVServers) {
    qvtest::WindowManager wm;
    ASSERT_TRUE(wm.running());
    serve();
    ResultsEditorWindow* e = openByKeys();
    ASSERT_NE(e, nullptr);
    wxMenuItem* item = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (item = frame->GetMenuBar()->FindItem(RE_LOAD_ALL_EVENTS)) != nullptr; }, 5s));
    wxMenu* loads = item->GetMenu();
    int opened = 0, closed = 0, ran = 0;
    bool loadsOpened = false, allChosen = false;
    std::vector<int> chosen;
    frame->Bind(wxEVT_MENU_OPEN, [&](wxMenuEvent& m) {
        ++opened;
        loadsOpened = loadsOpened || m.GetMenu() == loads;
        m.Skip();
    });
    frame->Bind(wxEVT_MENU_CLOSE, [&](wxMenuEvent& m) {
        ++closed;
        m.Skip();
    });
    frame->Bind(wxEVT_MENU_HIGHLIGHT, [&](wxMenuEvent& m) {
        if (m.GetMenuId() > 0) chosen.push_back(m.GetMenuId());
        allChosen = allChosen || m.GetMenuId() == RE_LOAD_ALL_EVENTS;
        m.Skip();
    });
    e->Bind(
        wxEVT_MENU,
        [&](wxCommandEvent& c) {
            ++ran;
            c.Skip();
        },
        RE_LOAD_ALL_EVENTS);
    ui::HeadlessUi::instance().reset();
    // File, then Load Numbers && Times (its items drop down as it is chosen).
    press("alt+f Down", "Load Numbers && Times", [&] { return loadsOpened; });
    EXPECT_FALSE(item->IsEnabled()) << "Load All Events is offered";
    EXPECT_EQ(item->GetItemLabelText(), "Load All Events (on QVServer only)");
    // Into its items and down past the last: Numbers, Times, Both, and round to Numbers again.
    press("Right Down Down Down", "the items chosen in turn", [&] { return chosen.size() >= 4; });
    EXPECT_FALSE(allChosen) << "the grey item could be chosen";
    EXPECT_EQ(chosen, (std::vector<int>{RE_LOAD_NUMBERS, RE_LOAD_TIMES, RE_LOAD_BOTH, RE_LOAD_NUMBERS}));
    press("Escape", "the menus to close", [&] { return closed >= opened; });
    EXPECT_EQ(ran, 0) << "the grey item ran";
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
    // Were the command to come, it says where it is made.
    wxCommandEvent all(wxEVT_MENU, RE_LOAD_ALL_EVENTS);
    e->ProcessWindowEvent(all);
    ASSERT_EQ(ui::HeadlessUi::instance().boxes().size(), 1u);
    EXPECT_EQ(ui::HeadlessUi::instance().boxes()[0].text, kLoadAllEventsElsewhere);
}

// Alt+E on a finisher opens data entry at that runner's record, as in QVServer's editor.
TEST_F(ClientResultsEditorWithRealKeys, AltEOpensDataEntryAtTheFinishersRecord) {
    serve();
    ResultsEditorWindow* e = openByKeys();
    ASSERT_NE(e, nullptr);
    const int record = e->model().event().getFin(3);
    ASSERT_GT(record, 0);
    press("Up", "the third finisher", [&] { return e->model().cursor() == 2; });
    press("alt+e", "data entry at the finisher's record",
          [&] { return EnterWindow::current() && EnterWindow::current()->model().currentRecord() == record; });
}

TEST_F(ClientResultsEditorWithRealKeys, CtrlPPrintsNothingWhilePastePrintsTheEntry) {
    qvtest::writeFile(server / "INSTRES", "MESSAGE             Result\r\nFIELD               Name\r\n");
    qvtest::TempDir out;
    const std::filesystem::path pdf = out / "printed.pdf";
    qvtest::ScopedSetting toFile{"Print to file", pdf.string()};
    serve();
    ResultsEditorWindow* e = openByKeys();
    ASSERT_NE(e, nullptr);
    auto printed = [&] {
        std::error_code error;
        return std::filesystem::exists(pdf, error) && std::filesystem::file_size(pdf, error) > 0;
    };
    // Paste prints the entry at the cursor: printing works here.
    press("ctrl+Home", "the first place", [&] { return e->model().cursor() == 0; });
    wxCommandEvent paste(wxEVT_MENU, CM_EDIT_PASTE);
    e->ProcessWindowEvent(paste);
    ASSERT_TRUE(waitUntil(printed, 20s)) << "Paste printed nothing";
    std::filesystem::remove(pdf);
    qvtest::focusForKeys(*e);
    ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*e); }, 10s));
    // Ctrl+P, then a key that shows it was handled: nothing printed.
    qvtest::pressKeys("ctrl+p");
    press("Down", "the key after Ctrl+P", [&] { return e->model().cursor() == 1; });
    EXPECT_FALSE(waitUntil(printed, 3s)) << "Ctrl+P printed";
}

TEST_F(ClientResultsEditorWithRealKeys, ALostServerClosesTheEditorAndTheRaceWithoutABox) {
    serve();
    Settings.autoRefresh = true;
    frame->workspace()->openResults(0, 2);
    ASSERT_TRUE(waitUntil([&] { return editor() != nullptr; }, 10s));
    server.kill();
    EXPECT_TRUE(waitUntil([&] { return editor() == nullptr && !workstationOf(frame)->raceOpen(); }, 10s));
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
}

TEST_F(ClientResultsEditorWithRealKeys, ARefreshWhoseRequestFailsClosesTheConnectionAndRestartsTheMainTimers) {
    serve();
    Settings.autoRefresh = true;
    ASSERT_NE(qvtest::openResultsEditor(*frame, 2), nullptr);
    ASSERT_TRUE(waitUntil([&] { return editor() && editor()->paintings() > 0; }, 10s));
    server.kill();
    // The refresh timer (3) fires before anything else asks the server: its request fails.
    wxTimer timer;
    wxTimerEvent tick(timer);
    tick.SetId(3);
    editor()->ProcessWindowEvent(tick);
    ASSERT_TRUE(waitUntil([&] { return editor() == nullptr && !workstationOf(frame)->raceOpen(); }, 10s));
    // Commands 27 and 11914: the connection closed, the clock and polling tick again without a race.
    const long ticks = workstationOf(frame)->mainTicks();
    EXPECT_TRUE(waitUntil([&] { return workstationOf(frame)->mainTicks() > ticks + 2; }, 5s)) << "the main timer stayed stopped";
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
}

TEST_F(ClientResultsEditorWithRealKeys, ARoleWithoutResultsAccessOpensNoEditor) {
    protocol::RoleRecord role("Timer");
    role.results.access = 0;
    serve(role);
    EXPECT_FALSE(resultsEnabled());
    frame->workspace()->openResults(0, 2);
    pump();
    EXPECT_EQ(editor(), nullptr);
}

// A role that may look at the results but change nothing: a typed bib, and a number the race
// does not hold answered Yes to its adding, are refused by the server, and the status bar says
// so with the right the role lacks (beside the editor's own word).
TEST_F(ClientResultsEditorWithRealKeys, WhatTheServerRefusesALookingRoleIsToldWithTheMissingRight) {
    protocol::RoleRecord role("Viewer");
    role.results.edit = 0;
    role.init_timers = 0;
    role.enter.create = 0;
    role.browse.create = 0;
    serve(role);
    ResultsEditorWindow* e = openByKeys();
    ASSERT_NE(e, nullptr);
    auto desk = secondDesk();
    RemoteEvent served(*desk, "5K");
    const int finishers = served.getN_bibs();
    struct Case {
        const char* keys;
        std::string told;
        bool added;  // a number not found, answered Yes to its adding
    };
    const Case cases[] = {
        {"F3 ctrl+End 1 0 3 Return",
         "Refused: the role \"Viewer\" lacks the right Results: Edit (a change of the results of 5K).", false},
        {"F3 ctrl+End 9 8 7 6 Return",
         "Refused: the role \"Viewer\" lacks the right Data entry: Create, Results: Edit or Initialize timers (a new "
         "runner).",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ui::HeadlessUi::instance().setPaneText(ui::StatusPane::Status, "");
        if (c.added) ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);
        press(c.keys, "the refusal told",
              [&] { return ui::HeadlessUi::instance().paneText(ui::StatusPane::Status) == c.told; });
        EXPECT_EQ(ui::HeadlessUi::instance().paneText(ui::StatusPane::Status), c.told);
        EXPECT_EQ(served.getN_bibs(), finishers);
    }
    // The status bar's message pane shows a refusal up to the right the role lacks, at least.
    wxStatusBar* bar = frame->GetStatusBar();
    ASSERT_NE(bar, nullptr);
    wxRect pane;
    ASSERT_TRUE(bar->GetFieldRect(1, pane));
    const std::string upToTheRight = cases[0].told.substr(0, cases[0].told.find(" (a change"));
    EXPECT_GE(pane.width, bar->GetTextExtent(upToTheRight).x)
        << "the refusal is cut before the right in a window " << frame->GetSize().x << " wide";
}

// The server's disk is full: F10 is refused at once and the status bar says so, as other
// refusals; what was typed stays on the server, and the editor goes on.
TEST_F(ClientResultsEditorWithRealKeys, F10OnAFullDiskIsToldInTheStatusBar) {
    qvtest::SmallDisk disk(server.folder(), 16 * 1024 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    serve();
    ResultsEditorWindow* e = openByKeys();
    ASSERT_NE(e, nullptr);
    auto desk = secondDesk();
    RemoteEvent served(*desk, "5K");
    ASSERT_TRUE(disk.fill());
    press("F5 ctrl+End 1 0 3 space 3 4 colon 0 0 Return", "the entry on the server",
          [&] { return served.getN_bibs() == 4 && served.getN_times() == 4; });
    const std::string told = "The server refused saving the results of 5K.";
    press("F10", "the refusal told", [&] { return ui::HeadlessUi::instance().paneText(ui::StatusPane::Status) == told; });
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
    EXPECT_EQ(served.getN_bibs(), 4);
    EXPECT_EQ(served.getFin(4), 3);
    // Once there is room, F10 saves.
    disk.release();
    press("F10", "the server's files", [&] { return qvtest::resultFileValues(server / "5K.FN2", 2).size() == 4; });
}

TEST_F(ClientResultsEditorWithRealKeys, ReplacingNumbersAndTimesNeedsTheResultsEditRight) {
    protocol::RoleRecord role("Viewer");
    role.results.edit = 0;
    serve(role);
    frame->workspace()->openResults(0, 2);
    ResultsEditorWindow* e = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (e = editor()) != nullptr; }, 10s));
    auto* child = dynamic_cast<Child*>(e->GetParent());
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(waitUntil([&] { return frame->GetMenuBar()->FindItem(RE_IMPORT_BOTH_REPLACE) != nullptr; }, 5s));
    // The frame's enablers, as its menu asks them.
    auto enabled = [&](int id) {
        wxUpdateUIEvent ask(id);
        ask.SetEventObject(child);
        child->ProcessWindowEvent(ask);
        return !ask.GetSetEnabled() || ask.GetEnabled();
    };
    EXPECT_FALSE(enabled(RE_IMPORT_BOTH_REPLACE));
    EXPECT_TRUE(enabled(RE_IMPORT_BOTH_APPEND));
    // The command itself is refused too: no file dialog opens.
    ModalAnswers fileDialog({ModalAnswers::closeButton()}, 5s);
    wxCommandEvent replace(wxEVT_MENU, RE_IMPORT_BOTH_REPLACE);
    e->ProcessWindowEvent(replace);
    pump();
    EXPECT_EQ(fileDialog.answered(), 0);
    EXPECT_FALSE(fileDialog.timedOut());
}

// A numbers-mode timer on a workstation: bibs typed in F3 on the end row, the push button's
// times stored by the timing desk as they come. File > Save Numbers & Times > Numbers, more
// push times and bibs, a wrong one among them, then File > Load Numbers & Times > Numbers:
// the numbers come back as saved, every push time stays, the times whose bibs went wait for
// them, the timer is told so in the editor's line and its notice, and the bibs typed again
// take those times in turn.
TEST_F(ClientResultsEditorWithRealKeys, SaveNumbersAWrongBibAndLoadNumbersWhilePushTimesCome) {
    qvtest::WindowManager wm;
    ASSERT_TRUE(wm.running());
    server.addRunners(5);  // bibs 1001 to 1005, records 6 to 10
    serve();
    Settings.autoRefresh = true;
    ResultsEditorWindow* e = openByKeys();
    ASSERT_NE(e, nullptr);
    auto desk = secondDesk();
    RemoteEvent served(*desk, "5K");
    int pushes = 0;
    auto push = [&](int time) {
        const std::optional<std::string> request = protocol::resultsRequest(
            "5K", protocol::results_op::kStoreRead, {"2", "0", std::to_string(time), "push-" + std::to_string(++pushes)});
        ASSERT_TRUE(request && resultsStoredRead(*desk, *request)) << "push " << time;
    };
    auto held = [&] {
        return std::make_pair(served.getFinsInNewlyAllocatedArray(0, served.getN_bibs()).value_or(std::vector<int>{}),
                              served.getTimesInNewlyAllocatedArray(0, served.getN_times()).value_or(std::vector<int>{}));
    };
    press("F3 ctrl+End 1 0 0 1 Return", "bib 1001", [&] { return served.getN_bibs() == 4; });
    push(3700000);
    press("1 0 0 2 Return", "bib 1002", [&] { return served.getN_bibs() == 5; });
    push(3700100);
    press("alt+f Right Return", "Save numbers", [&] { return qvtest::resultFileValues(server / "5K.FN2", 2).size() == 5; });
    push(3700200);
    press("1 0 0 3 Return", "bib 1003", [&] { return served.getN_bibs() == 6; });
    push(3700300);
    press("1 0 0 5 Return", "a wrong bib", [&] { return served.getN_bibs() == 7; });
    ASSERT_EQ(held().first, (std::vector<int>{1, 2, 5, 6, 7, 8, 10}));

    ui::HeadlessUi::instance().reset();
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);
    press("alt+f Down Right Return", "Load numbers", [&] { return served.getN_bibs() == 5; });
    const std::vector<int> times = {180000, 190050, 201234, 3700000, 3700100, 3700200, 3700300};
    EXPECT_EQ(held(), std::make_pair(std::vector<int>{1, 2, 5, 6, 7}, times));
    const std::string told = "Reloaded the bib numbers of 5K: kept 2 reads stored since the files were written; 2 "
                             "typed entries went; 2 times wait for their runners";
    EXPECT_EQ(ui::HeadlessUi::instance().paneText(ui::StatusPane::Status), told);
    const auto notices = ui::HeadlessUi::instance().notices();
    EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [&](const auto& n) { return n.text == told; }))
        << "the whole of it is not in a notice";
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::vector<std::string> lines = e->shownStatus();
            return std::find(lines.begin(), lines.end(), "Reloaded the bib numbers of 5K: see the notice") != lines.end();
        },
        5s))
        << "the editor's line does not say where to read it";

    press("1 0 0 3 Return 1 0 0 4 Return", "the bibs typed again", [&] { return served.getN_bibs() == 7; });
    EXPECT_EQ(held(), std::make_pair(std::vector<int>{1, 2, 5, 6, 7, 8, 9}, times));
}

// Bibs typed in F3 with the push button's times, and QVServer killed before any save (it
// saves nothing by itself here): started again, it holds every place as the editor showed it.
TEST_F(ClientResultsEditorWithRealKeys, BibsTypedWithPushTimesOutliveAKillOfTheServer) {
    server.addRunners(3);
    serve();
    Settings.autoRefresh = true;
    ResultsEditorWindow* e = openByKeys();
    ASSERT_NE(e, nullptr);
    auto desk = secondDesk();
    RemoteEvent served(*desk, "5K");
    int pushes = 0;
    auto push = [&](int time) {
        const std::optional<std::string> request = protocol::resultsRequest(
            "5K", protocol::results_op::kStoreRead, {"2", "0", std::to_string(time), "kill-" + std::to_string(++pushes)});
        ASSERT_TRUE(request && resultsStoredRead(*desk, *request)) << "push " << time;
    };
    push(3700000);
    press("F3 ctrl+End 1 0 0 1 Return", "bib 1001", [&] { return served.getN_bibs() == 4; });
    press("1 0 0 2 Return", "bib 1002", [&] { return served.getN_bibs() == 5; });
    push(3700100);
    push(3700200);
    press("1 0 0 3 Return", "bib 1003", [&] { return served.getN_bibs() == 6; });
    const std::vector<int> fins = {1, 2, 5, 6, 7, 8}, times = {180000, 190050, 201234, 3700000, 3700100, 3700200};
    ASSERT_EQ(served.getFinsInNewlyAllocatedArray(0, 6), fins);
    ASSERT_EQ(served.getTimesInNewlyAllocatedArray(0, 6), times);
    ASSERT_TRUE(waitUntil([&] { return e->model().event().getN_bibs() == 6; }, 10s)) << "the editor did not show them";

    // The workstation closes (a server started again from this process would take its link
    // to the race for its own), and the server dies.
    desk.reset();
    frame->Destroy();
    frame = nullptr;
    pump();
    server.kill();
    ASSERT_TRUE(server.start());
    auto again = secondDesk();
    RemoteEvent restarted(*again, "5K");
    EXPECT_EQ(restarted.getFinsInNewlyAllocatedArray(0, restarted.getN_bibs()), fins);
    EXPECT_EQ(restarted.getTimesInNewlyAllocatedArray(0, restarted.getN_times()), times);
}

}  // namespace
