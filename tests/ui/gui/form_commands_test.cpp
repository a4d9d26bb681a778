// The race's form and events edited from the main window with real keys and clicks: Design
// screen (the race closes, the designer moves, widens and deletes fields, F10 saves the form
// and converts the data file; cut and paste by keys, and the checks of Done), Edit list of Events (OK writes Events.xml) and the event
// chooser of Simulate a race.

#include "support/gui/dialog_script_helpers.h"
#include "support/gui/main_window_helpers.h"
#include "support/gui/real_keys_helpers.h"

#include "ui/base/workspace_state.h"
#include "racedb/events_file.h"
#include "racedb/field_properties.h"
#include "ui/racedb/design_window.h"
#include "racedb/events_editor.h"
#include "racedb/results_store.h"
#include "racedb/selection_dialogs.h"
#include "ui/base/child.h"
#include "ui/workspace.h"
#include "ui/main_frame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::controlOf;
using qvtest::DialogScript;

// A fixture that drives the main window and its Design screen with real keys and clicks. A test
// first calls openRace, which leaves the key focus on the main window so that menu keys arrive
// there. The designer is looked up in the window tree when it is needed, and the files of the race
// folder are read back as bytes to see what a command wrote. Dialogs are answered by a
// DialogScript, which has to exist before the keys that open them.
class FormCommandsWithRealKeys : public qvtest::MainWindowTest {
protected:
    // The ASSERT macros leave only this helper when they fail, not the test that called it. The
    // focus is waited for because keys sent earlier could go to another window.
    void openRace() {
        workspace_->OpenRace(form());
        ASSERT_TRUE(raceState().raceOpen);
        qvtest::focusForKeys(*frame_);
        ASSERT_TRUE(waitUntil([&] { return qvtest::holdsKeys(*frame_); })) << "the main window has no key focus";
    }
    // Keys within a window; returns once the program has taken them.
    void press(const std::string& keys) { EXPECT_TRUE(qvtest::pressKeysAndWait(keys)) << keys << " were not taken"; }
    // Waits until the script has acted on `steps` dialogs and no dialog is left open.
    bool waitForScript(const DialogScript& script, int steps, std::chrono::seconds deadline) {
        // The count of steps alone is not enough: a step may have pressed its last key while its
        // dialog is still closing. Hence the second condition, that no top-level dialog is shown.
        return waitUntil(
            [&] {
                if (script.done() < steps) return false;
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsShown()) return false;
                return true;
            },
            deadline);
    }
    // Returns null when no child holds a designer. That is how waitForDesigner tells open from
    // closed, so a pointer got earlier must not be used after the designer has gone.
    DesignWindow* designer() {
        for (Child* child : frame_->children())
            if (auto* w = dynamic_cast<DesignWindow*>(child->workWindow())) return w;
        return nullptr;
    }
    // Waits for the designer to open or to go; fails the test at the deadline.
    bool waitForDesigner(bool open) {
        // Looks every 50 ms for up to 10 seconds. The failure is recorded without ending the test,
        // so callers wrap the result in ASSERT_TRUE before they use the designer.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            if ((designer() != nullptr) == open) return true;
            wait(50);
        }
        ADD_FAILURE() << (open ? "the designer did not open" : "the designer did not close");
        return false;
    }
    // Clicks (once or twice) the middle of the element's box in the designer.
    void click(DesignWindow& w, const FieldDef& e, int times = 1) {
        // The layout's rectangle is in the designer's client coordinates, while the mouse works on
        // the screen, so the middle is converted first. A second click in `times` makes it a
        // double click.
        const LayoutRect r = w.design().layout().rectOf(e);
        const wxPoint p = w.ClientToScreen(wxPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
        EXPECT_TRUE(qvtest::clickAndWait(p, times)) << "the click was not taken";
    }
    // Finds the first element with this text. A field is reached through its label, as the element
    // that follows the label in the list, so `field` gives the right one only while the two are
    // neighbours; a label at the end of the list gives null.
    FieldDef* element(DesignWindow& w, const char* labelText, bool field) {
        for (FieldDef* e = w.design().layout().firstElement(); e; e = e->next)
            if (e->text && std::string(e->text) == labelText) return field ? e->next : e;
        ADD_FAILURE() << "no element " << labelText;
        return nullptr;
    }
    std::string file(const std::string& name) { return qvtest::readFile(raceDir() / name); }
};

// The data file's records as lines (CR LF ended), read from its bytes.
std::vector<std::string> records(const std::string& bytes) {
    // Only complete records count: "ab\r\ncd" gives just "ab", since the rest has no line end.
    // Empty input gives no records.
    std::vector<std::string> out;
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) break;
        out.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// Moving a field changes the form but not the record layout, so the save must write the form and
// leave the data file byte for byte as it was.
TEST_F(FormCommandsWithRealKeys, DesignScreenMovesAFieldAndF10SavesTheFormWithoutTouchingTheRecords) {
    openRace();
    // Both files are read before the designer opens, to compare with what F10 leaves behind.
    const std::string form = file("sample.frm");
    const std::string data = file("sample.DTA");
    qvtest::pressKeys("alt+t e d");
    ASSERT_TRUE(waitForDesigner(true));
    EXPECT_FALSE(raceState().raceOpen) << "the designer works on the closed race";
    ASSERT_FALSE(headless().boxes().empty());
    EXPECT_EQ(headless().boxes()[0].text, "Okay to close this race?");
    DesignWindow* w = designer();
    FieldDef* city = element(*w, "City", true);
    ASSERT_TRUE(city);
    click(*w, *city);
    EXPECT_EQ(w->design().layout().current, city);
    press("Right Right Down");
    // A move cuts the element and pastes it one cell on: the current element is the moved one.
    ASSERT_TRUE(w->design().layout().current);
    // Two steps right and one down from column 10, row 6 end at column 12, row 7. The place is
    // read from the layout's current element because `city` points to the element that was cut.
    EXPECT_EQ(w->design().layout().current->col, 12);
    EXPECT_EQ(w->design().layout().current->row, 7);
    qvtest::pressKeys("F10");
    ASSERT_TRUE(waitForDesigner(false));
    EXPECT_FALSE(workspaceState().designerOpen);
    EXPECT_EQ(headless().paneText(ui::StatusPane::Status), "Saved " + raceDir().string() + "/sample.frm");
    EXPECT_TRUE(fs::exists(raceDir() / "sample.FFF"));
    EXPECT_NE(file("sample.frm"), form);
    // The form file holds the row before the column, so row 7 and column 12 are looked for as "7
    // 12".
    EXPECT_NE(file("sample.frm").find("7 12"), std::string::npos) << "the field's new place";
    EXPECT_EQ(file("sample.DTA"), data) << "the record layout did not change";
    // The question about rebuilding belongs to a changed record layout, so it must not have been
    // among the boxes shown.
    for (const auto& box : headless().boxes()) EXPECT_NE(box.text, "Okay to rebuild the database?");
}

// Here the record layout does change: one field grows and another goes. F10 then has to ask, keep
// the old data and write each record in the new layout.
TEST_F(FormCommandsWithRealKeys, DesignScreenWidensAndDeletesFieldsAndConvertsTheDataFile) {
    openRace();
    const std::vector<std::string> before = records(file("sample.DTA"));
    // The comparison at the end goes record by record, so an empty or nearly empty file would
    // prove little.
    ASSERT_GT(before.size(), 10u);
    qvtest::pressKeys("alt+t e d");
    ASSERT_TRUE(waitForDesigner(true));
    DesignWindow* w = designer();
    FieldDef* name = element(*w, "Name", true);
    ASSERT_TRUE(name);

    // Field Properties by a double click: the name's length becomes 30.
    DialogScript script({{"Field Properties", [](wxDialog& d) {
                              // Ctrl+A selects the old length, so the typed 30 replaces it instead
                              // of being added to it; Return then confirms the dialog.
                              controlOf<wxTextCtrl>(d, FieldInfo::IDC_FIELD_LENGTH)->SetFocus();
                              qvtest::pressKeys("ctrl+a 3 0 Return");
                          }}});
    // The script is already waiting at this point, as the second click opens the dialog.
    click(*w, *name, 2);
    EXPECT_TRUE(waitForScript(script, 1, std::chrono::seconds(10))) << "the properties dialog was not answered";
    EXPECT_FALSE(script.timedOut());
    EXPECT_EQ(name->length, 30);

    // Sex and its label deleted with the Delete key.
    FieldDef* sexLabel = element(*w, "Sex", false);
    ASSERT_TRUE(sexLabel);
    // The field goes first, while it can still be reached through its label's next pointer; the
    // label is clicked and deleted after it.
    click(*w, *sexLabel->next);
    press("Delete");
    click(*w, *sexLabel);
    press("Delete");
    // Age is the neighbour of the deleted pair. Its label must still be followed by its own field,
    // three characters long.
    EXPECT_EQ(element(*w, "Age", false)->next->length, 3);

    qvtest::pressKeys("F10");
    ASSERT_TRUE(waitForDesigner(false));
    bool asked = false;
    for (const auto& box : headless().boxes()) asked |= box.text == "Okay to rebuild the database?";
    EXPECT_TRUE(asked);
    EXPECT_EQ(records(file("sample.DDD")), before) << "the old data file is kept";

    // Bib 5, Name 24 -> 30, Sex 1 dropped, Age 3, City 16.
    const std::vector<std::string> after = records(file("sample.DTA"));
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        const std::string& old = before[i];
        // An old record is 5 + 24 + 1 + 3 + 16 = 49 bytes long.
        ASSERT_EQ(old.size(), 49u) << "record " << i;
        // Bytes 0-4 and 5-28 are kept, six spaces widen the name from 24 to 30, byte 29 (Sex) is
        // left out, and the 19 bytes from 30 on hold Age and City. The new record is 5 + 30 + 19 =
        // 54 bytes long.
        const std::string expected = old.substr(0, 5) + old.substr(5, 24) + std::string(6, ' ') + old.substr(30, 19);
        ASSERT_EQ(after[i], expected) << "record " << i;
    }
}

// Takes a label away from its field, so that the check made by F10 has something to refuse, and
// then leaves without saving.
TEST_F(FormCommandsWithRealKeys, DesignScreenCutAndPasteByKeysAndDoneRefusesAFieldWithoutItsLabel) {
    openRace();
    const std::string form = file("sample.frm");
    qvtest::pressKeys("alt+t e d");
    ASSERT_TRUE(waitForDesigner(true));
    DesignWindow* w = designer();
    FormLayout& layout = w->design().layout();
    FieldDef* cityLabel = element(*w, "City", false);
    ASSERT_TRUE(cityLabel);
    click(*w, *cityLabel);
    press("shift+Delete");
    // A cut leaves nothing selected; the element is now held by the clipboard, from which Ctrl+V
    // takes it.
    EXPECT_FALSE(layout.current);
    ASSERT_TRUE(layout.clipboard());
    EXPECT_STREQ(layout.clipboard()->text, "City");

    // Pasted on an empty cell far below: the City field now follows the Age field.
    const wxPoint empty = w->ClientToScreen(wxPoint(40 * layout.cell.width + 2, 12 * layout.cell.height + 2));
    // The point lies two pixels inside the cell at column 40, row 12, so it hits that cell and not
    // its border. The click chooses where the paste goes, which is why row 12 is expected below.
    ASSERT_TRUE(qvtest::clickAndWait(empty)) << "the click was not taken";
    press("ctrl+v");
    ASSERT_TRUE(layout.current);
    EXPECT_STREQ(layout.current->text, "City");
    EXPECT_EQ(layout.current->row, 12);

    // Forgets the question asked when the race was closed, so that the counts of boxes below start
    // from zero.
    headless().reset();
    press("F10");
    ASSERT_NE(designer(), nullptr) << "a failed check keeps the designer open";
    ASSERT_EQ(headless().boxes().size(), 1u);
    EXPECT_EQ(headless().boxes()[0].text, "Error: The field after Age has no label.");

    // Esc: the changes are dropped after the question.
    qvtest::pressKeys("Escape");
    ASSERT_TRUE(waitForDesigner(false));
    // The refusal is still the first box, as nothing was reset in between; the question about the
    // changes is the second.
    ASSERT_EQ(headless().boxes().size(), 2u);
    EXPECT_EQ(headless().boxes()[1].text, "Okay to throw away changes?");
    // Neither the form nor the file that a save creates may show a trace of the dropped changes.
    EXPECT_EQ(file("sample.frm"), form);
    EXPECT_FALSE(fs::exists(raceDir() / "sample.FFF"));
}

TEST_F(FormCommandsWithRealKeys, EditListOfEventsAddsAnEventAndOkWritesTheEventsFile) {
    openRace();
    // The steps are taken in order. Edit Events comes twice because Add opens Edit Event on top of
    // it, and once that is confirmed the list is answered again, this time with OK.
    DialogScript script({
        {"Edit Events",
         [](wxDialog& d) {
             // The first event is selected before Add, and the new one is expected right after it:
             // Start, Half, 5K, 10K.
             controlOf<wxListBox>(d, EventsTableDialog::IDC_LIST)->SetSelection(0);
             d.FindWindow(EventsTableDialog::IDC_ADD)->SetFocus();
             qvtest::pressKeys("space");
         }},
        {"Edit Event",
         [](wxDialog& d) {
             controlOf<wxTextCtrl>(d, EventDialog::IDC_NAME)->SetFocus();
             qvtest::pressKeys("ctrl+a H a l f Return");
         }},
        {"Edit Events",
         [](wxDialog& d) {
             d.FindWindow(DialogModel::kOk)->SetFocus();
             qvtest::pressKeys("space");
         }},
    });
    qvtest::pressKeys("alt+t m e");
    EXPECT_TRUE(waitForScript(script, 3, std::chrono::seconds(20))) << "the dialogs were not answered";
    EXPECT_FALSE(script.timedOut());
    std::vector<std::string> names;
    // The event list in memory is checked as well as the file, since OK has to change both.
    for (LocalEventResults* e = eventList; e; e = e->next()) names.push_back(e->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Start", "Half", "5K", "10K"}));
    EXPECT_NE(file("Events.xml").find("Half"), std::string::npos);
}

TEST_F(FormCommandsWithRealKeys, SimulateARaceAsksForTheEventAndEscapeEndsIt) {
    openRace();
    std::vector<std::string> seen;
    DialogScript script({
        {GetEvent::kCaption,
         [&seen](wxDialog& d) {
             auto* list = controlOf<wxListBox>(d, GetEvent::IDC_LIST);
             for (unsigned i = 0; i < list->GetCount(); ++i) seen.push_back(list->GetString(i).utf8_string());
             // The chooser is asked for a single event here, so its Clear All button stays hidden.
             EXPECT_FALSE(d.FindWindow(GetEvent::IDC_CLEAR_ALL)->IsShown());
             qvtest::pressKeys("Escape");
         }},
    });
    qvtest::pressKeys("alt+t m s");
    EXPECT_TRUE(waitForScript(script, 1, std::chrono::seconds(10))) << "the event chooser was not answered";
    EXPECT_FALSE(script.timedOut());
    // The rows carry a number from 1 padded on the left, then the event's name, in the order of
    // the race's events.
    EXPECT_EQ(seen, (std::vector<std::string>{"              1 Start", "              2 5K", "              3 10K"}));
    for (wxWindow* w : wxTopLevelWindows)
        EXPECT_FALSE(dynamic_cast<wxDialog*>(w) && w->IsShown()) << "no dialog after Esc";
}

}  // namespace
