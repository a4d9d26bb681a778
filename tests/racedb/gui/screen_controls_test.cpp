// The entry screen's controls of a fixture race: one edit per data field and one label per
// label, placed on the cells, showing the record through the form model and read back into
// the entry; a digits field refuses letters typed with real keys; a field's right-click menu
// opens its Field Properties (live: OK writes the validation file) and its Alt-Keys.

#include "support/gui/dialog_script_helpers.h"

#include "racedb/alt_keys.h"
#include "racedb/entry_screen.h"
#include "racedb/field_properties.h"
#include "ui/racedb/screen_controls.h"
#include "racedb/record_engine.h"
#include "support/session_fixture_helpers.h"
#include "support/wx_test_env.h"
#include "support/gui/real_keys_helpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class ScreenControlsTest : public qvtest::WxTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(race.open());
        frame = new wxFrame(nullptr, wxID_ANY, "Entry screen", wxDefaultPosition, wxSize(800, 400));
        panel = new wxPanel(frame);
        cell = screenCell(panel);
        createScreenControls(panel, form(), cell, &race.db());
        frame->Show();
        pump();
    }
    void TearDown() override {
        destroyControls(form());
        frame->Destroy();
        pump();
    }
    FieldDef* form() { return race.db().form; }
    FieldDef* field(const char* label) { return race.db().findField(label)->next; }

    qvtest::SessionRace race{"races/record_engine", "RACE"};
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    CellSize cell;
};

struct KindCase {
    const char* label;
    const char* shown;  // record 1
    const char* typed;
    const char* entry;  // what the entry buffer holds afterwards
};

TEST_F(ScreenControlsTest, EachFieldKindIsFilledAndReadThroughTheFormModel) {
    int edits = 0, labels = 0;
    for (FieldDef* e = form(); e; e = e->next) {
        edits += e->editControl != nullptr;
        labels += e->labelControl != nullptr;
    }
    EXPECT_EQ(edits, 5);
    EXPECT_EQ(labels, 5);
    const wxRect bib = field("Bib")->editControl->GetRect();
    EXPECT_EQ(bib.x, 6 * cell.width);
    EXPECT_EQ(bib.y, 2 * cell.height + 2);

    ASSERT_EQ(race.db().ReadRec(1), 0);
    fillControls(form());
    const KindCase cases[] = {
        {"Bib", "101", "77", "   77"},  // right-justified digits
        {"Name", "SMITH JOHN", "DOE JANE", "DOE JANE            "},
        {"DOB", "01/02/80", "12/31/99", "12/31/99"},  // a date with its template
        {"Sex", "M", "F", "F"},                       // upper-case letters
        {"Age", "44", "5", "  5"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(field(c.label)->editControl->GetValue(), c.shown);
        field(c.label)->editControl->ChangeValue(c.typed);
    }
    EXPECT_TRUE(field("Bib")->editControl->HasFocus() || wxWindow::FindFocus() == field("Bib")->editControl)
        << "the first field that takes input has the focus";
    readControls(form());
    for (const KindCase& c : cases) EXPECT_EQ(std::string(field(c.label)->entryText), c.entry) << c.label;
    EXPECT_TRUE(recordChanged(form()));

    // A record without a date shows the template's slashes.
    ASSERT_EQ(race.db().ReadRec(4), 0);
    fillControls(form());
    EXPECT_EQ(field("DOB")->editControl->GetValue(), "  /  /  ");
    EXPECT_EQ(fieldStyle(*field("Sex")).filter, CharFilter::Alphabetic);
}

class ScreenControlsWithRealKeys : public ScreenControlsTest {};

TEST_F(ScreenControlsWithRealKeys, TypedCharactersPassTheFieldsFilter) {
    struct TypingCase {
        const char* label;
        const char* keys;
        const char* shown;
    };
    const TypingCase cases[] = {
        {"Bib", "1 a 2 slash", "12/"},  // digits only: the letter is refused
        {"Sex", "f 1", "F"},            // letters, upper-cased; the digit is refused
        {"Name", "d 1", "d1"},          // anything
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.label);
        REdit* edit = field(c.label)->editControl;
        edit->ChangeValue("");
        qvtest::focusForKeys(*edit);
        edit->SetFocus();
        pump(20);
        qvtest::pressKeys(c.keys);
        for (int i = 0; i < 40 && edit->GetValue() != c.shown; ++i) {
            pump(1);
            wxMilliSleep(10);
        }
        EXPECT_EQ(edit->GetValue(), c.shown);
    }
}

TEST_F(ScreenControlsWithRealKeys, AFieldsMenuOpensItsPropertiesAndItsAltKeys) {
    REdit* edit = field("Name")->editControl;
    const std::string before = race.file("RACE.val.xml");
    auto rightClick = [&] {
        qvtest::focusForKeys(*edit);
        pump(20);
        const wxPoint p = edit->GetScreenRect().GetPosition() + wxPoint(4, 4);
        const std::string command = "xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 3";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    };
    auto runUntil = [](qvtest::DialogScript& script, int steps) {
        for (int i = 0; i < 400 && script.done() < steps; ++i) {
            pump(1);
            wxMilliSleep(10);
        }
        EXPECT_EQ(script.done(), steps) << "the dialog did not open from the menu";
    };
    {
        qvtest::DialogScript script({{"Field Properties", [](wxDialog& d) {
                                          qvtest::controlOf<wxCheckBox>(d, FieldInfo::IDC_REQUIRED)->SetValue(false);
                                          qvtest::controlOf<wxCheckBox>(d, FieldInfo::IDC_PROTECTED)->SetValue(true);
                                          qvtest::pressKeys("Return");
                                      }}});
        rightClick();
        qvtest::pressKeys("p");
        runUntil(script, 1);
        for (int i = 0; i < 100 && edit->IsEditable(); ++i) {
            pump(1);
            wxMilliSleep(10);
        }
        EXPECT_FALSE(script.timedOut());
    }
    EXPECT_TRUE(field("Name")->isProtected());
    EXPECT_FALSE(edit->IsEditable()) << "a protected field's edit is read-only";
    EXPECT_NE(race.file("RACE.val.xml"), before) << "live mode writes the validation file at once";
    {
        qvtest::DialogScript script({{"Alt-Keys", [](wxDialog&) { qvtest::pressKeys("Escape"); }}});
        rightClick();
        qvtest::pressKeys("a");
        runUntil(script, 1);
        EXPECT_FALSE(script.timedOut());
    }
    clearAltKeys();
}

}  // namespace
