// The workstation's data entry over the real server (in a process of its own), driven with real
// keys: E in the race window opens QVServer's data-entry window; a runner typed in and saved
// with F12 lands in the server's data file with the race's update rules applied; a duplicate
// bib is refused; the pages and F3 walk the server's records; a save whose request fails
// leaves the screen as typed.

#include "client/core/client_settings.h"
#include "core/settings.h"
#include "racedb/record_engine.h"
#include "client/gui/served_workstation_helpers.h"
#include "support/gui/real_keys_helpers.h"
#include "support/served_race_helpers.h"
#include "support/wx_test_env.h"
#include "apps/qvclient/client_wiring.h"
#include "ui/client/workstation.h"
#include "ui/main_frame.h"
#include "ui/base/command_ids.h"
#include "ui/racedb/enter_window.h"
#include "server/clients_table.h"
#include "server/password_hash.h"
#include "server/roles_table.h"
#include "server/server_tls.h"
#include "support/gui/logon_answer_helpers.h"
#include "ui/racedb/browse_window.h"

#include <gtest/gtest.h>

#include <thread>

#include <fstream>
#include <functional>

namespace {

using namespace std::chrono_literals;
using qvtest::ModalAnswers;

// The boxes of the tests, with a look at the window while a box is up.
struct EntryWatchingUi : ui::HeadlessUi {
    ui::BoxAnswer showMessageBox(ui::BoxKind kind, const std::string& caption, const std::string& text) override {
        if (onBox) onBox(text);
        return HeadlessUi::showMessageBox(kind, caption, text);
    }
    std::function<void(const std::string&)> onBox;
};

class ClientDataEntryWithRealKeys : public qvtest::WxTest {
protected:
    void SetUp() override {
        ui::HeadlessUi::instance().reset();
        ui::installUiHost(&ui);
        // The new screen after a save stays blank: no next bib is put in.
        autoIncrement = Settings.autoIncrementBibs;
        Settings.autoIncrementBibs = false;
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        pump();
        ui::installUiHost(&ui::HeadlessUi::instance());
        Settings.autoIncrementBibs = autoIncrement;
    }

    // Serves the race; with a role, the user "desk1" logs on with it.
    void serve(std::optional<protocol::RoleRecord> role = std::nullopt) {
        qvtest::serveWorkstation(server, role, frame, answers);
    }

    bool entryEnabled() {
        frame->UpdateWindowUI(wxUPDATE_UI_RECURSE);
        return frame->GetMenuBar()->IsEnabled(CM_ENTER_EDIT_NAMES);
    }

    // E typed into the race window; the data-entry window it opened, holding the keys.
    EnterWindow* openEntry() {
        qvtest::focusForKeys(*frame);
        if (!waitUntil([&] { return qvtest::holdsKeys(*frame); }, 10s)) return nullptr;
        qvtest::pressKeys("e");
        if (!waitUntil([&] { return EnterWindow::current() != nullptr; }, 10s)) return nullptr;
        EnterWindow* window = EnterWindow::current();
        qvtest::focusForKeys(*window);
        if (!waitUntil([&] { return qvtest::holdsKeys(*window); }, 10s)) return nullptr;
        window->model().focusFirstField();
        return window;
    }

    void press(const std::string& keys, const char* what, const std::function<bool()>& done) {
        qvtest::pressKeys(keys);
        EXPECT_TRUE(waitUntil(done, 10s)) << "after " << keys << ", still waiting for " << what;
    }

    // The race served to the role, data entry opened on a new entrant, and runner 106 "NEW"
    // typed in; null when the window did not open.
    EnterWindow* newRunnerTypedBy(const protocol::RoleRecord& role) {
        serve(role);
        EnterWindow* window = openEntry();
        if (!window || window->model().currentRecord() != -1) return nullptr;
        press("1 0 6 Tab N E W", "the name typed", [&] { return shown(*window, "Name") == "NEW"; });
        return window;
    }

    // The data field after the label.
    FieldDef* field(EnterWindow& window, const char* name) {
        for (FieldDef* f = window.model().database().form; f; f = f->next)
            if (isDataField(f) && f->name && std::string(f->name) == name) return f;
        return nullptr;
    }
    std::string shown(EnterWindow& window, const char* name) {
        FieldDef* f = field(window, name);
        return f ? window.fieldText(*f).text : "<no field " + std::string(name) + ">";
    }
    bool boxShown(const std::string& text) {
        for (const ui::HeadlessUi::ShownBox& box : ui.boxes())
            if (box.text == text) return true;
        return false;
    }

    std::vector<std::string> serverRecords() { return qvtest::dataFileRecords(server / "RUN5K.DTA"); }
    // F12 on record `record` (-1: a new runner) once the server is gone.
    void failedSaveKeepsTheScreen(int record);

    EntryWatchingUi ui;
    bool autoIncrement = true;
    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    MainFrame* frame = nullptr;
    std::unique_ptr<ModalAnswers> answers;
};

TEST_F(ClientDataEntryWithRealKeys, ARunnerTypedInIsAddedOnTheServerWithTheRulesAppliedAndADuplicateBibIsRefused) {
    serve();
    EXPECT_TRUE(entryEnabled());
    EnterWindow* window = openEntry();
    ASSERT_NE(window, nullptr) << "E opened no data-entry window";
    EXPECT_FALSE(entryEnabled()) << "a second data-entry window";
    EXPECT_EQ(window->model().currentRecord(), -1);
    // The server's counts: four live entrants with a bib, its live count less the unregistered
    // runner's record (the server built its index of records for the connection: no record is
    // left out of the count for it).
    EXPECT_EQ(window->model().statusText(), "Entries:     4  Records:     4  ");

    ASSERT_EQ(serverRecords().size(), 6u);
    // Tab goes from field to field; a full field moves on by itself.
    press("1 0 6 Tab N E W space R U N N E R Tab M 1 9 9 0 minus 0 1 minus 0 1", "the date typed",
          [&] { return shown(*window, "DOB") == "1990-01-01"; });
    EXPECT_EQ(shown(*window, "Name"), "NEW RUNNER");
    press("F12", "the runner in the server's file", [&] { return serverRecords().size() == 7u; });
    ASSERT_EQ(serverRecords().size(), 7u);
    const std::string added = serverRecords()[6];
    EXPECT_EQ(added.substr(0, 5), "  106");
    EXPECT_EQ(added.substr(5, 20), "NEW RUNNER          ");
    EXPECT_EQ(added.substr(25, 11), "M1990-01-01");
    // The race's update rules ran on the workstation: the age on the race date and the
    // division from the rules' table.
    EXPECT_EQ(added.substr(36, 3), " 34");
    EXPECT_EQ(added.substr(39, 6), "M0139 ");
    // F12 leaves a fresh screen for the next runner.
    EXPECT_EQ(window->model().currentRecord(), -1);
    EXPECT_EQ(window->model().lastSavedBib(), 106);
    EXPECT_TRUE(waitUntil([&] { return shown(*window, "Name").empty(); }, 5s)) << shown(*window, "Name");
    EXPECT_TRUE(ui.boxes().empty()) << ui.boxes().front().text;

    // Another runner with bib 101: the server holds it already.
    press("Home", "the first field", [&] { return window->focusedField() == field(*window, "Bib"); });
    press("1 0 1 Tab D U P", "the name typed", [&] { return shown(*window, "Name") == "DUP"; });
    press("F12", "the refusal", [&] { return !ui.boxes().empty(); });
    ASSERT_FALSE(ui.boxes().empty());
    EXPECT_EQ(ui.boxes().front().text, "Field 'Bib' must be unique.");
    EXPECT_EQ(serverRecords().size(), 7u);
    EXPECT_EQ(window->model().currentRecord(), -1);
    EXPECT_EQ(shown(*window, "Name"), "DUP") << "the refused runner stays on the screen as typed";
}

// The data-entry window brings the race's menus with it in QVServer; the workstation's bar keeps
// its own menus while it is active.
TEST_F(ClientDataEntryWithRealKeys, TheWorkstationsMenusStayOnTheBarWhileDataEntryIsActive) {
    serve();
    const auto titles = [&] {
        std::vector<std::string> shown;
        wxMenuBar* bar = frame->GetMenuBar();
        for (size_t i = 0; bar && i < bar->GetMenuCount(); ++i) shown.push_back(bar->GetMenuLabelText(i).ToStdString());
        return shown;
    };
    const std::vector<std::string> own{"File", "Database", "Listings", "Tools", "Window", "Help"};
    ASSERT_EQ(titles(), own);
    ASSERT_NE(openEntry(), nullptr) << "E opened no data-entry window";
    ASSERT_TRUE(waitUntil([&] { return frame->GetActiveChild() != nullptr; }, 10s));
    // The bar is built again, if at all, once the activation is through.
    pump();
    EXPECT_EQ(titles(), own);
}

// A field in proper case is cased on the workstation as the server cases it at the save: '('
// starts a word and the " II" of a name is kept, so what the timer sees is what is stored.
TEST_F(ClientDataEntryWithRealKeys, AProperCaseNameShowsAsTheServerStoresIt) {
    qvtest::writeFile(server / "RUN5K.val.xml",
                      "<fields>\n\t<field name=\"Name\">\n\t\t<required/>\n\t\t<case>proper</case>\n\t</field>\n"
                      "\t<field name=\"DOB\">\n\t\t<date/>\n\t</field>\n</fields>\n");
    serve();
    EnterWindow* window = openEntry();
    ASSERT_NE(window, nullptr);
    press("1 0 7 Tab o apostrophe b r i e n space parenleft j i m parenright space i i", "the name typed",
          [&] { return shown(*window, "Name").size() == 16; });
    EXPECT_EQ(shown(*window, "Name"), "O'Brien (Jim) II");
    press("F12", "the runner in the server's file", [&] { return serverRecords().size() == 7u; });
    ASSERT_EQ(serverRecords().size(), 7u);
    EXPECT_EQ(serverRecords()[6].substr(5, 20), "O'Brien (Jim) II    ");
}

TEST_F(ClientDataEntryWithRealKeys, PagesAndF3WalkTheServersRecordsAndTheRefusedKeysOnlyWarn) {
    serve();
    EnterWindow* window = openEntry();
    ASSERT_NE(window, nullptr);
    // The server's order: by bib, the deleted record left out, wrapping round.
    struct Step {
        const char* key;
        int record;
        const char* name;
    };
    const Step steps[] = {
        {"Page_Down", 1, "JOHN SMITH"}, {"Page_Down", 2, "MARY JONES"},  {"Page_Up", 1, "JOHN SMITH"},
        {"Page_Up", 5, "BOB ADAMS"}, {"ctrl+Home", 1, "JOHN SMITH"}, {"ctrl+End", 5, "BOB ADAMS"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.key);
        press(step.key, "the record shown", [&] { return window->model().currentRecord() == step.record; });
        EXPECT_EQ(shown(*window, "Name"), step.name);
    }
    EXPECT_EQ(window->model().statusText(), "Entries:     4  Records:     4 Curr Rec:     5  ");

    // F3 searches the focused field's text up to the caret on the server.
    FieldDef* name = field(*window, "Name");
    ASSERT_NE(name, nullptr);
    window->focus(*name);
    window->setFieldText(*name, {"ANN", 3});
    press("F3", "the runner found", [&] { return window->model().currentRecord() == 3; });
    EXPECT_EQ(shown(*window, "Name"), "ANN SMITHERS");
    EXPECT_TRUE(window->model().statusText().ends_with("Database Wrapped")) << window->model().statusText();

    // F2 and F5 only say why not; the record stays on the server.
    const std::vector<std::string> before = serverRecords();
    struct Refused {
        const char* key;
        const char* text;
    };
    for (const Refused& refused : {Refused{"F2", "Can not delete a record from a Quoravel client.\nUse Browse to delete."},
                                   Refused{"F5", "Can not clear a record from a Quoravel client"}}) {
        ui.reset();
        press(refused.key, refused.text, [&] { return boxShown(refused.text); });
    }
    EXPECT_EQ(serverRecords(), before);
    EXPECT_EQ(window->model().currentRecord(), 3);
}

TEST_F(ClientDataEntryWithRealKeys, AShownRecordTakingAnotherRecordsBibIsRefusedWhereverThatRecordLies) {
    serve();
    EnterWindow* window = openEntry();
    ASSERT_NE(window, nullptr);
    window->showRecordNumber(3, false);
    ASSERT_EQ(window->model().currentRecord(), 3);
    FieldDef* bib = field(*window, "Bib");
    ASSERT_NE(bib, nullptr);
    const std::vector<std::string> before = serverRecords();
    for (const char* taken : {"101", "105"}) {  // records 1 and 5: before and after record 3
        SCOPED_TRACE(taken);
        window->focus(*bib);
        window->setFieldText(*bib, {taken, 3});
        ui.reset();
        press("F4", "the refusal", [&] { return !ui.boxes().empty(); });
        ASSERT_FALSE(ui.boxes().empty());
        EXPECT_EQ(ui.boxes().front().text, "Field 'Bib' must be unique.");
        EXPECT_EQ(window->model().currentRecord(), 3);
    }
    EXPECT_EQ(serverRecords(), before);
}

TEST_F(ClientDataEntryWithRealKeys, TypeAheadAndDatabaseSearchListTheServersRecords) {
    // A second name starting "MA", as record 6.
    {
        std::ofstream dta(server / "RUN5K.DTA", std::ios::binary | std::ios::app);
        dta << "  107MARTIN LOW          M1985-01-01         CHIP01072020-01-01T00:00:00\r\n";
    }
    serve();
    EnterWindow* window = openEntry();
    ASSERT_NE(window, nullptr);
    FieldDef* name = field(*window, "Name");
    ASSERT_NE(name, nullptr);
    struct Case {
        const char* what;
        bool typeAhead;  // else a database-search field
        bool completed;  // the field takes a matching name from the server
    };
    for (const Case& c : {Case{"type ahead", true, true}, Case{"database search", false, false}}) {
        SCOPED_TRACE(c.what);
        // As Field Properties sets them.
        name->typeAhead = c.typeAhead ? 1 : 0;
        name->flags = c.typeAhead ? name->flags & ~kFlagDatabaseSearch : name->flags | kFlagDatabaseSearch;
        window->setFieldText(*name, {"", 0});
        window->focus(*name);
        press("M A", "the pick list", [&] { return window->searchList() != nullptr; });
        ASSERT_NE(window->searchList(), nullptr);
        // The server's matches, by name.
        EXPECT_EQ(window->searchList()->records(), (std::vector<int>{6, 2}));
        const std::string text = shown(*window, "Name");
        if (c.completed) EXPECT_TRUE(text == "MARY JONES" || text == "MARTIN LOW") << text;
        else EXPECT_EQ(text, "MA");
        press("Escape", "the list closed", [&] { return window->searchList() == nullptr; });
    }
}

TEST_F(ClientDataEntryWithRealKeys, AChangeToTheUnregisteredRunnerIsSavedOnlyAfterTwoYeses) {
    serve();
    EnterWindow* window = openEntry();
    ASSERT_NE(window, nullptr);
    FieldDef* name = field(*window, "Name");
    ASSERT_NE(name, nullptr);
    const std::string bandit = serverRecords()[0];
    struct Case {
        const char* what;
        std::vector<ui::BoxAnswer> answers;
        bool saved;
    };
    const Case cases[] = {
        {"no", {ui::BoxAnswer::No}, false},
        {"yes, then no", {ui::BoxAnswer::Yes, ui::BoxAnswer::No}, false},
        {"yes twice", {ui::BoxAnswer::Yes, ui::BoxAnswer::Yes}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record of the "Bandit number" (0), as the browser shows it.
        window->showRecordNumber(0, false);
        ASSERT_EQ(window->model().currentRecord(), 0);
        window->focus(*name);
        window->setFieldText(*name, {"NO NAME", 7});
        ui.reset();
        for (ui::BoxAnswer answer : c.answers) ui.scriptAnswer(answer);
        press("F4", "the questions", [&] { return ui.boxes().size() == c.answers.size(); });
        if (c.saved) {
            EXPECT_EQ(window->model().currentRecord(), 0);
            EXPECT_EQ(serverRecords()[0].substr(5, 20), "NO NAME             ");
        } else {
            // Declined: a new entrant with the defaults, the record untouched.
            EXPECT_EQ(window->model().currentRecord(), -1);
            EXPECT_EQ(shown(*window, "Name"), "");
            EXPECT_EQ(serverRecords()[0], bandit);
        }
    }
}

TEST_F(ClientDataEntryWithRealKeys, TheBrowsersEditEntryOpensDataEntryAtItsRecordWhichFollowsTheBrowser) {
    serve();
    qvtest::focusForKeys(*frame);
    ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*frame); }, 10s));
    qvtest::pressKeys("b");
    ASSERT_TRUE(waitUntil([&] { return qvtest::databaseBrowser(*frame) != nullptr; }, 10s));
    BrowseWindow* browser = qvtest::databaseBrowser(*frame);
    browser->model().setCursor(browser->model().positionOf(2));
    qvtest::focusForKeys(*browser);
    ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*browser); }, 10s));
    press("alt+e", "data entry at the browser's record",
          [&] { return EnterWindow::current() && EnterWindow::current()->model().currentRecord() == 2; });
    ASSERT_NE(EnterWindow::current(), nullptr);
    EXPECT_EQ(shown(*EnterWindow::current(), "Name"), "MARY JONES");
    // The browser's cursor moves: the data-entry window shows its record.
    browser->SetFocus();
    ASSERT_TRUE(waitUntil([&] { return wxWindow::FindFocus() && (wxWindow::FindFocus() == browser ||
                                                                  browser->IsDescendant(wxWindow::FindFocus())); },
                          10s));
    press("Down", "the next record shown", [&] { return EnterWindow::current()->model().currentRecord() == 3; });
    EXPECT_EQ(shown(*EnterWindow::current(), "Name"), "ANN SMITHERS");
}

TEST_F(ClientDataEntryWithRealKeys, ARoleWithoutTheEditRightTypesNothingAndIsToldSo) {
    protocol::RoleRecord look = protocol::RoleRecord::withoutRights("Look");
    look.enter = {0, 1, 0, 0};
    serve(look);
    EnterWindow* window = openEntry();
    ASSERT_NE(window, nullptr);
    // On the fresh screen F12 would add a new entrant: the right it lacks is Create.
    press("F12", "the refusal", [&] {
        return ui.paneText(ui::StatusPane::Status) ==
               "The role \"Look\" may not add entrants: it lacks the right Data entry: Create";
    });
    press("Page_Down", "the first record", [&] { return window->model().currentRecord() == 1; });
    FieldDef* name = field(*window, "Name");
    ASSERT_NE(name, nullptr);
    window->focus(*name);
    const std::vector<std::string> before = serverRecords();
    EXPECT_TRUE(qvtest::pressKeysAndWait("X Y BackSpace BackSpace"));
    EXPECT_EQ(shown(*window, "Name"), "JOHN SMITH");
    // Each refusal is told, with the right the role lacks.
    const std::string told = "The role \"Look\" may not change entrants: it lacks the right Data entry: Edit";
    EXPECT_EQ(ui.paneText(ui::StatusPane::Status), told);
    EXPECT_NE(window->model().statusText().find(told), std::string::npos) << window->model().statusText();
    ui.setPaneText(ui::StatusPane::Status, "");
    EXPECT_TRUE(qvtest::pressKeysAndWait("F12"));
    EXPECT_EQ(serverRecords(), before);
    EXPECT_EQ(ui.paneText(ui::StatusPane::Status), told);
    EXPECT_TRUE(ui.boxes().empty()) << ui.boxes().front().text;
}

TEST_F(ClientDataEntryWithRealKeys, ARoleThatMayCreateButNotEditAddsARunnerAndChangesNoneOnFile) {
    protocol::RoleRecord add = protocol::RoleRecord::withoutRights("Add");
    add.enter = {1, 1, 0, 0};
    // A new runner is typed in and saved.
    EnterWindow* window = newRunnerTypedBy(add);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(serverRecords().size(), 6u);
    press("F12", "the runner in the server's file", [&] { return serverRecords().size() == 7u; });
    ASSERT_EQ(serverRecords().size(), 7u);
    EXPECT_EQ(serverRecords()[6].substr(0, 25), "  106NEW                 ");
    EXPECT_TRUE(ui.boxes().empty()) << ui.boxes().front().text;
    // An entrant on file takes no key, and nothing of it is saved.
    press("Page_Down", "the first record", [&] { return window->model().currentRecord() == 1; });
    FieldDef* name = field(*window, "Name");
    ASSERT_NE(name, nullptr);
    window->focus(*name);
    const std::vector<std::string> before = serverRecords();
    EXPECT_TRUE(qvtest::pressKeysAndWait("X Y"));
    EXPECT_EQ(shown(*window, "Name"), "JOHN SMITH");
    EXPECT_TRUE(qvtest::pressKeysAndWait("F12"));
    EXPECT_EQ(serverRecords(), before);
}

// A role that may edit entrants but not add them finds a runner by what it types on the fresh
// screen (one field, the search's text) and edits him; what starts a new entrant is refused at
// once, naming the right the new entrant needs: a second field typed into by the keys, by Alt+F7
// (the last record's field) or by an Alt-key macro, a macro that runs on into the next field, F7
// (a duplicate) and F9 (a new record). F12 on the search's text alone gets the workstation's
// word; nothing is added.
TEST_F(ClientDataEntryWithRealKeys, ARoleThatMayEditButNotCreateIsRefusedBeforeItTypesANewEntrant) {
    protocol::RoleRecord edit = protocol::RoleRecord::withoutRights("Edit");
    edit.enter = {0, 1, 1, 0};
    // Alt+Z: in the name a name, in any other field a text longer than the field.
    qvtest::writeFile(server / "KEYS", "Z: " + std::string(40, '7') + "\r\nName\r\nZ: NEWMAN\r\n");
    serve(edit);
    EnterWindow* window = openEntry();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->model().currentRecord(), -1);
    const std::string refused = "The role \"Edit\" may not add entrants: it lacks the right Data entry: Create";
    const auto told = [&] { return ui.paneText(ui::StatusPane::Status) == refused; };

    press("1 0 2 F3", "the runner found", [&] { return window->model().currentRecord() == 2; });
    EXPECT_EQ(shown(*window, "Name"), "MARY JONES");
    for (const char* key : {"F7", "F9"}) {
        SCOPED_TRACE(key);
        ui.setPaneText(ui::StatusPane::Status, "");
        press(key, "the refusal", told);
        EXPECT_EQ(window->model().currentRecord(), 2) << "a new entrant was started";
        EXPECT_NE(window->model().statusText().find(refused), std::string::npos) << window->model().statusText();
    }
    // F12 saves the runner (the rules fill in his age and division) and leaves a fresh screen.
    press("F12", "a fresh screen", [&] { return window->model().currentRecord() == -1; });
    ASSERT_TRUE(waitUntil([&] { return shown(*window, "Name").empty(); }, 5s));
    window->model().focusFirstField();
    const std::vector<std::string> before = serverRecords();

    ui.setPaneText(ui::StatusPane::Status, "");
    press("alt+z", "the macro refused", told);
    EXPECT_EQ(shown(*window, "Name"), "") << "the macro ran on into the name";
    EXPECT_EQ(shown(*window, "Bib"), "") << "the macro typed the first field";
    window->model().focusFirstField();

    // The refusals that follow say the same: the status bar keeps the words.
    for (const char* keys : {"1 0 6 Tab N E W", "alt+F7", "alt+z"}) {
        SCOPED_TRACE(keys);
        EXPECT_TRUE(qvtest::pressKeysAndWait(keys));
        EXPECT_EQ(shown(*window, "Name"), "") << "a new entrant took shape";
    }
    EXPECT_NE(shown(*window, "Bib").find("106"), std::string::npos) << "the search's text was not typed";
    EXPECT_EQ(ui.paneText(ui::StatusPane::Status), refused);
    press("F12", "the refusal", [&] { return !ui.boxes().empty(); });
    ASSERT_FALSE(ui.boxes().empty());
    EXPECT_EQ(ui.boxes().front().text, "This role is not allowed to create a new record.");
    EXPECT_EQ(ui.paneText(ui::StatusPane::Status),
              "Refused: the role \"Edit\" lacks the right Data entry: Create (a new entrant).");
    EXPECT_EQ(serverRecords(), before);
}

// F12 while the server goes: the window tells of it and keeps the screen as typed, neither
// saved nor cleared for the next runner; then the lost link closes it with the race. (An idle
// link finds a killed server at once and closes the race, so the server is stopped first and
// killed while the save waits for its answer.)
void ClientDataEntryWithRealKeys::failedSaveKeepsTheScreen(int record) {
    serve();
    EnterWindow* window = openEntry();
    ASSERT_NE(window, nullptr);
    if (record >= 0)
        press("Page_Down", "the first record", [&] { return window->model().currentRecord() == record; });
    FieldDef* name = field(*window, "Name");
    ASSERT_NE(name, nullptr);
    window->focus(*name);
    window->setFieldText(*name, {"LOST", 4});
    const std::vector<std::string> before = serverRecords();
    ASSERT_TRUE(server.freeze());

    // What the window shows while it tells of the failure.
    int recordAtBox = -2;
    std::string nameAtBox;
    ui.onBox = [&](const std::string&) {
        if (recordAtBox != -2 || !EnterWindow::current()) return;
        recordAtBox = EnterWindow::current()->model().currentRecord();
        nameAtBox = shown(*EnterWindow::current(), "Name");
    };
    std::thread killer([this] {
        std::this_thread::sleep_for(1s);
        server.kill();
    });
    qvtest::pressKeys("F12");
    const bool told = waitUntil([&] { return boxShown("Problem sending data to server"); }, 10s);
    killer.join();
    ASSERT_TRUE(told);
    ui.onBox = nullptr;
    EXPECT_EQ(recordAtBox, record);
    EXPECT_EQ(nameAtBox, "LOST");
    EXPECT_EQ(serverRecords(), before);
    EXPECT_TRUE(waitUntil([&] { return EnterWindow::current() == nullptr && !workstationOf(frame)->raceOpen(); }, 10s));
}

TEST_F(ClientDataEntryWithRealKeys, ANewRunnerWhoseAddFailsStaysAsTyped) { failedSaveKeepsTheScreen(-1); }

TEST_F(ClientDataEntryWithRealKeys, ARecordWhoseSaveFailsStaysAsTyped) { failedSaveKeepsTheScreen(1); }

}  // namespace
