// The race's update rules: parsing of the rules file, their effect on a record being saved,
// ages from birth dates, update all, reloads, and the Alt-key macro file.

#include "support/session_fixture_helpers.h"

#include "core/fixed_text.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/alt_keys.h"
#include "racedb/database_state.h"
#include "racedb/entry_records.h"
#include "racedb/entry_rules.h"
#include "racedb/record_engine.h"
#include "racedb/update_rules.h"
#include "racedb/work_database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using qvtest::fieldOf;
using qvtest::SessionRace;

// Sets a field's entry text (by label) in a record engine.
void setEntry(RecordEngine& db, const char* label, const std::string& value) {
    // findField() gives the label's entry; the data field that holds the typed text is the one
    // linked after it. A missing label ends only this helper, with a failure recorded, and the
    // calling test goes on.
    FieldDef* name = db.findField(label);
    ASSERT_NE(name, nullptr) << label;
    FieldDef* field = name->next;
    std::string text = value;
    // Numbers such as the bib are stored flush right, so the blanks go in front before the copy:
    // 201 in a field of five becomes two blanks and 201.
    if (field->rightJustified()) rightJustify(text, static_cast<size_t>(field->length));
    copyToField(field->entryText, text, field->length);
}

// Reads a data field's entry text without the blanks on either side, so tests can compare plain
// values whether or not the field is right-justified.
std::string entryOf(RecordEngine& db, const char* label) {
    FieldDef* field = db.findField(label)->next;
    // The text may fill the whole field with no terminating zero, so the scan for its end stops at
    // the field length.
    std::string text(field->entryText, strnlen(field->entryText, static_cast<size_t>(field->length)));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // For an all-blank field the search finds nothing and returns npos; taking the smaller of that
    // and the size makes substr() return an empty string instead of throwing.
    return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

std::string lastBox() {
    auto boxes = ui::HeadlessUi::instance().boxes();
    return boxes.empty() ? std::string() : boxes.back().text;
}

// A rules file from lines written as keyword, value.
std::string rulesLine(std::string keyword, const std::string& value) {
    // SELECTED MESSAGE has 16 characters and gets four blanks, so a value begins at the 21st
    // character of the line.
    keyword.resize(20, ' ');
    return keyword + value + "\r\n";
}

// Opens a fresh race for each test, whose own rules file holds two blocks. Tests either replace
// those rules with loadRules() and run them on typed values with applyTo(), or save and update
// records and then read the data file back.
class Rules : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(race.open()); }

    // Replaces the rules file and loads it again, as the main loop does when it changes.
    void loadRules(const std::string& text) {
        race.write("RUN5K.INI", text);
        race.master().reloadRules();
    }

    // The entry values of a runner in the main database, then the rules applied.
    void applyTo(const std::string& sex, const std::string& age, const std::string& name = "JOHN SMITH") {
        RecordEngine& db = race.db();
        // Going back to the defaults first clears what the rules put into Div for an earlier case;
        // without it an old result could pass for a new one.
        db.copyDefaultsToEntry();
        setEntry(db, "Name", name);
        setEntry(db, "Sex", sex);
        setEntry(db, "Age", age);
        // The entry has no stored record behind it, hence record number -1. The outcome is left in
        // the engine's entry text, where entryOf() reads it.
        Enter::process(db, -1, false);
    }

    SessionRace race;
};

// Saves a typed entrant with no age or division. The age must be worked out before the division
// rules run, since they test it: born 1990-06-01 gives 34 on race day, and F with 34 gives F0139.
TEST_F(Rules, DivisionFromSexAndAgeWhenANewEntrantIsSaved) {
    RecordEngine& db = race.db();
    Enter enter(db);
    db.copyDefaultsToEntry();
    setEntry(db, "Bib", "201");
    setEntry(db, "Name", "NEW RUNNER");
    setEntry(db, "Sex", "F");
    setEntry(db, "DOB", "1990-06-01");
    ASSERT_EQ(enter.saveRecord(Enter::kModeSave), Enter::kSaved);

    // The deleted slot 4 is taken again; the record gets its age, division and stamp.
    const std::string stored = race.record(4);
    EXPECT_EQ(fieldOf(stored, "Bib"), "201");
    EXPECT_EQ(fieldOf(stored, "Age"), "34");
    EXPECT_EQ(fieldOf(stored, "Div"), "F0139");
    EXPECT_NE(fieldOf(stored, "Modified"), "");
    // Using the free slot adds no record at the end, so the count of 6 still covers records 0 to
    // 5.
    EXPECT_EQ(dbState().n_records, 6);
    EXPECT_TRUE(dbState().isLive(4));
    EXPECT_EQ(enter.currentRecord, -1);
}

TEST_F(Rules, AgeFromDateOfBirthOnTheRaceDate) {
    struct Case {
        const char* dob;
        const char* age;
    };
    // These ages fit a race on 2024-06-01: a runner born 2000-06-01 turns 24 that day, one born a
    // day later is still 23. An empty birth date gives an empty age.
    for (const Case& c : {Case{"2000-06-02", "23"}, Case{"2000-06-01", "24"}, Case{"1960-05-06", "64"}, Case{"", ""}}) {
        SCOPED_TRACE(c.dob);
        RecordEngine& db = race.db();
        // Clears the age of the case before; the empty birth date comes last and would otherwise
        // find 64 still standing in the field.
        db.copyDefaultsToEntry();
        setEntry(db, "DOB", c.dob);
        compute_age(db, false);
        EXPECT_EQ(entryOf(db, "Age"), c.age);
    }
}

TEST_F(Rules, StrictDatesRefuseAMonthOutOfRange) {
    RecordEngine& db = race.db();
    Enter enter(db);
    // An update writes over currentRecord, so that number and the entry values read on the next
    // line must belong to the same record.
    enter.currentRecord = 1;
    db.ReadRec(1, true);
    setEntry(db, "DOB", "1980-13-01");
    EXPECT_EQ(enter.saveRecord(Enter::kModeUpdate), Enter::kRefused);
    EXPECT_EQ(lastBox(), "Error in month");
    // The refusal comes before anything is written: month 13 stays in the entry text, and the file
    // keeps the old birth date.
    EXPECT_EQ(fieldOf(race.record(1), "DOB"), "1980-02-01");
}

TEST_F(Rules, UpdateAllRewritesOnlyChangedRecords) {
    // Whole records are kept for comparison, Modified stamp included, so even a rewrite that
    // changed nothing but the stamp would be noticed.
    const std::string unchanged = race.record(3);
    const std::string deleted = race.record(4);
    RecordEngine& db = race.db();
    // The data-entry window's values are not the work of update all.
    db.copyDefaultsToEntry();
    // Stands for half-typed input in the main engine; update all must leave it there, as the last
    // check before the second run confirms.
    setEntry(db, "Name", "ON THE SCREEN");

    Enter::UpdateAllEntries();

    EXPECT_EQ(race.record(3), unchanged);
    EXPECT_EQ(race.record(4), deleted);
    EXPECT_EQ(fieldOf(race.record(1), "Div"), "M4099");
    EXPECT_EQ(fieldOf(race.record(2), "Div"), "F0139");
    EXPECT_EQ(fieldOf(race.record(5), "Div"), "M0139");
    EXPECT_EQ(fieldOf(race.record(5), "Age"), "23");
    EXPECT_NE(fieldOf(race.record(5), "Modified"), "2020-01-01T00:00:00");
    EXPECT_EQ(entryOf(db, "Name"), "ON THE SCREEN");

    // A second run finds nothing to change.
    const std::string data = race.file("RUN5K.DTA");
    // With ages and divisions already filled in, no record differs from its computed values, so
    // none is written or stamped and the file stays the same byte for byte.
    Enter::UpdateAllEntries();
    EXPECT_EQ(race.file("RUN5K.DTA"), data);
}

TEST_F(Rules, UpdateAllOfTheEntryWindowStopsAtARefusedRecord) {
    // Makes Chip a required field. The race is closed and opened again so that it takes up both
    // this file and the changed data.
    race.write("RUN5K.val.xml", "<fields>\n\t<field name=\"Chip\">\n\t\t<required/>\n\t</field>\n</fields>\n");
    race.close();
    // Records have a fixed length and start with number 0, so record 2 begins at twice that
    // length; the eight characters from offset 45 within it are its chip, blanked here.
    race.write("RUN5K.DTA", race.file("RUN5K.DTA").replace(2 * SessionRace::kRecordLength + 45, 8, "        "));
    ASSERT_TRUE(race.open());
    Enter enter(race.db());
    EXPECT_FALSE(enter.updateAll());
    // The refused record stays current, so the caller can tell where the update stopped.
    EXPECT_EQ(enter.currentRecord, 2);
    EXPECT_EQ(lastBox(), "Required input. Error in field: Chip");
    // Record 1 came before the refusal and was updated; record 3 after it was not looked at.
    EXPECT_EQ(fieldOf(race.record(1), "Div"), "M4099");
    // A complete update would give record 5 the division M0139; its empty field shows that the
    // loop ended before reaching it.
    EXPECT_EQ(fieldOf(race.record(5), "Div"), "");
}

TEST_F(Rules, UpdateAllRefusesDuplicateBibs) {
    race.close();
    std::string data = race.file("RUN5K.DTA");
    // The bib is the first five characters of a record, so record 2 now carries the same
    // right-justified 101 as record 1.
    data.replace(2 * SessionRace::kRecordLength, 5, "  101");
    race.write("RUN5K.DTA", data);
    ASSERT_TRUE(race.open());
    Enter enter(race.db());
    EXPECT_FALSE(enter.updateAll());
    EXPECT_EQ(lastBox(), "Bib number   101, record 1 is not unique");
    // Uniqueness is checked before the first write. Record 1 would otherwise have gained its
    // division, as it does when a later record is refused for a missing field.
    EXPECT_EQ(race.file("RUN5K.DTA"), data);
}

TEST_F(Rules, RulesRunOnTheEngineThatSavesWithItsRecordNumber) {
    // Stands in for the real holder and keeps just the record numbers it is given, so the test can
    // see which record the rules reported.
    struct Holder : ModificationHolder {
        int size() const override { return 10; }
        void put(int record, const std::string&) override { stamped.push_back(record); }
        std::vector<int> stamped;
    } holder;
    dbState().modifiedHolder = &holder;
    ASSERT_TRUE(race.master().markMappedField("Div"));

    RecordEngine& main = race.db();
    main.copyDefaultsToEntry();
    setEntry(main, "Div", "SCREEN");
    // A work database has an entry text of its own. Rules that reached for the main engine instead
    // would overwrite SCREEN there and leave this one without a division.
    std::unique_ptr<RecordEngine> connection = newWorkDatabase();
    ASSERT_NE(connection, nullptr);
    connection->ReadRec(5, true);
    Enter::process(*connection, 5, false);

    EXPECT_EQ(entryOf(*connection, "Age"), "23");
    EXPECT_EQ(entryOf(*connection, "Div"), "M0139");
    EXPECT_EQ(entryOf(main, "Div"), "SCREEN");
    // Exactly one report with number 5 is expected: the number passed to process(), not -1 or the
    // main window's record.
    EXPECT_EQ(holder.stamped, (std::vector<int>{5}));
    // The holder lives on this test's stack, so the shared state must let go of its address before
    // the test returns.
    dbState().modifiedHolder = nullptr;
}

// Loads each small rules file, applies it to one runner and compares the resulting division; an
// empty expected value means that no rule set one.
TEST_F(Rules, BlocksAndSteps) {
    struct Case {
        const char* name;
        std::string rules;
        const char* sex;
        const char* age;
        const char* expected;
        const char* runnerName = "JOHN SMITH";
    };
    // With the data row 10 20 and age 30, 30 >= 10 holds and 30 <= 20 does not: OR still gives
    // ANY, while two tests without OR must both hold and give nothing. SW 2 matches age 2 but not
    // 23, because a right-justified field is compared whole. In the quoted rows a comma or a blank
    // ends a value, and the comma inside the quotes belongs to the name. SPACE 0 joins F and 30
    // into F30.
    const Case cases[] = {
        {"constant without data rows", rulesLine("SELECTED", "Div") + rulesLine("SELECTED MESSAGE", "X1"), "M", "30",
         "X1"},
        {"or joins the tests",
         rulesLine("SELECT", "Age") + rulesLine(">=", "%1") + rulesLine("OR", "") + rulesLine("SELECT", "Age") +
             rulesLine("<=", "%2") + rulesLine("SELECTED", "Div") + rulesLine("SELECTED MESSAGE", "ANY") +
             "[DATA]\r\n10 20\r\n",
         "M", "30", "ANY"},
        {"and needs both tests",
         rulesLine("SELECT", "Age") + rulesLine(">=", "%1") + rulesLine("SELECT", "Age") + rulesLine("<=", "%2") +
             rulesLine("SELECTED", "Div") + rulesLine("SELECTED MESSAGE", "ANY") + "[DATA]\r\n10 20\r\n",
         "M", "30", ""},
        {"starts with on a right-justified field matches the whole value",
         rulesLine("SELECT", "Age") + rulesLine("SW", "2") + rulesLine("SELECTED", "Div") +
             rulesLine("SELECTED MESSAGE", "TWO"),
         "M", "23", ""},
        {"starts with on a right-justified field",
         rulesLine("SELECT", "Age") + rulesLine("SW", "2") + rulesLine("SELECTED", "Div") +
             rulesLine("SELECTED MESSAGE", "TWO"),
         "M", "2", "TWO"},
        {"contains ignores case",
         rulesLine("SELECT", "Name") + rulesLine("CONTAINS", "smith") + rulesLine("SELECTED", "Div") +
             rulesLine("SELECTED MESSAGE", "S"),
         "M", "30", "S"},
        {"custom variable",
         rulesLine("%city%", "Boston") + rulesLine("SELECTED", "Div") + rulesLine("SELECTED MESSAGE", "%City%"), "M",
         "30", "Boston"},
        {"quoted values with commas",
         rulesLine("SELECT", "Name") + rulesLine("=", "%1") + rulesLine("SELECTED", "Div") +
             rulesLine("SELECTED MESSAGE", "%2") + "[DATA]\r\n\"SMITH, JOHN\",Q1\r\n\"JOHN SMITH\" Q2\r\n",
         "M", "30", "Q1", "SMITH, JOHN"},
        {"quoted value with blanks",
         rulesLine("SELECT", "Name") + rulesLine("=", "%1") + rulesLine("SELECTED", "Div") +
             rulesLine("SELECTED MESSAGE", "%2") + "[DATA]\r\n\"SMITH, JOHN\",Q1\r\n\"JOHN SMITH\" Q2\r\n",
         "M", "30", "Q2"},
        {"a twenty-character line has no value",
         rulesLine("SELECTED", "Div") + rulesLine("SELECTED MESSAGE", "OLD") + rulesLine("SELECTED", "Div") +
             "SELECTED MESSAGE    \r\n",
         "M", "30", ""},
        {"joined values",
         rulesLine("SELECTED", "Div") + rulesLine("SPACE", "0") + rulesLine("SELECTED VALUE", "Sex") +
             rulesLine("SELECTED VALUE", "Age"),
         "F", "30", "F30"},
        {"lower-case header starts a block; the last block wins",
         "[control]\r\n" + rulesLine("SELECTED", "Div") + rulesLine("SELECTED MESSAGE", "A") + "[control]\r\n" +
             rulesLine("SELECTED", "Div") + rulesLine("SELECTED MESSAGE", "B"),
         "M", "30", "B"},
        {"comments are skipped",
         "/* a comment\r\nSELECTED            Nothing\r\n*/\r\n* a star line\r\n" + rulesLine("SELECTED", "Div") +
             "/* one line */\r\n" + rulesLine("SELECTED MESSAGE", "C"),
         "M", "30", "C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadRules(c.rules);
        // Checked before the rules are applied, so that a line refused by the parser is not
        // mistaken for a rule that did not match.
        EXPECT_EQ(lastBox(), "");
        applyTo(c.sex, c.age, c.runnerName);
        EXPECT_EQ(entryOf(race.db(), "Div"), c.expected);
        ui::HeadlessUi::instance().reset();
    }
}

// Puts a bad line in the second of three blocks. Parsing ends there: the finished first block
// stays in force, and neither the broken block nor the valid one after it is held.
TEST_F(Rules, ParseErrorsKeepTheBlocksReadBefore) {
    struct Case {
        std::string badLine;
        std::string message;
    };
    const Case cases[] = {
        {"BOGUS KEYWORD", "Invalid command: BOGUS KEYWORD"},
        {"%city", "Invalid custom variable: %city"},
        {rulesLine("SELECT", "Nope"), "Can't find SELECT field: Nope"},
        {rulesLine("SELECTED VALUE", "Nope"), "Can't find SELECTED VALUE field: Nope"},
        {rulesLine("AGE FIELD", "Nope"), "Can't find AGE field: Nope"},
        {rulesLine("=", "5"), "Compare condition must follow SELECT:  5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.badLine);
        ui::HeadlessUi::instance().reset();
        // The bad line gets its own line end here, so entries such as %city can be given bare,
        // shorter than the 20 keyword characters.
        loadRules("[CONTROL]\r\n" + rulesLine("SELECTED", "Div") + rulesLine("SELECTED MESSAGE", "KEPT") +
                  "[CONTROL]\r\n" + c.badLine + "\r\n" + "[CONTROL]\r\n" + rulesLine("SELECTED", "Div") +
                  rulesLine("SELECTED MESSAGE", "LOST"));
        EXPECT_EQ(lastBox(), c.message + "\n in file: " + race.path("INI"));
        EXPECT_EQ(eeList()->size(), 1u);
        applyTo("M", "30");
        EXPECT_EQ(entryOf(race.db(), "Div"), "KEPT");
    }
}

TEST_F(Rules, LoadingAgainWithoutFlushHoldsEveryBlockTwice) {
    EXPECT_EQ(eeList()->size(), 2u);
    // Loading alone appends to the list, so the file's two blocks become four; reloadRules() drops
    // the old ones and ends with two again.
    get_enter_edit();
    EXPECT_EQ(eeList()->size(), 4u);
    race.master().reloadRules();
    EXPECT_EQ(eeList()->size(), 2u);
}

TEST_F(Rules, AReloadReplacesTheRulesWhileOthersApplyThem) {
    // Keeps the first list alive throughout the reloads. A reload puts a new list in place and
    // leaves this one untouched, so a thread in the middle of applying rules can finish with the
    // list it holds.
    std::shared_ptr<const EEBlockList> held = eeList();
    std::unique_ptr<RecordEngine> work = newWorkDatabase();
    std::atomic<bool> stop{false};
    std::atomic<int> applied{0};
    std::atomic<bool> sawNoRules{false};
    std::thread applier([&] {
        while (!stop) {
            // Looks for a gap between dropping the old rules and publishing the new; a record
            // saved in such a gap would get no division.
            if (eeList()->empty()) sawNoRules = true;
            work->ReadRec(2, true);
            Enter::process(*work, 2, false);
            ++applied;
        }
    });
    for (int i = 0; i < 50; ++i) race.master().reloadRules();
    // The 50 reloads may be over before the thread has done much, hence the wait. It is an EXPECT
    // because a failed ASSERT would return with the thread still joinable, and destroying it then
    // ends the program.
    EXPECT_TRUE(qvtest::waitUntil([&] { return applied >= 50; }, std::chrono::seconds(20)))
        << "the rules were not applied for 20 s";
    stop = true;
    applier.join();
    EXPECT_FALSE(sawNoRules);
    EXPECT_EQ(held->size(), 2u);
    // Comparing addresses is meaningful because held still owns the old list, so its memory cannot
    // have been reused for the new one.
    EXPECT_NE(eeList().get(), held.get());
    EXPECT_EQ(eeList()->size(), 2u);
    // Only after the join may this thread use the work engine, whose entry text the applier was
    // changing until then.
    work->ReadRec(2, true);
    Enter::process(*work, 2, false);
    EXPECT_EQ(entryOf(*work, "Div"), "F0139");
}

TEST(RuleParts, ColumnNumbersAndColourNames) {
    struct Column {
        const char* text;
        int number;
    };
    // Digits are read as a whole number and a single letter continues after 9 in either case: a is
    // 10, so Z is 10 + 25 = 35. Zero means no column, as for the variable %city% or a lone percent
    // sign.
    for (const Column& c : {Column{"%1", 1}, Column{"%12", 12}, Column{"%a", 10}, Column{"%Z", 35}, Column{"%city%", 0},
                            Column{"abc", 0}, Column{"%", 0}, Column{"%-", 0}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UpdateRuleBlock::columnNumber(c.text), c.number);
    }
    struct Colour {
        const char* name;
        int code;
    };
    // Case does not matter, and DARK raises blue from 1 to 11.
    for (const Colour& c : {Colour{"red", 4}, Colour{"Blue", 1}, Colour{"DARKBLUE", 11}, Colour{"LightGray", 8},
                            Colour{"GRAYISH", 9}, Colour{"purple", 7}, Colour{"DARKBROWN", 19}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ruleColourNumber(c.name), c.code);
    }
}

TEST_F(Rules, ColourAndSettingKeywords) {
    loadRules(rulesLine("ENTER BG COLOR", "green") + rulesLine("RESULTS FONT COLOR", "white") +
              rulesLine("EDIT RESULTS", "times") + rulesLine("SMS PROVIDER", "Pigeon") +
              rulesLine("RUNSIGNUP INCLUDE", "teams") + rulesLine("RUNSIGNUP INCLUDE", "teams"));
    EXPECT_EQ(Settings.enterBgColor, 2);
    EXPECT_EQ(Settings.resultsFontColor, 7);
    EXPECT_EQ(entryRuleSettings().editResultsMode, 2);
    // An unknown provider brings up a box but does not end the parsing: the RUNSIGNUP lines after
    // it still take effect, and the repeated teams is held once.
    EXPECT_EQ(lastBox(), "\"Pigeon\" is not a known SMS provider");
    EXPECT_EQ(Settings.smsProvider, "");
    EXPECT_EQ(entryRuleSettings().runSignUpInclusions, (std::vector<std::string>{"teams"}));
    // Labels take the entry screen's background colour; data fields keep theirs.
    FieldDef* label = race.db().findField("Bib");
    EXPECT_EQ(label->backColour, 2);
    EXPECT_EQ(label->next->backColour, 1);
}

TEST_F(Rules, AltKeyMacrosUpToTheFirstEmptyLine) {
    race.write("KEYS", "A: anywhere\r\nName\r\nJ: John\r\nM: Mary\r\nNothing\r\nX: nowhere\r\n\r\nZ: never\r\n");
    loadAltKeys(race.db());
    const std::vector<AltKeyMacro>& macros = altKeyMacros();
    // Four macros: A comes before any field name and gets field 0, J and M belong to Name, and X
    // follows a line that names no field and gets -1. Z lies behind the empty line and is not
    // read.
    ASSERT_EQ(macros.size(), 4u);
    int nameField = race.db().findField("Name")->next->entryNumber;
    EXPECT_EQ(macros[0].field, 0);
    EXPECT_EQ(macros[0].text, "anywhere");
    EXPECT_EQ(macros[1].field, nameField);
    EXPECT_EQ(macros[1].key, 'J');
    EXPECT_EQ(macros[2].text, "Mary");
    EXPECT_EQ(macros[3].field, -1);

    race.write("KEYS", "J: one\r\nM: two\r\n\r\nX: three\r\n");
    loadAltKeys(race.db());
    // Two rather than six: loading replaces the earlier macros, and X again stands behind the
    // empty line.
    EXPECT_EQ(altKeyMacros().size(), 2u);
    clearAltKeys();
    EXPECT_TRUE(altKeyMacros().empty());
}

}  // namespace
