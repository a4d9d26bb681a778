// The entry screen of the fixture form as data: what each field kind shows for a record,
// how typed texts become the entry, when the entry counts as changed, and how each field's
// control filters typing.

#include "racedb/entry_screen.h"
#include "racedb/record_engine.h"
#include "record_fixture_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qvtest::OpenRace;

FieldDef* field(RecordEngine& db, const char* label) { return db.findField(label)->next; }

struct FillCase {
    const char* label;
    int record;
    const char* shown;
};

TEST(EntryScreen, EachFieldKindShowsItsValue) {
    OpenRace race;
    const FillCase cases[] = {
        {"Bib", 1, "101"},          // right-justified digits: without the leading blanks
        {"Name", 1, "SMITH JOHN"},  // trailing blanks cut
        {"DOB", 1, "01/02/80"},     // a date under its template
        {"DOB", 4, "  /  /  "},     // the template's slashes over a blank value
        {"Sex", 2, "F"},            // upper-case letters
        {"Age", 4, "8"},            // right-justified
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " of record " + std::to_string(c.record));
        ASSERT_EQ(race.db().ReadRec(c.record), 0);
        EXPECT_EQ(screenText(*field(race.db(), c.label)), c.shown);
    }
    EXPECT_TRUE(field(race.db(), "DOB")->isDate) << "the fixture's validation file makes DOB a date";
}

struct ReadCase {
    const char* label;
    const char* typed;
    const char* entry;  // the entry value, at the field's length
};

TEST(EntryScreen, TypedTextsBecomeTheEntryAtTheFieldsWidth) {
    OpenRace race;
    ASSERT_EQ(race.db().ReadRec(1), 0);
    const ReadCase cases[] = {
        {"Bib", "7", "    7"},                         // right-justified again
        {"Name", "DOE JANE", "DOE JANE            "},  // blank-padded
        {"Name", "A NAME LONGER THAN TWENTY", "A NAME LONGER THAN T"},
        {"DOB", "03/04/99", "03/04/99"},
        {"Sex", "F", "F"},
        {"Age", "5", "  5"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " typed \"" + c.typed + "\"");
        FieldDef* f = field(race.db(), c.label);
        readScreenText(*f, c.typed);
        EXPECT_EQ(std::string(f->entryText), c.entry);
    }
}

struct ChangeCase {
    const char* name;
    const char* label;
    const char* entry;  // typed into the field of record 1; the other fields as read
    bool changed;
};

TEST(EntryScreen, AnEntryIsChangedOnlyWhereTheUserTypes) {
    OpenRace race;
    const ChangeCase cases[] = {
        {"the record as shown", "Name", "SMITH JOHN", false},
        {"trailing blanks", "Name", "SMITH JOHN   ", false},
        {"another name", "Name", "SMITH JON", true},
        {"a template's fixed characters only", "DOB", "01-02-80", false},
        {"a date's input positions", "DOB", "01/02/81", true},
        {"a right-justified number", "Age", "45", true},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(race.db().ReadRec(1), 0);
        for (FieldDef* f = race.db().form; f; f = f->next)
            if (isDataField(f)) readScreenText(*f, screenText(*f));
        readScreenText(*field(race.db(), c.label), c.entry);
        EXPECT_EQ(recordChanged(race.db().form), c.changed);
    }
}

struct StyleCase {
    const char* label;
    bool rightAligned;
    bool upperCase;
    CharFilter filter;
    const char* accepted;
    const char* refused;
};

TEST(EntryScreen, ControlsFilterTypingByTheFieldsType) {
    OpenRace race;
    const StyleCase cases[] = {
        {"Bib", true, false, CharFilter::Digits, "0123456789 ()-./:*+,", "aZ#"},
        {"Name", false, false, CharFilter::None, "aZ1#", ""},
        {"Sex", false, true, CharFilter::Alphabetic, "aZ. '-", "19/"},
        {"Age", true, false, CharFilter::Digits, "09", "x"},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.label);
        FieldStyle style = fieldStyle(*field(race.db(), c.label));
        EXPECT_EQ(style.rightAligned, c.rightAligned);
        EXPECT_EQ(style.upperCase, c.upperCase);
        EXPECT_EQ(style.filter, c.filter);
        for (const char* p = c.accepted; *p; ++p) EXPECT_TRUE(filterAccepts(style.filter, *p)) << *p;
        for (const char* p = c.refused; *p; ++p) EXPECT_FALSE(filterAccepts(style.filter, *p)) << *p;
    }
    FieldDef* name = field(race.db(), "Name");
    name->caseRule = kCaseUpper;
    EXPECT_TRUE(fieldStyle(*name).upperCase);
    // Where the controls stand, for cells of 8 x 20 pixels.
    const CellSize cell{8, 20};
    ScreenRect edit = editControlRect(*name, cell);
    EXPECT_EQ(edit.x, 48);
    EXPECT_EQ(edit.y, 62);
    EXPECT_EQ(edit.width, 164);
    ScreenRect label = labelControlRect(*race.db().findField("Name"), cell);
    EXPECT_EQ(label.x, 10);
    EXPECT_EQ(label.y, 60);
    EXPECT_EQ(label.width, 36);
}

}  // namespace
