// Field Properties and Alt-Keys without their windows: the dialog's rules in designer mode,
// live mode on the open race (search areas at once, the validation file on OK), and the
// Alt-Keys text of a field written back to KEYS.

#include "core/ui_host.h"
#include "racedb/alt_keys.h"
#include "racedb/database_state.h"
#include "racedb/field_properties.h"
#include "racedb/form_file.h"
#include "racedb/local_record_store.h"
#include "racedb/record_engine.h"
#include "racedb/search_area.h"
#include "record_fixture_helpers.h"
#include "support/form_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qvtest::readFile;
using qvtest::writeFile;
using ui::BoxAnswer;

// Every test in the process shares this one instance, so a test calls reset() before it scripts
// answers or counts boxes; otherwise boxes of an earlier test would be counted too.
ui::HeadlessUi& headless() { return ui::HeadlessUi::instance(); }

// A form of its own for the designer-mode cases: Bib (search, 5), Name (20), Div (type 3).
FormPtr designForm(const qvtest::TempDir& dir) {
    // The arguments are row, label text, kind, length and column. Kind 15 has the search and
    // unique bits set on top of a type, while 5 and 3 are plain types, which is why only Bib opens
    // as a search field.
    writeFile(dir / "T.frm", qvtest::FormText()
                                 .labelled(2, "Bib", "15", 5, 6)
                                 .labelled(3, "Name", "5", 20, 6)
                                 .labelled(4, "Div", "3", 4, 6)
                                 .text());
    return FormPtr(readFormFile((dir / "T.frm").string()));
}

// One row of the table. The check gets both the field and the dialog, because a case that ends
// with result 0 has stored nothing yet and can only be judged by the controls.
struct DesignCase {
    const char* name;
    const char* label;                    // the field's label
    std::function<void(FieldInfo&)> act;  // clicks and typing after opening
    // The length of this list is also the exact number of boxes expected, so an empty list proves
    // that the dialog asked nothing.
    std::vector<BoxAnswer> answers;       // to the questions asked
    int result;                           // how the dialog ended; 0 still open
    std::function<void(const FieldDef&, const FieldInfo&)> check;
};

TEST(FieldProperties, DesignerModeRules) {
    // Builds an act that sends one button or control id and types nothing; the cancel case uses it
    // with 2.
    auto respond = [](int id) { return [id](FieldInfo& d) { d.respond(id); }; };
    const DesignCase cases[] = {
        {"a length of 0 stays as it was",
         "Name",
         [](FieldInfo& d) {
             // A length that is not taken is no error: OK still closes the dialog with 1, shows no
             // box, and the field keeps its 20.
             d.controls.length = "0";
             d.respond(1);
         },
         {},
         1,
         [](const FieldDef& f, const FieldInfo&) { EXPECT_EQ(f.length, 20); }},
        {"a length of 80 stays",
         "Name",
         [](FieldInfo& d) {
             d.controls.length = "80";
             d.respond(1);
         },
         {},
         1,
         [](const FieldDef& f, const FieldInfo&) { EXPECT_EQ(f.length, 20); }},
        {"a length in words stays",
         "Name",
         [](FieldInfo& d) {
             d.controls.length = "wide";
             d.respond(1);
         },
         {},
         1,
         [](const FieldDef& f, const FieldInfo&) { EXPECT_EQ(f.length, 20); }},
        {"a shorter search length asked, No keeps the dialog open",
         "Bib",
         [](FieldInfo& d) {
             // Going from 5 to 3 raises the question. After No the field keeps 5 and the control
             // is set back to 5 as well, so a second OK would not ask about the same 3 again.
             d.controls.searchLength = "3";
             d.respond(1);
         },
         {BoxAnswer::No},
         0,
         [](const FieldDef& f, const FieldInfo& d) {
             EXPECT_EQ(f.searchLength, 5);
             EXPECT_EQ(d.controls.searchLength, "5");
         }},
        {"a shorter search length asked, Yes stores it",
         "Bib",
         [](FieldInfo& d) {
             d.controls.searchLength = "3";
             d.respond(1);
         },
         {BoxAnswer::Yes},
         1,
         [](const FieldDef& f, const FieldInfo&) { EXPECT_EQ(f.searchLength, 3); }},
        {"ticking Search field replaces the typed search length",
         "Name",
         [](FieldInfo& d) {
             // The expected 12 comes from the length control as typed, not from the field, whose
             // stored length is still 20, and not from the 4 typed as search length.
             d.controls.length = "12";
             d.controls.searchLength = "4";
             d.controls.searchField = true;
             d.respond(FieldInfo::IDC_SEARCH_FIELD);
         },
         {},
         0,
         [](const FieldDef&, const FieldInfo& d) { EXPECT_EQ(d.controls.searchLength, "12"); }},
        {"a click undoes an unstored Protected tick",
         "Name",
         [](FieldInfo& d) {
             // Protected is set here without sending a click of its own. The click on Digit only
             // then puts the box back to what the field holds, which is unprotected.
             d.controls.protectedField = true;
             d.controls.digitOnly = true;
             d.respond(FieldInfo::IDC_DIGIT_ONLY);
         },
         {},
         0,
         [](const FieldDef&, const FieldInfo& d) { EXPECT_FALSE(d.controls.protectedField); }},
        {"Alphabetic only on type 3 gives type 2, off again 3",
         "Div",
         [](FieldInfo& d) {
             d.controls.alphabeticOnly = true;
             d.respond(FieldInfo::IDC_ALPHABETIC_ONLY);
             // The click handler must leave the box ticked; were it reset here, the second click
             // could not show the way back from type 2 to type 3.
             EXPECT_TRUE(d.controls.alphabeticOnly);
             d.controls.alphabeticOnly = false;
             d.respond(FieldInfo::IDC_ALPHABETIC_ONLY);
             d.respond(1);
         },
         {},
         1,
         [](const FieldDef& f, const FieldInfo&) { EXPECT_EQ(f.characterType(), kTypeUpper); }},
        {"type 3 without a case opens with Upper and keeps it when cancelled",
         "Div",
         respond(2),
         {},
         2,
         [](const FieldDef& f, const FieldInfo& d) {
             // Opening the dialog writes the rule into the field itself, so Cancel does not take
             // it back.
             EXPECT_EQ(d.controls.caseRule, kCaseUpper);
             EXPECT_EQ(f.caseRule, kCaseUpper);
         }},
        {"allowed values end at the first empty line",
         "Name",
         [](FieldInfo& d) {
             // The list reads M, F, an empty line, X. Reading stops at the empty line, so X is
             // dropped although it has text.
             d.controls.allowedValues = "M\r\nF\r\n\r\nX\r\n";
             d.respond(1);
         },
         {},
         1,
         [](const FieldDef& f, const FieldInfo&) {
             EXPECT_EQ(f.allowedValues, (std::vector<std::string>{"M", "F"}));
         }},
        {"renaming a field renames its label",
         "Name",
         [](FieldInfo& d) {
             // The two trailing blanks are cut, leaving 9 characters. The label element before the
             // field gets the same text, and its length must follow or the label would be drawn
             // and checked at its old width.
             d.controls.name = "Full name  ";
             d.respond(1);
         },
         {},
         1,
         [](const FieldDef& f, const FieldInfo&) {
             EXPECT_STREQ(f.name, "Full name");
             EXPECT_STREQ(f.prev->text, "Full name");
             EXPECT_EQ(f.prev->length, 9);
         }},
        {"Unique without Search is not unique",
         "Name",
         [](FieldInfo& d) {
             // Only the control is set and no click is sent, so nothing ticks Search along with
             // it. OK then finds Unique without Search and leaves the bit off.
             d.controls.uniqueField = true;
             d.respond(1);
         },
         {},
         1,
         [](const FieldDef& f, const FieldInfo&) { EXPECT_FALSE(f.kind & kKindUnique); }},
        {"Unique ticked makes a search field",
         "Name",
         [](FieldInfo& d) {
             d.controls.uniqueField = true;
             // Unlike the case before, the click is sent: its handler turns Search on too, and OK
             // stores both bits.
             d.respond(FieldInfo::IDC_UNIQUE_FIELD);
             d.respond(1);
         },
         {},
         1,
         [](const FieldDef& f, const FieldInfo&) {
             EXPECT_EQ(f.kind & (kKindUnique | kKindSearch), kKindUnique | kKindSearch);
         }},
        {"minimum, maximum and flags",
         "Name",
         [](FieldInfo& d) {
             // The number is read from the front: the blank is skipped and the x ends it, giving
             // 5. A limit that is typed in also sets its flag, kFlagMin or kFlagMax.
             d.controls.minValue = " 5x";
             d.controls.maxValue = "-9";
             d.controls.requiredInput = d.controls.dateField = d.controls.rightJustified = true;
             d.controls.caseRule = kCaseProper;
             // 40 characters go in and 31 are kept.
             d.controls.templateText = std::string(40, '#');
             d.respond(1);
         },
         {},
         1,
         [](const FieldDef& f, const FieldInfo&) {
             EXPECT_EQ(f.minValue, 5);
             EXPECT_EQ(f.maxValue, -9);
             EXPECT_EQ(f.flags & (kFlagMin | kFlagMax | kFlagRequired), kFlagMin | kFlagMax | kFlagRequired);
             EXPECT_TRUE(f.isDate);
             EXPECT_TRUE(f.rightJustified());
             EXPECT_EQ(f.caseRule, kCaseProper);
             EXPECT_EQ(f.templateText.size(), 31u) << "the template is cut to its edit's length";
         }},
    };
    for (const DesignCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder and form, because the dialog writes straight into the
        // field and a changed length or name would leak into the next case.
        qvtest::TempDir dir;
        FormPtr form = designForm(dir);
        headless().reset();
        for (BoxAnswer a : c.answers) headless().scriptAnswer(a);
        // The search by text finds the label element; the data field it names is the next element
        // in the list.
        FieldDef& field = *findFieldInList(form.get(), c.label)->next;
        FieldInfo dialog(field, true);
        dialog.SetupWindow();
        c.act(dialog);
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_EQ(headless().boxes().size(), c.answers.size());
        c.check(field, dialog);
    }
}

TEST(FieldProperties, ANewFieldTakesTheNameOfTheLabelBeforeIt) {
    qvtest::TempDir dir;
    FormPtr form = designForm(dir);
    FieldDef* bib = findFieldInList(form.get(), "Bib")->next;
    // Without a name of its own the field is treated as new, and the dialog falls back on the text
    // of the label element before it.
    bib->name = nullptr;
    FieldInfo dialog(*bib, true);
    dialog.SetupWindow();
    EXPECT_EQ(dialog.controls.name, "Bib");
    EXPECT_EQ(dialog.controls.searchLength, "5") << "a search field shows its search length";
    // A field right after the header shows "?" and a new name stays its own.
    FieldDef* first = form->next;
    // This local field is linked in between the header and the Bib label. Its prev is the header,
    // which is no label, so there is no text to take a name from and none to rename on OK.
    FieldDef field;
    field.kind = kTypeAny;
    field.length = 5;
    field.prev = form.get();
    form->next = &field;
    FieldInfo unnamed(field, true);
    unnamed.SetupWindow();
    EXPECT_EQ(unnamed.controls.name, "?");
    unnamed.controls.name = "Club";
    unnamed.respond(1);
    EXPECT_STREQ(field.name, "Club");
    // The list must be whole again before the test ends: the local field is destroyed before the
    // form, which would otherwise still point at it.
    form->next = first;
}

// Passing false and an engine selects live mode. A click on a search box takes effect at once,
// while the remaining settings wait for OK, which stores them in the validation file and leaves
// the layout alone.
TEST(FieldProperties, LiveModeWritesTheValidationFileAndSearchAreasAtOnce) {
    qvtest::OpenRace race;
    headless().reset();
    FieldDef* name = race.db().findField("Name")->next;
    ASSERT_TRUE(name->isSearchField());
    int areasBefore = 0;
    for (SearchArea* a = dbState().searchAreas; a; a = a->next) ++areasBefore;

    FieldInfo dialog(*name, false, &race.db());
    dialog.SetupWindow();
    EXPECT_TRUE(dialog.controls.layoutReadOnly);
    // Unticking Search field drops the area at once; OK writes the validation file.
    dialog.controls.searchField = false;
    // The areas are counted between this click and OK, which shows that the click alone drops the
    // one belonging to Name.
    dialog.respond(FieldInfo::IDC_SEARCH_FIELD);
    int areasAfter = 0;
    for (SearchArea* a = dbState().searchAreas; a; a = a->next) ++areasAfter;
    EXPECT_EQ(areasAfter, areasBefore - 1);
    dialog.controls.requiredInput = true;
    dialog.controls.allowedValues = "SMITH JOHN\r\n";
    // The controls are plain members here, so a new name and length can be set although the layout
    // is read-only. OK itself has to ignore them, as the checks on name and length show.
    dialog.controls.name = "Renamed";
    dialog.controls.length = "3";
    dialog.respond(1);
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_STREQ(name->name, "Name") << "live mode keeps the name";
    EXPECT_EQ(name->length, 20) << "and the length";
    EXPECT_FALSE(name->isSearchField());
    // The whole file is read back as text: the match below fixes the order, required before
    // allowed, and the tab indentation.
    const std::string validation = readFile(race.path("val.xml"));
    EXPECT_NE(validation.find("<field name=\"Name\">\n\t\t<required/>\n\t\t<allowed>SMITH JOHN</allowed>"),
              std::string::npos)
        << validation;
    EXPECT_NE(validation.find("<field name=\"DOB\">"), std::string::npos) << "other fields' settings stay";
}

// The same clicks as in live mode, but through an engine whose record store is separate. The flags
// of the field in memory change, while the search areas and the validation file must come out
// exactly as they were.
TEST(FieldProperties, OnAWorkstationTheBoxesOnlySetFlagsAndNoFileIsWritten) {
    qvtest::OpenRace race;
    headless().reset();
    // A workstation's engine over the same form: its keys and files are the server's.
    LocalRecordStore server;
    RecordEngine desk(race.path("frm"), server);
    // The field is looked up in the desk engine, not in the race, since the dialog must work on a
    // field of the engine it is given.
    FieldDef* name = desk.findField("Name")->next;
    ASSERT_TRUE(name->isSearchField());
    int areasBefore = 0;
    for (SearchArea* a = dbState().searchAreas; a; a = a->next) ++areasBefore;
    const std::string validationBefore = readFile(race.path("val.xml"));

    FieldInfo dialog(*name, false, &desk);
    dialog.SetupWindow();
    dialog.controls.searchField = false;
    dialog.respond(FieldInfo::IDC_SEARCH_FIELD);
    dialog.controls.uniqueField = true;
    // The click on Unique makes the field a search field again, so it ends with both bits set
    // although Search was unticked just before.
    dialog.respond(FieldInfo::IDC_UNIQUE_FIELD);
    dialog.controls.requiredInput = true;
    dialog.respond(1);
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_TRUE(name->isSearchField());
    EXPECT_TRUE(name->kind & kKindUnique);
    EXPECT_TRUE(name->flags & kFlagRequired);
    int areasAfter = 0;
    for (SearchArea* a = dbState().searchAreas; a; a = a->next) ++areasAfter;
    EXPECT_EQ(areasAfter, areasBefore) << "no search area built or dropped";
    EXPECT_EQ(readFile(race.path("val.xml")), validationBefore) << "no validation file written";
}

TEST(AltKeys, TheFieldsMacrosAreShownAndWrittenBackToKeys) {
    qvtest::OpenRace race;
    // Macros ahead of the first field name belong to any field. A line with a field's name starts
    // that field's block, and the empty line ends the part that is read; what follows must survive
    // each save.
    writeFile(race.folder() + "KEYS", "A: any field\r\nName\r\nA: SMITH\r\nB: JONES\r\n\r\nnot read\r\n");
    loadAltKeys(race.db());
    FieldDef* name = race.db().findField("Name")->next;
    FieldDef* bib = race.db().findField("Bib")->next;
    EXPECT_EQ(altKeysText(*name), "A: SMITH\r\nB: JONES\r\n");
    EXPECT_EQ(altKeysText(*bib), "A: any field\r\n") << "a field without macros shows those of any field";

    struct EditCase {
        const char* name;
        FieldDef* field;
        // What the user leaves in the edit, and below it the complete KEYS file expected after the
        // save.
        std::string text;
        std::string keys;
    };
    // The cases build on one another, each starting from the file the last one left, so their
    // order matters. In the second, the line that is no macro is dropped, bare line feeds become
    // CR LF, and the 90 characters of D are cut to 79.
    const EditCase cases[] = {
        {"unchanged text writes nothing", name, "A: SMITH\r\nB: JONES\r\n",
         "A: any field\r\nName\r\nA: SMITH\r\nB: JONES\r\n\r\nnot read\r\n"},
        {"the field's block replaced", name, "C: CLARK\nnot a macro\nD: " + std::string(90, 'x'),
         "A: any field\r\nName\r\nC: CLARK\r\nD: " + std::string(79, 'x') + "\r\n\r\nnot read\r\n"},
        {"a block for a field without one", bib, "Z: 999\r\n",
         "A: any field\r\nName\r\nC: CLARK\r\nD: " + std::string(79, 'x') + "\r\nBib\r\nZ: 999\r\n\r\nnot read\r\n"},
        {"no lines remove the block", name, "", "A: any field\r\nBib\r\nZ: 999\r\n\r\nnot read\r\n"},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(saveAltKeysOfField(race.db(), *c.field, c.text));
        EXPECT_EQ(readFile(race.folder() + "KEYS"), c.keys);
    }
    // Before the saves Bib showed the macro of any field. Now it has a block of its own, which
    // replaces that one instead of adding to it.
    EXPECT_EQ(altKeysText(*bib), "Z: 999\r\n") << "the macros are loaded again";
    // The loaded macros live outside the race object, so they are removed here before another test
    // looks one up.
    clearAltKeys();
}

}  // namespace
