// The data-entry window over the sample race, opened from the main window: new entrants
// stored in the data file, searching, walking the records, the unregistered runner's screen,
// closing a changed record or going back to it; and a timer's real keys typing an entrant in
// and answering the question about a changed record.

#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "ui/base/workspace_state.h"
#include "timing/device_table.h"
#include "core/settings.h"
#include "racedb/database_state.h"
#include "ui/racedb/screen_controls.h"
#include "racedb/record_engine.h"
#include "ui/workspace.h"
#include "ui/racedb/browse_window.h"
#include "ui/base/child.h"
#include "ui/base/command_ids.h"
#include "ui/racedb/enter_window.h"
#include "timing/device_rows.h"
#include "support/serial_peer_helpers.h"
#include "support/peer_helpers.h"
#include "ui/racedb/instant_print_delivery.h"
#include "ui/main_frame.h"
#include "ui/online/change_event.h"
#include "online/clients/runsignup_change_event.h"
#include "online/online_profile.h"
#include "racedb/record_store.h"
#include "racedb/record_text_holders.h"
#include "support/gui/dialog_script_helpers.h"
#include "support/pdf_test_helpers.h"
#include "support/scoped_install.h"
#include "racedb/field_typing.h"
#include "core/ui_host.h"
#include "core/url_encoding.h"
#include "ui/base/wx_ui_host.h"

#include <wx/choicdlg.h>

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <fstream>
#include <map>
#include <iterator>
#include <thread>

namespace {

// The instant-print keys as the program wires them: the entrant's text is mailed, copied or
// printed where the template says.
struct EnterInstantPrints : ScreenFieldFocus {
    // The result of the delivery is dropped here, so the tests judge an instant print by what
    // comes out: a message at the mail server, text on the clipboard or a PDF file.
    void instantPrint(const std::string& name, int place, int record) override {
        (void)instantPrintAndDeliver(name, place, record);
    }
};

namespace fs = std::filesystem;
using ui::BoxAnswer;

// The widths in file order are Bib 5, Name 24, Sex 1, Age 3 and City 16, then 2 closing bytes, 51
// in total. The offsets used in the tests follow from this: Name starts at 5, Sex at 29, Age at 30
// and City at 33. A change in the sample form's layout has to be carried into those numbers too.
constexpr int kRecordLength = 5 + 24 + 1 + 3 + 16 + 2;

// Fixture that opens the sample race on top of the main window fixture. Its helpers read the
// result from two sides, the window's own fields and the bytes of the data file, so a test can
// tell what is merely shown from what is really stored.
class EnterWindowTest : public qvtest::MainWindowTest {
protected:
    // The settings are copied before the race is opened, so whatever opening the race or a test
    // body changes in them is put back in TearDown. A failed assertion here keeps the test body
    // from running.
    void SetUp() override {
        MainWindowTest::SetUp();
        saved_ = Settings;
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
    }
    void TearDown() override {
        Settings = saved_;
        MainWindowTest::TearDown();
    }

    // Runs the menu command and lets the pending events through before asking for the window. The
    // result is null when no data-entry window came up, so callers assert on it before they use
    // it.
    EnterWindow* open(int id = CM_ENTER_EDIT_NAMES) {
        command(id);
        pump();
        return EnterWindow::current();
    }
    // The entry wanted is the one after the entry found by its label: that is where the tests
    // reach the edit control, the flags and the text. The label has to exist in the form, since
    // the result is followed without a check.
    FieldDef* field(const char* label) { return dbState().mainDatabase->findField(label)->next; }
    // Replaces the field's whole text in one step, with the caller's length beside it, instead of
    // sending single keys. Nothing reaches the data file until a command such as F12 stores it.
    void type(EnterWindow& w, const char* label, const std::string& text) {
        w.focus(*field(label));
        w.setFieldText(*field(label), {text, static_cast<int>(text.size())});
    }
    // Record n of the data file as it is on disk.
    std::string record(int n) {
        // The file is opened again on each call, so the result shows what has been written by now.
        // Record 5, for example, starts at byte 5 * 51 = 255, and 49 bytes are returned without
        // the 2 closing ones. A number past the end gives an empty string, and a substr(5, ...) on
        // that throws, so such callers need an existing record.
        std::ifstream in(raceDir() / "sample.DTA", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = static_cast<size_t>(n) * kRecordLength;
        return at < all.size() ? all.substr(at, kRecordLength - 2) : std::string();
    }
    // The texts come in the order the boxes were shown and pile up over a test, so comparing the
    // whole list also proves that no other box appeared. Tests that care only about later boxes
    // reset the headless host first.
    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (const auto& box : headless().boxes()) out.push_back(box.text);
        return out;
    }

    // Pumps (and polls the device rows) until the condition holds, at most the seconds.
    template <typename F>
    static bool waitFor(F&& condition, int seconds = 10) {
        static long tick = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        // The condition is tried before the clock is looked at, so one that already holds returns
        // at once without pumping. The loop must pump and poll by itself, because keys, serial
        // input and window closing are handled on this same thread.
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end) return false;
            pollDeviceRows(++tick);
            pump(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    ProgramSettings saved_;
};

// Deleting marks a record in place and does not shorten the file, which is why the size taken
// before the deletion must still be the size after the new entrant is stored.
TEST_F(EnterWindowTest, ANewEntrantTakesTheLowestFreeSlotAndIsFoundAgain) {
    EnterWindow* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(workspaceState().enterOpen);
    const auto size = fs::file_size(raceDir() / "sample.DTA");

    // Record 7 deleted (F2, Yes) leaves a free slot.
    w->showRecordNumber(7, false);
    ASSERT_EQ(w->model().currentRecord(), 7);
    // The answer is queued before the command, because the question is asked and answered inside
    // the command call itself. The same order holds wherever an answer is scripted.
    headless().scriptAnswer(BoxAnswer::Yes);
    w->command(DataEntry::CM_DELETE);
    // A backslash in the first byte of the record marks it as deleted; the record keeps its place,
    // so the numbers of the records after it do not shift.
    EXPECT_EQ(record(7)[0], '\\');
    EXPECT_EQ(w->model().currentRecord(), 8);

    // F9, the entrant typed, F12.
    w->command(DataEntry::CM_NEW_RECORD);
    // A current record of -1 means a fresh entrant that has no place in the file yet.
    EXPECT_EQ(w->model().currentRecord(), -1);
    type(*w, "Bib", "999");
    type(*w, "Name", "NEW RUNNER");
    type(*w, "Sex", "F");
    w->command(DataEntry::CM_SAVE);
    // The deletion question is the sole box so far, so neither F9 nor F12 asked or complained
    // about anything.
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Do you really want to delete this record?"}));
    // The bib is stored right-aligned in its 5 characters, so 999 becomes two spaces and 999. The
    // name is filled up with spaces to 24, which puts the sex at offset 29 and makes 30 characters
    // in total.
    EXPECT_EQ(record(7).substr(0, 30), "  999NEW RUNNER              F");
    EXPECT_EQ(fs::file_size(raceDir() / "sample.DTA"), size) << "the file grew although a slot was free";
    EXPECT_EQ(w->model().currentRecord(), -1) << "F12 leaves a fresh screen";
    EXPECT_EQ(w->fieldText(*field("Bib")).text.substr(0, 4), "1000") << "the next number is offered";

    // F3 on the bib finds it.
    type(*w, "Bib", "999");
    w->command(DataEntry::CM_SEARCH);
    EXPECT_EQ(w->model().currentRecord(), 7);
}

TEST_F(EnterWindowTest, SearchWrapsAndPageDownSkipsDeletedRecords) {
    EnterWindow* w = open();
    ASSERT_NE(w, nullptr);
    // A name that one record alone has: F3 finds it, and again only by wrapping.
    std::map<std::string, std::vector<int>> names;
    // Records are grouped by their padded name, so a group of one gives a name that a search can
    // meet in one place among records 1 to 300. Picking it from the file keeps the test free of a
    // fixed name from the sample data.
    for (int r = 1; r <= 300; ++r) names[record(r).substr(5, 24)].push_back(r);
    auto unique = std::find_if(names.begin(), names.end(), [](const auto& n) { return n.second.size() == 1; });
    ASSERT_NE(unique, names.end());
    std::string name = unique->first;
    // The padding is cut so that the name is typed as a user would type it. For a name made of
    // spaces alone, find_last_not_of gives npos, npos + 1 is 0, and the whole text is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    const int found = unique->second[0];
    type(*w, "Name", name);
    w->command(DataEntry::CM_SEARCH);
    ASSERT_EQ(w->model().currentRecord(), found);
    EXPECT_EQ(w->model().message(), "");
    type(*w, "Name", name);
    w->command(DataEntry::CM_SEARCH);
    EXPECT_EQ(w->model().currentRecord(), found);
    // With a single match, a second search started on that match can return to it only by passing
    // the end of the file, and the message tells the user so.
    EXPECT_EQ(w->model().message(), "Database Wrapped");

    // A name that nobody has: "Not found. New search?", Cancel keeps the record.
    headless().scriptAnswer(BoxAnswer::Cancel);
    type(*w, "Name", "ZZZZ");
    w->command(DataEntry::CM_SEARCH);
    EXPECT_EQ(w->model().currentRecord(), found);

    // Record 4 deleted: PageDown from 3 goes to 5, PageUp from 5 back to 3.
    w->showRecordNumber(4, false);
    headless().scriptAnswer(BoxAnswer::Yes);
    w->command(DataEntry::CM_DELETE);
    // The deletion has moved the window on, so record 3 is shown again to put the deleted record
    // between the start and the expected target.
    w->showRecordNumber(3, false);
    w->command(DataEntry::CM_NEXT_RECORD);
    EXPECT_EQ(w->model().currentRecord(), 5);
    w->command(DataEntry::CM_PREV_RECORD);
    EXPECT_EQ(w->model().currentRecord(), 3);
    // Ctrl+Z brings record 4 back.
    w->command(DataEntry::CM_UNDELETE);
    EXPECT_EQ(w->model().currentRecord(), 4);
    EXPECT_NE(record(4)[0], '\\');
}

// Record 0 is edited on a screen of its own, where the commands that would move to another record,
// delete or clear must do nothing. The untouched record 1 at the end shows that storing record 0
// did not spill into its neighbour.
TEST_F(EnterWindowTest, TheUnregisteredRunnerScreenOnlyUpdatesRecordZero) {
    EnterWindow* w = open(CM_EDIT_UNREGISTERED_RUNNER);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->model().currentRecord(), 0);
    const std::string before = record(1);
    // No answers are scripted for these commands. Deleting and clearing a field ask questions on
    // the normal screen, so an empty box list shows that they stopped before asking.
    for (int id : {DataEntry::CM_DELETE, DataEntry::CM_SEARCH, DataEntry::CM_NEXT_RECORD, DataEntry::CM_PREV_RECORD,
                   DataEntry::CM_CLEAR_FIELD_ALL, DataEntry::CM_DUPLICATE})
        w->command(id);
    EXPECT_EQ(w->model().currentRecord(), 0);
    EXPECT_TRUE(boxTexts().empty());
    type(*w, "City", "NOWHERE");
    w->command(DataEntry::CM_SAVE);
    EXPECT_EQ(w->model().currentRecord(), 0) << "F12 updates record 0 and stays on it";
    // City begins at offset 5 + 24 + 1 + 3 = 33, and the 7 letters of the typed name are compared
    // there.
    EXPECT_EQ(record(0).substr(33, 7), "NOWHERE");
    EXPECT_EQ(record(1), before);
}

// With the setting off, F9 neither asks nor loses the change. The question comes at Esc instead,
// and Yes must still write the typing into record 2, from which it came.
TEST_F(EnterWindowTest, ClosingAChangedRecordAsksWhateverF9Clears) {
    Settings.f9ClearsFields = false;
    EnterWindow* w = open();
    ASSERT_NE(w, nullptr);
    w->showRecordNumber(2, false);
    type(*w, "City", "ELSEWHERE");
    w->command(DataEntry::CM_NEW_RECORD);
    EXPECT_TRUE(boxTexts().empty()) << "F9 with \"F9 clears fields\" off asks nothing";
    // Queued after the check on F9, so that the answer belongs to the question that Esc asks.
    headless().scriptAnswer(BoxAnswer::Yes);
    w->command(DataEntry::CM_ESCAPE);
    pump();
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Record has changed.  Do you want to save?"}));
    EXPECT_EQ(EnterWindow::current(), nullptr);
    EXPECT_FALSE(workspaceState().enterOpen);
    EXPECT_EQ(record(2).substr(33, 9), "ELSEWHERE");
}

// Leaving a changed record: Cancel goes back to the record as typed (the window stays, nothing
// is stored), No leaves it unsaved, and a Yes whose save is refused (the bib of another
// entrant) keeps the typing too.
TEST_F(EnterWindowTest, CancellingTheChangedRecordQuestionKeepsTheTyping) {
    struct LeaveCase {
        const char* name;
        int command;
        bool newEntrant;  // typed on a fresh screen instead of record 2
        BoxAnswer answer;
        const char* bib;  // typed into the bib field too, when given
        // True when the window must stay open on the same record with the typed text; false when
        // the answer lets the command close it.
        bool staysOnTyping;
    };
    static const LeaveCase kCases[] = {
        {"Esc, Cancel", DataEntry::CM_ESCAPE, false, BoxAnswer::Cancel, nullptr, true},
        {"Esc, No", DataEntry::CM_ESCAPE, false, BoxAnswer::No, nullptr, false},
        {"Esc, Yes with a bib that is taken", DataEntry::CM_ESCAPE, false, BoxAnswer::Yes, "3", true},
        {"F9, Cancel", DataEntry::CM_NEW_RECORD, false, BoxAnswer::Cancel, nullptr, true},
        {"Ctrl+Z, Cancel", DataEntry::CM_UNDELETE, false, BoxAnswer::Cancel, nullptr, true},
        {"PageDown on a new entrant, Cancel", DataEntry::CM_NEXT_RECORD, true, BoxAnswer::Cancel, nullptr, true},
    };
    const std::string before = record(2);
    // Each round opens the window and ends with it closed, so the next round starts from a fresh
    // one. Record 2 is compared with a copy taken before the loop, so a store in an earlier round
    // would show up as well.
    for (const LeaveCase& c : kCases) {
        SCOPED_TRACE(c.name);
        EnterWindow* w = open();
        ASSERT_NE(w, nullptr);
        if (c.command == DataEntry::CM_UNDELETE) {
            // Something to undelete: record 9, deleted after a Yes.
            w->showRecordNumber(9, false);
            // This question belongs to the preparation. It is answered and then wiped by the reset
            // below, so that the first box seen afterwards is the one about the changed record.
            headless().scriptAnswer(BoxAnswer::Yes);
            w->command(DataEntry::CM_DELETE);
        }
        if (c.newEntrant) w->command(DataEntry::CM_NEW_RECORD);
        else w->showRecordNumber(2, false);
        // Record 2 or, for a fresh entrant, -1. The refused leaving must come back to exactly this
        // value, so PageDown must not have moved on before the question was answered.
        const int shown = w->model().currentRecord();
        type(*w, "City", "ELSEWHERE");
        if (c.bib) type(*w, "Bib", c.bib);
        // The reset comes before the scripted answer, so that the box list starts empty for the
        // command under test and the answer is queued for it alone.
        headless().reset();
        headless().scriptAnswer(c.answer);
        w->command(c.command);
        pump();
        ASSERT_FALSE(boxTexts().empty());
        // Only the first box is compared, because a Yes whose save is refused can bring further
        // boxes after the question.
        EXPECT_EQ(boxTexts()[0], "Record has changed.  Do you want to save?");
        EXPECT_EQ(record(2), before) << "nothing stored";
        if (c.staysOnTyping) {
            ASSERT_EQ(EnterWindow::current(), w) << "the window closed";
            EXPECT_EQ(w->model().currentRecord(), shown);
            EXPECT_EQ(w->fieldText(*field("City")).text, "ELSEWHERE");
            if (c.bib) {
                EXPECT_EQ(w->fieldText(*field("Bib")).text, c.bib);
            }
            // The window still holds the unsaved typing, so Esc asks again; No drops the change
            // and lets the window close for the next round.
            headless().scriptAnswer(BoxAnswer::No);
            w->command(DataEntry::CM_ESCAPE);
            pump();
        }
        EXPECT_EQ(EnterWindow::current(), nullptr);
        EXPECT_FALSE(workspaceState().enterOpen);
        headless().reset();
    }
}

// Sends a scanned line through the serial device path: the digits land in the focused bib field,
// and the closing carriage return starts the search because Enter is set to search.
TEST_F(EnterWindowTest, ABarCodeLineTypesTheBibAndFindsTheRunner) {
    EnterWindow* w = open();
    ASSERT_NE(w, nullptr);
    // The accessor returns a reference to a flag that is not part of the saved Settings, so
    // TearDown does not restore it. The test sets it back itself.
    DataEntry::enterToSearch() = true;
    qvtest::SerialPeer peer;
    // The peer has to stand behind port 3 before the timer is initialised, because the
    // initialisation opens that port.
    peer.useAsPort(3);
    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, 3, 9600, false, false, DEV_KEYBOARD, "*", error)) << error;
    w->focus(*field("Bib"));
    const int runner = 17;
    // Checks the assumption behind the test: in the sample data bib 17 is held by record 17, so
    // the scanned number can be compared with a record number.
    ASSERT_EQ(record(runner).substr(0, 5), "   17");
    peer.send("17\r");
    // The outcome is kept and judged later, so that a timeout still lets the device be stopped and
    // the flag be put back first.
    const bool found = waitFor([&] { return w->model().currentRecord() == runner; });
    stopDeviceRows();
    DataEntry::enterToSearch() = false;
    EXPECT_TRUE(found) << "the scanned bib did not bring up record " << runner << "; bib field: \""
                       << w->fieldText(*field("Bib")).text << "\"";
}

// Covers two commands that reach beyond the shown record: the backup, which must contain the
// entrant just typed, and the clearing of a field in the whole file, which takes two
// confirmations.
TEST_F(EnterWindowTest, F11BacksUpTheRaceFilesAndF5ClearsAFieldAfterTwoYes) {
    const fs::path backup = dir_.path() / "backup";
    fs::create_directories(backup);
    Settings.saveEntriesDir = backup.string();
    EnterWindow* w = open();
    ASSERT_NE(w, nullptr);
    type(*w, "Bib", "777");
    type(*w, "Name", "BACKED UP");
    w->command(DataEntry::CM_SAVE_AND_BACKUP);
    // The text after the << is evaluated only when the expectation fails, and then the list has at
    // least one element, so front() is not called on an empty list.
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
    for (const char* name : {"sample.dta", "sample.frm", "sample.val.xml"})
        EXPECT_TRUE(fs::exists(backup / name)) << name;
    // Equal sizes show that the copy was taken after the new entrant was stored; a copy made
    // before that would be shorter by one record.
    EXPECT_EQ(fs::file_size(backup / "sample.dta"), fs::file_size(raceDir() / "sample.DTA"))
        << "the backup lacks the new entrant";

    // F5 on City: No to the second question clears nothing; Yes to both clears every record.
    w->focus(*field("City"));
    // The first answer is Yes in both rounds and the second one decides. The round with No has to
    // come first, because after the clearing there is nothing left to show that No kept the field.
    for (BoxAnswer second : {BoxAnswer::No, BoxAnswer::Yes}) {
        headless().scriptAnswer(BoxAnswer::Yes);
        headless().scriptAnswer(second);
        w->command(DataEntry::CM_CLEAR_FIELD_ALL);
        // The comparison ties both outcomes together: after No the City of record 3 must still
        // hold text (false equals false), and after Yes it must be 16 spaces (true equals true).
        EXPECT_EQ(record(3).substr(33, 16) == std::string(16, ' '), second == BoxAnswer::Yes);
    }
    EXPECT_EQ(record(300).substr(33, 16), std::string(16, ' '));
    EXPECT_NE(record(300).substr(5, 24), std::string(24, ' ')) << "other fields stay";
}

TEST_F(EnterWindowTest, AltKeyMacrosOfTheKeysFileTypeIntoTheField) {
    // A macro above the first field name works in any field, and one below a field name works in
    // that field. The stream is a temporary that closes at the end of the statement, so the file
    // is complete before the window opens.
    std::ofstream(raceDir() / "KEYS", std::ios::binary) << "G: GREENVILLE\r\nCity\r\nS: SPRINGFIELD\r\n";
    EnterWindow* w = open();
    ASSERT_NE(w, nullptr);
    w->focus(*field("City"));
    w->model().altKey(*field("City"), 'S');
    EXPECT_EQ(w->fieldText(*field("City")).text, "SPRINGFIELD");
    w->focus(*field("Name"));
    w->model().altKey(*field("Name"), 'G');
    EXPECT_EQ(w->fieldText(*field("Name")).text, "GREENVILLE") << "a macro for any field";
    w->model().altKey(*field("Name"), 'S');
    EXPECT_EQ(w->fieldText(*field("Name")).text, "GREENVILLE") << "the City macro belongs to City alone";
}

// Two typed characters open a list of the records whose name starts with them. The list is checked
// against the file, dismissed once with Esc, then opened again and used to pick a record.
TEST_F(EnterWindowTest, TypingInADatabaseSearchFieldListsTheRecordsAndTakesThePick) {
    // The flag is set on the shared field definition before the window opens, and it is taken off
    // again at the end of the test.
    field("Name")->flags |= kFlagDatabaseSearch;
    EnterWindow* w = open();
    ASSERT_NE(w, nullptr);
    std::vector<int> withPrefix;
    for (int r = 1; r <= 300; ++r)
        if (record(r).compare(5, 2, "GA") == 0) withPrefix.push_back(r);
    // At least two matches are needed, or the list would say nothing about sorting or about which
    // row is picked.
    ASSERT_GT(withPrefix.size(), 1u);
    w->focus(*field("Name"));
    w->model().typeInto(*field("Name"), 'G');
    EXPECT_EQ(w->searchList(), nullptr) << "one character opens no list";
    w->model().typeInto(*field("Name"), 'A');
    ASSERT_NE(w->searchList(), nullptr);
    std::vector<int> listed = w->searchList()->records();
    // The list is in name order while the expected numbers were gathered in file order, so a
    // sorted copy is compared.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, withPrefix);
    // The rows are sorted by name: the first row's record is chosen.
    const int first = w->searchList()->records().front();
    EXPECT_EQ(record(first).substr(5, 24).rfind("GA", 0), 0u);
    // Esc with the list open ends the list, not the window.
    w->command(DataEntry::CM_ESCAPE);
    pump();
    EXPECT_EQ(w->searchList(), nullptr);
    ASSERT_EQ(EnterWindow::current(), w);
    // The field goes back to one character, so that the next typed letter makes the prefix GA
    // again and opens a new list.
    w->setFieldText(*field("Name"), {"G", 1});
    w->model().typeInto(*field("Name"), 'A');
    ASSERT_NE(w->searchList(), nullptr);
    w->searchList()->choose();
    pump();
    EXPECT_EQ(w->searchList(), nullptr);
    EXPECT_EQ(w->model().currentRecord(), first);
    EXPECT_FALSE(w->model().newEntry());
    field("Name")->flags &= ~kFlagDatabaseSearch;
}

TEST_F(EnterWindowTest, CtrlAMailsTheEntrantAndPutsTheTextOnTheClipboard) {
    qvtest::PeerServer smtp("smtp_peer.py", {}, dir_.path());
    ASSERT_TRUE(smtp.started());
    // A template line has its keyword in the first 20 columns and its value after them: EMAIL FROM
    // has 10 characters and gets 10 spaces. A keyword longer than 20 would be cut by the resize.
    auto line = [](std::string keyword, const std::string& value) {
        keyword.resize(20, ' ');
        return keyword + value + "\r\n";
    };
    // EMAIL TO names a field instead of an address, so the recipient is read from the entrant's
    // City, while the BCC address is literal. The DESTINATION line also sends the text to the
    // clipboard.
    std::ofstream(raceDir() / "INSTPRNT.A", std::ios::binary)
        << line("EMAIL FROM", "timer@example.org") << line("EMAIL SERVER", "127.0.0.1")
        << line("EMAIL PORT", std::to_string(smtp.port())) << line("EMAIL SUBJECT", "Your entry")
        << line("EMAIL PASSWORD", "in-the-clear") << line("EMAIL TO", "City") << line("LINE FEED", "0")
        << line("EMAIL BCC TO", "office@example.org") << line("FIELD", "Name") << line("DESTINATION", "clipboard");
    EnterInstantPrints prints;
    // Declared after prints, so it is destroyed first and the slot is not left pointing at an
    // object that is gone.
    qvtest::ScopedInstall<RaceWindows> installed(raceWindowsSlot(), prints);
    EnterWindow* w = open();
    ASSERT_NE(w, nullptr);
    w->showRecordNumber(5, false);
    const std::string name = record(5).substr(5, 24);
    type(*w, "City", "runner@example.org");
    w->command(DataEntry::CM_INSTANT_PRINT_A);
    // The typed address has 18 characters and City holds 16, so the last two are lost when the
    // record is stored.
    EXPECT_EQ(record(5).substr(33, 16), "runner@example.o") << "the record is updated first";

    // The update cut the address to the field's 16 characters: that is what was mailed.
    ASSERT_TRUE(smtp.waitForEvents("message", 1, 10000)) << "no mail reached the server";
    const Json::Value mail = smtp.events("message")[0];
    EXPECT_EQ(mail["mail_from"].asString(), "timer@example.org");
    ASSERT_EQ(mail["rcpt_tos"].size(), 2u);
    EXPECT_EQ(mail["rcpt_tos"][0].asString(), "runner@example.o");
    EXPECT_EQ(mail["rcpt_tos"][1].asString(), "office@example.org");
    EXPECT_NE(mail["parts"][0]["text"].asString().find(name), std::string::npos);

    // xclip asks this program for the clipboard, so the events run while it reads.
    const fs::path copied = dir_.path() / "clipboard.txt";
    // The trailing & lets the shell return at once. In the foreground the call would block this
    // thread, which has to hand over the clipboard, and both sides would wait for each other.
    // Error output goes into the same file, so a failing xclip shows up in the comparison.
    ASSERT_EQ(std::system(("xclip -o -selection clipboard > " + copied.string() + " 2>&1 &").c_str()), 0);
    // The shell creates the file before xclip has written to it, so its existence alone is not
    // enough and the size is checked too.
    ASSERT_TRUE(waitFor([&] { return fs::exists(copied) && fs::file_size(copied) > 0; }, 10)) << "xclip read nothing";
    std::ifstream in(copied, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, " \r\n" + name + " \n");
}

// Adds nothing to the fixture; the separate suite name lets the tests that need a real keyboard
// focus be chosen or left out with a filter.
class EnterWindowWithRealKeysTest : public EnterWindowTest {};

TEST_F(EnterWindowWithRealKeysTest, ATimerTypesAnEntrantStoresItWithF12AndFindsItWithF3) {
    EnterWindow* w = open();
    ASSERT_NE(w, nullptr);
    qvtest::focusForKeys(*w);
    // Real keys go to whatever control has the focus, so the test waits until the bib field has it
    // before pressing the first one.
    ASSERT_TRUE(waitFor([&] { return wxWindow::FindFocus() == static_cast<wxWindow*>(field("Bib")->editControl); }))
        << "the bib field never had the keyboard focus";
    // Records are numbered from 0, so the count before storing is also the number that an entrant
    // added at the end receives.
    const int records = dbState().n_records;

    // A letter in the digits-only bib is refused; Tab and Enter walk the fields.
    qvtest::pressKeys("x 9 8 7 Tab n e w space r u n n e r Return f");
    // The f is the last key sent, so its arrival in the sex field means that the earlier keys have
    // been handled. It shows up as a capital there, while the name keeps its small letters.
    ASSERT_TRUE(waitFor([&] { return w->fieldText(*field("Sex")).text == "F"; }))
        << "the keys never reached the sex field";
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Digit only field"}));
    EXPECT_EQ(w->fieldText(*field("Name")).text, "new runner");

    qvtest::pressKeys("F12");
    ASSERT_TRUE(waitFor([&] { return dbState().n_records == records + 1; })) << "F12 stored nothing";
    EXPECT_EQ(record(records).substr(0, 30), "  987new runner              F");
    EXPECT_EQ(w->model().currentRecord(), -1);

    // The offered next number is typed over; F3 finds the stored entrant; Esc closes.
    qvtest::pressKeys("Home 9 8 7 F3");
    ASSERT_TRUE(waitFor([&] { return w->model().currentRecord() == records; }))
        << "F3 did not find the new entrant; bib field \"" << w->fieldText(*field("Bib")).text << "\", record "
        << w->model().currentRecord() << ", boxes " << ::testing::PrintToString(boxTexts());
    EXPECT_EQ(w->fieldText(*field("Name")).text, "new runner");
    qvtest::pressKeys("Escape");
    EXPECT_TRUE(waitFor([] { return EnterWindow::current() == nullptr; })) << "Esc did not close the window";
}

// The question about a changed record as a real box: Esc on it goes back to the form with the
// typing kept, and typing goes on there; Enter (Yes, the default button) saves and closes.
TEST_F(EnterWindowWithRealKeysTest, EscOnTheChangedRecordQuestionGoesBackToTheForm) {
    EnterWindow* w = open();
    ASSERT_NE(w, nullptr);
    w->showRecordNumber(2, false);
    const std::string before = record(2);
    // Both conditions are needed for keys to arrive: the top-level window has to be the active one
    // and the name's edit control has to hold the focus.
    auto nameHasKeys = [&] {
        return static_cast<wxTopLevelWindow*>(wxGetTopLevelParent(w))->IsActive() &&
               wxWindow::FindFocus() == static_cast<wxWindow*>(field("Name")->editControl);
    };
    qvtest::focusForKeys(*w);
    w->focus(*field("Name"));
    ASSERT_TRUE(waitFor(nameHasKeys)) << "the name field never had the keyboard focus";
    const std::string name = w->fieldText(*field("Name")).text;
    qvtest::pressKeys("End x");
    ASSERT_TRUE(waitFor([&] { return w->fieldText(*field("Name")).text != name; })) << "the key never reached the field";
    // The text is read back after the key instead of being put together from the old name and an
    // x, so the later comparison does not depend on how the field treats a typed letter.
    const std::string typed = w->fieldText(*field("Name")).text;

    ui::installUiHost(&WxUiHost::instance());
    // A failed ASSERT returns from the test early, so the headless host is put back by a
    // destructor. Without that, later tests would get real dialogs that nobody answers.
    struct RestoreBoxes {
        ~RestoreBoxes() { ui::installUiHost(&ui::HeadlessUi::instance()); }
    } restore;
    {
        // The answering object must exist before Esc is pressed, because the dialog runs its own
        // event loop inside the key's handling. The inner block ends its life before the second
        // one is set up for the Enter key.
        qvtest::ModalAnswers answers({qvtest::ModalAnswers::keys("Escape")});
        qvtest::pressKeys("Escape");
        ASSERT_TRUE(waitFor([&] { return answers.answered() == 1; })) << "the question never showed";
        EXPECT_FALSE(answers.timedOut());
        pump();
    }
    ASSERT_EQ(EnterWindow::current(), w) << "Esc on the question closed the window";
    EXPECT_EQ(w->fieldText(*field("Name")).text, typed) << "the typing was thrown away";
    EXPECT_EQ(record(2), before);
    qvtest::focusForKeys(*w);
    w->focus(*field("Name"));
    ASSERT_TRUE(waitFor(nameHasKeys)) << "the form lost the keyboard";
    qvtest::pressKeys("End y");
    ASSERT_TRUE(waitFor([&] { return w->fieldText(*field("Name")).text != typed; })) << "typing does not go on";
    const std::string more = w->fieldText(*field("Name")).text;

    qvtest::ModalAnswers answers({qvtest::ModalAnswers::keys("Return")});
    qvtest::pressKeys("Escape");
    ASSERT_TRUE(waitFor([] { return EnterWindow::current() == nullptr; })) << "Yes did not close the window";
    EXPECT_EQ(answers.answered(), 1);
    // Compared in capitals: the entry rules may change the case.
    auto upper = [](std::string text) {
        text.erase(text.find_last_not_of(' ') + 1);
        // The cast to unsigned char is required because toupper is undefined for negative values,
        // which a plain char can hold.
        for (char& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        return text;
    };
    EXPECT_NE(upper(record(2)).find(upper(more)), std::string::npos) << "Yes did not save \"" << more << "\"";
}

// F6 opens the database browser beside the window on the record shown; F6 again, or with the
// database browser opened from the menu before, brings that browser to the front on the record
// shown instead of opening another.
TEST_F(EnterWindowWithRealKeysTest, F6OpensTheBrowserOnTheShownRecordOnce) {
    EnterWindow* w = open();
    ASSERT_NE(w, nullptr);
    w->showRecordNumber(5, false);
    auto* enterFrame = dynamic_cast<Child*>(w->GetParent());
    ASSERT_NE(enterFrame, nullptr);
    // Searches the frame's children afresh on each call, so the result follows windows that have
    // opened or closed since the last one.
    auto browsers = [&] {
        std::vector<BrowseWindow*> out;
        for (Child* c : frame_->children())
            if (auto* b = dynamic_cast<BrowseWindow*>(c->workWindow())) out.push_back(b);
        return out;
    };
    // The data-entry window in front with the keys, and staying there: a child opened just
    // before comes to the front at the frame's next idle time, which must not be taken for the
    // key's doing.
    auto pressInEnter = [&](const char* keys) {
        pump();
        enterFrame->Activate();
        qvtest::focusForKeys(*w);
        ASSERT_TRUE(waitFor([&] {
            wxWindow* focus = wxWindow::FindFocus();
            // The focus has to be on a control inside the window and not on the window itself.
            return frame_->activeChild() == enterFrame && focus && focus != w && w->IsDescendant(focus);
        })) << "no field of the data-entry window had the keyboard focus";
        pump();
        ASSERT_EQ(frame_->activeChild(), enterFrame) << "the data-entry window did not stay in front";
        qvtest::pressKeys(keys);
    };

    pressInEnter("F6");
    ASSERT_TRUE(waitFor([&] { return browsers().size() == 1; })) << "F6 opened no browser";
    BrowseWindow* browser = browsers()[0];
    EXPECT_EQ(browser->model().recordAtCursor(), 5) << "the browser starts on the record shown";
    EXPECT_EQ(static_cast<Child*>(browser->GetParent())->GetTitle(), "Browse Database");
    EXPECT_TRUE(workspaceState().browseOpen);
    EXPECT_EQ(w->model().currentRecord(), 5);

    pressInEnter("F6");
    EXPECT_TRUE(waitFor([&] { return frame_->activeChild() == browser->GetParent(); }))
        << "the second F6 did not bring the browser to the front";
    EXPECT_EQ(browsers().size(), 1u) << "the second F6 opened another browser";

    browser->GetParent()->Destroy();
    // Destroying a window may take effect only after more events have run, so the test waits until
    // both the child list and the open flag agree that the browser is gone.
    ASSERT_TRUE(waitFor([&] { return browsers().empty() && !workspaceState().browseOpen; }));
    command(CM_BROWSE_DATABASE);
    ASSERT_TRUE(waitFor([&] { return browsers().size() == 1; })) << "the menu opened no browser";
    browser = browsers()[0];
    w->showRecordNumber(3, false);
    pressInEnter("F6");
    EXPECT_TRUE(waitFor([&] {
        return frame_->activeChild() == browser->GetParent() && browser->model().recordAtCursor() == 3;
    })) << "F6 did not bring the menu's browser to the front on the record shown";
    EXPECT_EQ(browsers().size(), 1u) << "F6 opened a second database browser";
}

}  // namespace

namespace {

// A race whose entrants come from RunSignUp: its mapping file (event_name on City,
// registration_id on Name), its race file with two events, its online profile ("race.ini")
// with registration id 123 for every record, read as the race's opening reads it, and a
// signed-in session on a local HTTP server.
class ChangeEventRace {
public:
    // The order matters: the files are written first, the holder for the registration ids is
    // installed before the profile is loaded into it, and the session comes last, when the
    // server's port is known. The constructor goes on even if the server failed to start, so
    // callers check started().
    ChangeEventRace(const fs::path& race, const fs::path& work, std::vector<std::string> peer)
        : service_("http_peer.py", std::move(peer), work) {
        std::ofstream(race / "RunSignUp_fields_mapping.ini", std::ios::binary)
            << "first_name=\r\nevent_name=City\r\nregistration_id=\r\nregistration_id=Name\r\n";
        std::ofstream(race / "RunSignUpRace.txt", std::ios::binary)
            << R"({"race": {"race_id": 789, "next_date": "", "events": [)"
            << R"({"name": "5K", "start_time": "6/1/2025 8:00", "event_id": 11},)"
            << R"({"name": "Half Marathon Relay", "start_time": "6/1/2025 9:00", "event_id": 456}]}})";
        int records = 0, live = 0;
        EXPECT_EQ(recordStore().count(records, live), RecordStatus::Ok);
        Json::Value profile(Json::objectValue);
        profile["registration_id"] = Json::Value(Json::arrayValue);
        // The profile gets one id per stored record, so that the position in the array matches the
        // record number, with record 0 included.
        for (int r = 0; r < records; ++r) profile["registration_id"].append("123");
        std::ofstream(race / "race.ini", std::ios::binary) << profile.toStyledString();
        raceState().registrationPlatform = 10;
        installRecordTextHolders(&registrationIds(), nullptr);
        loadRaceProfile(false);
        sharedRunSignUpSession() =
            RunSignUpSession{"http://127.0.0.1:" + std::to_string(service_.port()) + "/rest/", "key", "secret"};
    }
    // Undoes the constructor's steps in reverse order, because the session, profile, id holder and
    // platform are shared by the whole program. The server is a member and stops after this body,
    // when the session no longer refers to it.
    ~ChangeEventRace() {
        sharedRunSignUpSession().reset();
        clearRaceProfile();
        installRecordTextHolders(nullptr, nullptr);
        raceState().registrationPlatform = 0;
    }
    bool started() const { return service_.started(); }
    std::vector<Json::Value> requests() const { return service_.events("request"); }
    ProfileTexts& ids() { return registrationIds(); }

private:
    qvtest::PeerServer service_;
};

// Picks the second event of "Select event", or cancels it.
qvtest::DialogScript::Step pickEvent(bool ok) {
    // The index counts from 0, so 1 is the relay with event id 456. The flag is captured by value
    // because the step runs after this function has returned.
    return {kSelectEventCaption, [ok](wxDialog& d) {
                if (ok) static_cast<wxSingleChoiceDialog&>(d).SetSelection(1);
                d.EndModal(ok ? wxID_OK : wxID_CANCEL);
            }};
}

}  // namespace

// Four ways in which a change must come to nothing. In each of them record 5 and its registration
// id must stay as they were, whether the attempt stopped before the event list, after it or at the
// service's answer.
TEST_F(EnterWindowTest, ChangeEventStoresNothingUnlessTheServiceMovedTheEntrant) {
    struct Case {
        const char* name;
        std::vector<std::string> peer;
        const char* field;
        int record;
        bool dialog;
        size_t requests;
        std::vector<std::string> boxes;
    };
    // The first case sends status 500 together with a registration id, so the status alone must be
    // enough to refuse. For a new entrant the event list is shown, yet no request goes out, and no
    // box appears either.
    const Case cases[] = {
        {"the service refuses",
         {"--status", "500", "--body", R"({"participants":[{"registration_id":5}]})"},
         "City",
         5,
         true,
         1,
         {"Problem changing event"}},
        {"no new id in the answer",
         {"--body", R"({"participants":[]})"},
         "City",
         5,
         true,
         1,
         {"Problem changing event"}},
        {"a field that is not the event field", {}, "Sex", 5, false, 0, {}},
        {"a new entrant", {}, "City", -1, true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir work;
        // Built anew for each case, because the server's answer is fixed when it starts. The work
        // directory is declared before it and so outlives it.
        ChangeEventRace race(raceDir(), work.path(), c.peer);
        ASSERT_TRUE(race.started());
        EnterWindow* w = open();
        ASSERT_NE(w, nullptr);
        if (c.record > 0) w->showRecordNumber(c.record, false);
        const std::string before = record(5);
        headless().reset();
        // The script has to be in place before the command, since the event list is modal and
        // would otherwise hold the call with nobody to answer it.
        qvtest::DialogScript script({pickEvent(true)}, std::chrono::seconds(10));
        w->fieldCommand(*field(c.field), CM_CHANGE_EVENT);
        EXPECT_EQ(script.done(), c.dialog ? 1 : 0);
        EXPECT_FALSE(script.timedOut());
        EXPECT_EQ(race.requests().size(), c.requests);
        EXPECT_EQ(boxTexts(), c.boxes);
        EXPECT_EQ(record(5), before);
        EXPECT_EQ(race.ids().get(5), "123");
        w->command(DataEntry::CM_ESCAPE);
        ASSERT_TRUE(waitFor([] { return EnterWindow::current() == nullptr; })) << "Esc did not close the window";
    }
}

// Follows a successful change from the field menu to the request on the wire and back into the
// data file, the id list and the status line.
TEST_F(EnterWindowTest, ChangeEventFromTheFieldMenuMovesTheEntrantOnTheService) {
    ChangeEventRace race(raceDir(), dir_.path(), {"--body", R"({"participants":[{"registration_id":98765}]})"});
    ASSERT_TRUE(race.started());
    EnterWindow* w = open();
    ASSERT_NE(w, nullptr);
    w->showRecordNumber(5, false);
    // Taken before the age is typed. Comparing its 3 characters at offset 30 afterwards proves
    // that the unsaved 55 was not stored along with the change.
    const std::string before = record(5);
    // Typing not stored yet gives way to the stored values.
    type(*w, "Age", "55");
    ASSERT_NE(w->model().statusText().find("Curr Rec:     5  registration_id: 123  "), std::string::npos)
        << w->model().statusText();

    // The field menu's Change event on City, the event field.
    qvtest::DialogScript script({pickEvent(true)}, std::chrono::seconds(15));
    w->fieldCommand(*field("City"), CM_CHANGE_EVENT);
    ASSERT_TRUE(waitFor([&] { return script.done() == 1; })) << "the event list never showed";
    ASSERT_TRUE(waitFor([&] { return race.ids().get(5) == "98765"; })) << "the new registration id was not stored";
    EXPECT_FALSE(script.timedOut());

    ASSERT_EQ(race.requests().size(), 1u);
    const Json::Value request = race.requests()[0];
    // The key and secret come from the session installed by ChangeEventRace, and 789 is the race
    // id from the race file.
    EXPECT_EQ(request["path"].asString(),
              "/rest/race/789/switch-participant-events?tmp_key=key&tmp_secret=secret&format=json");
    // The new event id 456 belongs to the second entry of the list and 123 is the id from the
    // profile. The inner JSON is encoded because it travels as one value of a form body.
    EXPECT_EQ(request["body"].asString(),
              "race_id=789&request_format=json&request=" +
                  urlEncode(R"({"registrations":[{"new_event_id":456,"registration_id":123}]})"));
    EXPECT_TRUE(boxTexts().empty()) << boxTexts().front();
    // The event name cut to City's 16 characters, the new id in Name, Age as stored.
    EXPECT_EQ(record(5).substr(33, 16), "Half Marathon Re");
    EXPECT_EQ(record(5).substr(5, 24), "98765" + std::string(19, ' '));
    EXPECT_EQ(record(5).substr(30, 3), before.substr(30, 3));
    EXPECT_NE(w->model().statusText().find("registration_id: 98765"), std::string::npos) << w->model().statusText();
}

namespace {

TEST_F(EnterWindowTest, TheFrameCarriesTheRaceMenuAndShowsTheTypingMode) {
    EnterWindow* w = open();
    ASSERT_NE(w, nullptr);
    pump();
    std::vector<std::string> titles = menuTitles();
    for (const char* title : {"Database", "Listings"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end())
            << title << " missing from " << ::testing::PrintToString(titles);
    EXPECT_FALSE(enabled(CM_FILE_PRINT)) << "File/Print has nothing to print from the data-entry window";
    // Listings/Reports of the frame's menu opens the Listings window.
    EXPECT_TRUE(enabled(CM_REPORTS));
    command(CM_REPORTS);
    pump();
    EXPECT_TRUE(workspaceState().listingsOpen);

    // Insert toggles the typing mode of every field; the status bar names it.
    w->focus(*field("Name"));
    // The mode found at the start is read and not assumed, since it is shared by the fields. The
    // second Insert brings it back, so the test leaves it as it was.
    const bool insert = fieldInsertMode();
    EXPECT_EQ(headless().paneText(ui::StatusPane::Insert), insert ? "INS" : "OVR");
    w->model().fieldKey(*field("Name"), DataEntry::FieldKey::Insert);
    EXPECT_EQ(headless().paneText(ui::StatusPane::Insert), insert ? "OVR" : "INS");
    w->model().fieldKey(*field("Name"), DataEntry::FieldKey::Insert);
    EXPECT_EQ(fieldInsertMode(), insert);
}

// The two windows are checked in both directions: moving in the data-entry window moves the
// browser's cursor, and moving in the browser changes the record shown for entry.
TEST_F(EnterWindowTest, TheBrowserAndTheDataEntryWindowFollowEachOther) {
    EnterWindow* w = open();
    ASSERT_NE(w, nullptr);
    w->showRecordNumber(5, false);
    w->command(DataEntry::CM_BROWSE);
    pump();
    BrowseWindow* browser = nullptr;
    for (Child* c : frame_->children())
        if (auto* b = dynamic_cast<BrowseWindow*>(c->workWindow())) browser = b;
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->model().recordAtCursor(), 5);

    // PageDown and Ctrl+Home in the data-entry window move the browser's cursor.
    w->command(DataEntry::CM_NEXT_RECORD);
    // The number is read from the window instead of being taken as 6, because PageDown passes over
    // deleted records.
    const int next = w->model().currentRecord();
    ASSERT_NE(next, 5);
    EXPECT_EQ(browser->model().recordAtCursor(), next);
    w->command(DataEntry::CM_FIRST_RECORD);
    EXPECT_EQ(browser->model().recordAtCursor(), w->model().currentRecord());

    // Down in the browser shows its record in the data-entry window.
    wxKeyEvent down(wxEVT_CHAR_HOOK);
    down.m_keyCode = WXK_DOWN;
    browser->ProcessWindowEvent(down);
    const int browsed = browser->model().recordAtCursor();
    EXPECT_NE(browsed, next);
    EXPECT_EQ(w->model().currentRecord(), browsed);
    // The first five characters of the name, at offset 5 of the record, show that the fields were
    // refilled and not just the record number.
    EXPECT_EQ(w->fieldText(*field("Name")).text.substr(0, 5), record(browsed).substr(5, 5));
}

// Prints through the same instant print path as the mail test, with the printer as destination and
// its output sent to a PDF whose text can be read back.
TEST_F(EnterWindowTest, CtrlBPrintsTheEntrantsLabel) {
    const fs::path pdf = dir_.path() / "label.pdf";
    qvtest::ScopedSetting toFile("Print to file", pdf.string());
    auto line = [](std::string keyword, const std::string& value) {
        keyword.resize(20, ' ');
        return keyword + value + "\r\n";
    };
    std::ofstream(raceDir() / "INSTPRNT.B", std::ios::binary)
        << line("MESSAGE", "RUNNER:") << line("FIELD", "Name") << line("LINE FEED", "1") << line("FIELD", "City")
        << line("LINE FEED", "1") << line("DESTINATION", "printer");
    EnterInstantPrints prints;
    qvtest::ScopedInstall<RaceWindows> installed(raceWindowsSlot(), prints);
    EnterWindow* w = open();
    ASSERT_NE(w, nullptr);
    w->showRecordNumber(6, false);
    // Typed but not stored: the print command has to update the record first, or the label would
    // carry the old city.
    type(*w, "City", "LABELTOWN");
    w->command(DataEntry::CM_INSTANT_PRINT_B);
    ASSERT_TRUE(fs::exists(pdf)) << "no label was printed; boxes " << ::testing::PrintToString(boxTexts());
    std::string name = record(6).substr(5, 24);
    // The padding is removed because text read back from a PDF need not keep trailing spaces.
    name.erase(name.find_last_not_of(' ') + 1);
    const std::vector<std::string> pages = pdftest::pageTexts(pdf.string());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].find(name), std::string::npos) << pages[0];
    EXPECT_NE(pages[0].find("LABELTOWN"), std::string::npos) << "the label shows the record as updated: " << pages[0];
}

}  // namespace
