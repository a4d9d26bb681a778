/*
 * Runs a race's look-up and master databases through real files: each test writes a form, its data
 * and an INI, has the race read them, types into entry fields and checks return codes, filled
 * fields, message boxes or the data file. The files must be on disk before the database is built,
 * because the look-up entries come from the INI's keyword lines. Message boxes collect in the one
 * shared HeadlessUi, so counts hold from its last reset.
 */
#include "core/ui_host.h"
#include "racedb/database_state.h"
#include "racedb/record_engine.h"
#include "record_fixture_helpers.h"
#include "support/form_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using qvtest::OpenRace;
using qvtest::SessionRace;
using qvtest::TempDir;

// Pads the keyword with blanks to 20 columns so that the value starts at column 21; "LOOK UP" gets
// 13 blanks.
std::string keywordLine(std::string keyword, const std::string& value) {
    keyword.resize(20, ' ');
    return keyword + value + "\r\n";
}

// The LOOK UP database PEOPLE: Name (key), Club (not in the race), Age, Sex.
void writePeople(const std::filesystem::path& folder) {
    qvtest::writeFile(folder / "PEOPLE.frm", qvtest::FormText()
                                                 .labelled(1, "Name", "5", 20, 6)
                                                 .labelled(2, "Club", "5", 6, 6)
                                                 .labelled(3, "AGE", "9", 3, 6)
                                                 .labelled(4, "Sex", "5", 1, 6)
                                                 .text());
    // Each row is 30 characters laid out by the form's widths 20, 6, 3 and 1: "JONES" padded to
    // 20, "RUNCLB", " 50", "M".
    qvtest::writeFile(folder / "PEOPLE.dta",
                      std::string("JONES               RUNCLB 50M\r\n") + "SMITHSON            TRICLB 61M\r\n");
}

// findField answers the element before the wanted one, hence the step to next. The name must exist
// in the form, since nothing here checks for null.
FieldDef* field(RecordEngine& db, const char* name) { return db.findField(name)->next; }

// Overwrites the whole field without a terminator: short text is padded with blanks, long text is
// cut, and "" blanks the field. Padding goes on the right, so a two-digit age is passed as " 30".
void type(RecordEngine& db, const char* name, const std::string& value) {
    FieldDef* f = field(db, name);
    std::string padded = value;
    padded.resize(static_cast<size_t>(f->length), ' ');
    std::memcpy(f->entryText, padded.data(), padded.size());
}

// Gives the full field width, blanks included, so expected values must be padded too.
std::string entry(RecordEngine& db, const char* name) {
    return std::string(field(db, name)->entryText, static_cast<size_t>(field(db, name)->length));
}

// The look-up tables belong to the race's database: the race session's first step builds it
// over the form and the INI's look-up lines. (Opening the race goes on to read the INI's update
// rules, which are not these tests' subject.)
class LookUpRace : public ::testing::Test {
protected:
    // Must come before db(), which dereferences race_. Clearing the entry at the end gives the
    // look-ups blank fields to fill.
    void open(const std::string& keywords) {
        race_ = std::make_unique<SessionRace>(qvtest::RaceOptions().copying("races/record_engine").named("RACE"));
        writePeople(race_->folder());
        qvtest::writeFile(race_->path("INI"), keywords);
        ui::HeadlessUi::instance().reset();
        ASSERT_TRUE(race_->buildDatabase());
        race_->db().clearEntry();
    }
    RecordEngine& db() { return race_->db(); }
    std::unique_ptr<SessionRace> race_;
};

TEST_F(LookUpRace, FillsFieldsByKeyPrefix) {
    open(keywordLine("LOOK UP", "PEOPLE"));
    ASSERT_EQ(db().lookUps.size(), 1u);
    // Lower case and longer than the stored key: SMITHSON matches as the first eight letters of
    // the typed name.
    type(db(), "Name", "smithsonian");
    type(db(), "Sex", "F");
    EXPECT_EQ(db().lookUp(false, nullptr, false, false), 1);
    EXPECT_EQ(entry(db(), "Age"), " 61");                    // begins with a blank: filled
    EXPECT_EQ(entry(db(), "Sex"), "F");                      // typed: kept
    EXPECT_EQ(db().lookUp(false, nullptr, true, false), 1);  // replace all
    EXPECT_EQ(entry(db(), "Sex"), "M");
    type(db(), "Name", "NOBODY");
    EXPECT_EQ(db().lookUp(false, nullptr, false, false), 0);
    EXPECT_EQ(db().lookUp(false, "people", false, false), 0);
    // A miss without AUTO ADD returns 0 and raises no box.
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
}

TEST_F(LookUpRace, SearchEntireFieldAndAutoAddGoToTheirEntries) {
    // Both modifier lines follow both entries, yet SEARCH ENTIRE FIELD lands on the first and AUTO
    // ADD on the second.
    open(keywordLine("LOOK UP", "PEOPLE") + keywordLine("LOOK UP REPLACE", "PEOPLE") +
         keywordLine("SEARCH ENTIRE FIELD", "") + keywordLine("AUTO ADD", ""));
    ASSERT_EQ(db().lookUps.size(), 2u);
    EXPECT_TRUE(db().lookUps[0]->searchEntireField);
    EXPECT_FALSE(db().lookUps[0]->autoAdd);
    EXPECT_FALSE(db().lookUps[1]->searchEntireField);
    EXPECT_TRUE(db().lookUps[1]->autoAdd);
    EXPECT_TRUE(db().lookUps[1]->replace);
    type(db(), "Name", "SMITHSONIAN");
    EXPECT_EQ(db().lookUpEntry(*db().lookUps[0], false, false, false), 0);  // the whole field must match
    EXPECT_EQ(db().lookUpEntry(*db().lookUps[1], false, false, false), 1);
}

TEST_F(LookUpRace, AutoAddAppendsToTheLookUpDatabase) {
    open(keywordLine("LOOK UP", "PEOPLE") + keywordLine("AUTO ADD", ""));
    std::string before = qvtest::readFile(race_->folder() + "PEOPLE.dta");
    type(db(), "Name", "NEWBIE");
    // Only the key typed: nothing to add.
    EXPECT_EQ(db().lookUp(false, nullptr, false, true), 2);
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
    // Same result 2 as above, but with the last argument false the failure is also shown in a box.
    EXPECT_EQ(db().lookUp(false, nullptr, false, false), 2);
    ASSERT_EQ(ui::HeadlessUi::instance().boxes().size(), 1u);
    EXPECT_EQ(ui::HeadlessUi::instance().boxes()[0].text, "Auto add problem.");

    type(db(), "Age", " 30");
    type(db(), "Sex", "F");
    // Adding a record still returns 0, as the key was not found; the appended row shows that it
    // was added.
    EXPECT_EQ(db().lookUp(false, nullptr, false, false), 0);
    // 14 blanks fill Name to 20 and 6 stand for Club, which the race has no field to supply.
    EXPECT_EQ(qvtest::readFile(race_->folder() + "PEOPLE.dta"),
              before + "NEWBIE" + std::string(14 + 6, ' ') + " 30F\r\n");
    // The new key is found at once.
    type(db(), "Age", "");
    // Age and Sex are blanked first, otherwise the typed " 30" would satisfy the check without a
    // look-up.
    type(db(), "Sex", "");
    EXPECT_EQ(db().lookUp(false, nullptr, false, false), 1);
    EXPECT_EQ(entry(db(), "Age"), " 30");
}

TEST_F(LookUpRace, ClientDatabasesShareTheEntries) {
    open(keywordLine("LOOK UP", "PEOPLE"));
    // Built over the main database, it uses the same look-up sources but has its own entry text.
    // Being local, it is destroyed before the fixture's race.
    RecordEngine client(race_->path("frm"), &db());
    EXPECT_TRUE(client.borrowed);
    ASSERT_EQ(client.lookUps.size(), 1u);
    EXPECT_EQ(client.lookUps[0]->source, db().lookUps[0]->source);
    client.clearEntry();
    type(client, "Name", "JONES");
    EXPECT_EQ(client.lookUp(false, nullptr, false, false), 1);
    EXPECT_EQ(entry(client, "Age"), " 50");
    EXPECT_EQ(entry(db(), "Age"), "   ");  // the main database's entry is its own
}

TEST_F(LookUpRace, PathsOutsideTheRaceAndProgramFoldersAreRefused) {
    TempDir elsewhere;
    // The files do exist there, so the refusals come from the location and not from a missing
    // form.
    writePeople(elsewhere.path());
    open(keywordLine("LOOK UP", (elsewhere / "PEOPLE").string()) +
         keywordLine("ZIP", "../" + elsewhere.path().filename().string() + "/PEOPLE") +
         keywordLine("MASTER DATABASE", (elsewhere / "PEOPLE").string()));
    EXPECT_TRUE(db().lookUps.empty());
    EXPECT_EQ(db().master, nullptr);
    auto boxes = ui::HeadlessUi::instance().boxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, "Can't use a LOOK UP FILE outside the race folder and the program folder:\n" +
                                 (elsewhere / "PEOPLE.frm").string());
    // rfind from position 0 can match at the very start alone, making this a prefix test.
    EXPECT_EQ(boxes[2].text.rfind("Can't use a master database outside", 0), 0u);
}

TEST_F(LookUpRace, MasterDatabaseDoesNotOpenItsOwnMasterAgain) {
    OpenRace race;
    // The master database is the race's own form: its keyword file names it again.
    qvtest::writeFile(race.path("INI"), keywordLine("MASTER DATABASE", race.folder() + "RACE"));
    // The INI is rewritten after the race was first opened, so it takes a reopen to read the
    // master line.
    race.reopen();
    RecordEngine& main = race.db();
    ASSERT_NE(main.master, nullptr);
    EXPECT_EQ(main.master->master, nullptr);
    // The master is built from the same form, yet the shared state must keep pointing at the main
    // database and its fields.
    EXPECT_EQ(dbState().mainDatabase, &main);
    EXPECT_EQ(dbState().sexField.field, field(main, "Sex"));
    EXPECT_EQ(field(*main.master, "Bib")->searchArea, nullptr);
    // A master that cannot be read is reported.
    qvtest::writeFile(race.path("INI"), keywordLine("MASTER DATABASE", race.folder() + "MISSING"));
    // Drops earlier boxes so that the single one counted below comes from this reopen.
    ui::HeadlessUi::instance().reset();
    race.reopen();
    EXPECT_EQ(race.db().master, nullptr);
    ASSERT_EQ(ui::HeadlessUi::instance().boxes().size(), 1u);
    EXPECT_EQ(ui::HeadlessUi::instance().boxes()[0].text,
              "Can't find master database:\n" + race.folder() + "MISSING.frm");
}

}  // namespace
