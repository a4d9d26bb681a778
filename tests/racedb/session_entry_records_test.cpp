// Saving, checking, deleting and undeleting entry records, and runners added by number.

#include "support/session_fixture_helpers.h"

#include "core/fixed_text.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/database_state.h"
#include "racedb/entry_records.h"
#include "racedb/put_db.h"
#include "racedb/record_engine.h"
#include "racedb/update_rules.h"
#include "racedb/race_parts.h"
#include "support/scoped_install.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

using qvtest::fieldOf;
using qvtest::SessionRace;

// A label is a field of its own in the list, and the field that takes the input comes right after
// it. The label must exist in the form, because the result of the search is used unchecked.
FieldDef* fieldNamed(RecordEngine& db, const char* label) { return db.findField(label)->next; }

// Puts a value into the entry as typing would. The string is taken by value because justifying
// changes it: "102" in the five-character Bib becomes "  102", the form in which bibs are compared
// and reported.
void setEntry(RecordEngine& db, const char* label, std::string value) {
    FieldDef* field = fieldNamed(db, label);
    if (field->rightJustified()) rightJustify(value, static_cast<size_t>(field->length));
    copyToField(field->entryText, value, field->length);
}

// The texts of the message boxes shown since the last reset, oldest first. Tests compare the whole
// list, so an unexpected extra message fails them too.
std::vector<std::string> boxTexts() {
    std::vector<std::string> out;
    for (const auto& box : ui::HeadlessUi::instance().boxes()) out.push_back(box.text);
    return out;
}

class EntryRecords : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on a race that
    // did not open.
    void SetUp() override { ASSERT_TRUE(race.open()); }

    // Only fills the entry; nothing is stored until saveRecord. Starting from the defaults keeps
    // values of a record read earlier out of the new runner.
    void newRunner(const std::string& bib, const std::string& name) {
        RecordEngine& db = race.db();
        db.copyDefaultsToEntry();
        setEntry(db, "Bib", bib);
        setEntry(db, "Name", name);
    }

    SessionRace race;
};

TEST_F(EntryRecords, FieldChecks) {
    // The checks of the values as typed, without the rules that would set the division.
    flush_eelist();
    RecordEngine& db = race.db();
    FieldDef* age = fieldNamed(db, "Age");
    // Age may now be 1 to 10. "12x" is thus refused for the 12 it starts with, and "0" for the
    // lower limit, while a blank age passes although it has no number to compare.
    age->flags |= kFlagMax | kFlagMin;
    age->maxValue = 10;
    age->minValue = 1;
    fieldNamed(db, "Div")->allowedValues = {"M0139", "F0139"};
    fieldNamed(db, "Chip")->flags |= kFlagNumber;
    struct Case {
        const char* name;
        const char* age;
        const char* div;
        const char* chip;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"a number read up to its letters is too big", "12x", "", "", {"Too big. Error in field: Age"}},
        {"too small", "0", "", "", {"Too small. Error in field: Age"}},
        {"not an allowed value", "5", "X", "", {"Invalid input. Error in field: Div"}},
        {"allowed values ignore case", "5", "m0139", "", {}},
        {"not a number", "5", "", "12 4", {"Not a number. Error in field: Chip"}},
        {"blank values pass", "", "", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages of the row before would otherwise be counted with this one.
        ui::HeadlessUi::instance().reset();
        Enter enter(db);
        // The row's values are typed over an existing record, so its other fields hold stored
        // values and only the fields under test can cause a message.
        enter.currentRecord = 1;
        db.ReadRec(1, true);
        setEntry(db, "DOB", "");
        setEntry(db, "Age", c.age);
        setEntry(db, "Div", c.div);
        setEntry(db, "Chip", c.chip);
        int refused = enter.prepareRecord(1, nullptr, false, true);
        // A refusal is expected exactly when the row lists a message.
        EXPECT_EQ(refused, c.shown.empty() ? 0 : 1);
        EXPECT_EQ(boxTexts(), c.shown);
    }
}

// The checks go on after the first bad field, so the operator sees both problems at once. The
// return value is a flag, not a count: two messages still give 1.
TEST_F(EntryRecords, TwoBadDigitFieldsGiveTwoMessagesAndOneRefusal) {
    RecordEngine& db = race.db();
    Enter enter(db);
    newRunner("1A", "TWO BAD");
    setEntry(db, "Age", "2B");
    EXPECT_EQ(enter.prepareRecord(6, nullptr, false, true), 1);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Non-digit char in digit-only field. Error in field: Bib",
                                                    "Non-digit char in digit-only field. Error in field: Age"}));
}

TEST_F(EntryRecords, UniqueBibs) {
    RecordEngine& db = race.db();
    Enter enter(db);
    // A record keeps its own bib.
    enter.currentRecord = 1;
    db.ReadRec(1, true);
    // The search for duplicates has to leave out the record being saved, or no record could be
    // updated without changing its bib.
    EXPECT_EQ(enter.saveRecord(Enter::kModeUpdate), Enter::kSaved);
    // Another record's bib is refused.
    newRunner("102", "COPY CAT");
    // -1 stands for no current record, so the save looks for a place for a new one. That is the
    // deleted slot 4, as the message shows, and after the refusal the slot must still count as
    // deleted.
    enter.currentRecord = -1;
    EXPECT_EQ(enter.saveRecord(Enter::kModeSave), Enter::kRefused);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"New record 4 (  102)\nis the same as existing record 2\nlength: 5",
                                                    "Field 'Bib' must be unique."}));
    EXPECT_FALSE(dbState().isLive(4));
    // A bib of template characters only is never a duplicate.
    fieldNamed(db, "Bib")->templateText = "  -  ";
    // With right justification off, the blanks and the dash stay in the positions of the template.
    // The cast is needed because ~ yields an int.
    fieldNamed(db, "Bib")->kind &= static_cast<uint8_t>(~kKindRightJustified);
    // The second round is the real check: by then a record with the same bib text is already
    // stored.
    for (int i = 0; i < 2; ++i) {
        newRunner("  -  ", "TEMPLATE ONLY");
        copyToField(fieldNamed(db, "Bib")->entryText, "  -  ", 5);
        enter.currentRecord = -1;
        EXPECT_EQ(enter.saveRecord(Enter::kModeSave), Enter::kSaved);
    }
}

TEST_F(EntryRecords, ARefusedNewEntrantAtTheEndLeavesTheRecordCount) {
    // With slot 4 marked live no deleted slot is left to reuse, so a new entrant can only go to
    // the end, as record 6.
    dbState().setLive(4, true);
    Enter enter(race.db());
    newRunner("301", "");
    const std::string before = race.file("RUN5K.DTA");
    EXPECT_EQ(enter.saveRecord(Enter::kModeSave), Enter::kRefused);
    EXPECT_EQ(dbState().n_records, 6);
    EXPECT_EQ(race.file("RUN5K.DTA"), before);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Required input. Error in field: Name"}));

    setEntry(race.db(), "Name", "NOW NAMED");
    // The same Enter now saves in update mode, as when the operator corrects the entry after the
    // refusal. It must still append record 6 rather than write over an existing record.
    EXPECT_EQ(enter.saveRecord(Enter::kModeUpdate), Enter::kSaved);
    EXPECT_EQ(enter.currentRecord, 6);
    EXPECT_EQ(dbState().n_records, 7);
    EXPECT_EQ(fieldOf(race.record(6), "Name"), "NOW NAMED");
}

TEST_F(EntryRecords, AFailedWriteOfARecordIsReportedAndNotUploaded) {
    RecordEngine& db = race.db();
    // Counts the uploads instead of making them, so the test can tell that a failed write stops
    // before this step.
    struct CountedUploads : RaceParts {
        int uploads = 0;
        int uploadEntrant(int) override { return ++uploads; }
    } parts;
    // Declared after parts and therefore destroyed before it, so the installation ends while the
    // object still exists.
    qvtest::ScopedInstall<RaceParts> installed(racePartsSlot(), parts);
    const int& uploads = parts.uploads;
    // The data file can only be read now.
    const int readOnly = ::open(race.path("DTA").c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    // The real handle is kept aside and put back before the checks, because the race still needs
    // it when it is closed.
    const int handle = dbState().dataFileHandle;
    // Reading through this descriptor works, but a write to it fails whoever runs the test. File
    // permissions would not stop root.
    dbState().dataFileHandle = readOnly;
    Enter enter(db);
    enter.currentRecord = 2;
    db.ReadRec(2, true);
    setEntry(db, "Name", "MARY CHANGED");
    // Stored rather than checked at once, so that the handle is restored whatever the outcome.
    const int result = enter.saveRecord(Enter::kModeUpdate);
    dbState().dataFileHandle = handle;
    ::close(readOnly);
    EXPECT_EQ(result, Enter::kRefused);
    EXPECT_EQ(uploads, 0);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Problem updating this record.\nAnother user might be using it."}));
    EXPECT_EQ(fieldOf(race.record(2), "Name"), "MARY JONES");
}

TEST_F(EntryRecords, DeleteAndUndeleteTheLastDeletion) {
    RecordEngine& db = race.db();
    Enter enter(db);
    // The full bytes of both records are kept, to show that deleting changes nothing but the first
    // character.
    const std::string second = race.record(2);
    const std::string third = race.record(3);
    for (int record : {2, 3}) {
        enter.currentRecord = record;
        db.ReadRec(record, true);
        enter.deleteRecord();
    }
    // After record 3 is deleted the entry moves on to the next live record. That is 5, because 4
    // was deleted from the start.
    EXPECT_EQ(enter.currentRecord, 5);
    // Deleting overwrites the first byte with a backslash and keeps the rest, which is what makes
    // undeleting possible.
    EXPECT_EQ(race.record(2), "\\" + second.substr(1));
    EXPECT_EQ(race.record(3), "\\" + third.substr(1));
    EXPECT_EQ(dbState().n_competitors, 3);

    // Only the latest deletion is remembered: record 3 comes back byte for byte, record 2 stays
    // deleted, and a second call finds nothing to restore.
    EXPECT_TRUE(enter.undeleteRecord());
    EXPECT_EQ(enter.currentRecord, 3);
    EXPECT_EQ(race.record(3), third);
    EXPECT_TRUE(dbState().isLive(3));
    EXPECT_FALSE(dbState().isLive(2));
    EXPECT_FALSE(enter.undeleteRecord());
}

TEST_F(EntryRecords, RunnersAddedByNumber) {
    // The race is closed while the file of defaults is written, so that the next open finds it.
    race.close();
    race.write(
        "RUN5K.def.xml",
        "<defaults>\n  <field name=\"Sex\" value=\"F\"/>\n  <field name=\"DOB\" value=\"1990-06-01\"/>\n</defaults>\n");
    ASSERT_TRUE(race.open());
    RecordEngine& main = race.db();
    // A half-typed entry on the screen, which adding runners in the background must not disturb;
    // it is looked at again further down.
    setEntry(main, "Name", "ON THE SCREEN");

    std::string number = "  277 ";
    // Returns the number of the new record. The bib is passed by reference and comes back trimmed,
    // "  277 " as "277".
    EXPECT_EQ(put_db(number, ""), 6);
    EXPECT_EQ(number, "277");
    const std::string added = race.record(6);
    EXPECT_EQ(fieldOf(added, "Bib"), "277");
    EXPECT_EQ(fieldOf(added, "Sex"), "F");
    // Neither Age nor Div is in the defaults. Both follow from the default birth date and sex, so
    // the rules have run on the new record.
    EXPECT_EQ(fieldOf(added, "Age"), "34");
    EXPECT_EQ(fieldOf(added, "Div"), "F0139");
    EXPECT_TRUE(dbState().isLive(6));
    EXPECT_EQ(dbState().n_records, 7);
    // Deleted slots are not taken, and the screen's values stay.
    EXPECT_FALSE(dbState().isLive(4));
    EXPECT_EQ(fieldOf(main.packRecord(true), "Name"), "ON THE SCREEN");

    // With a chip the runner gets the next free bib; bibs that are not all digits do not count.
    std::string letters = "ZZ9";
    put_db(letters, "");
    std::string high = "599";
    put_db(high, "");
    std::string ignored = "1";
    // The calls before took records 7 and 8, so this is 9. The bib passed in, "1", is ignored: the
    // highest bib made of digits is 599, which gives 600, and "ZZ9" plays no part.
    EXPECT_EQ(put_db(ignored, "NEWCHIP"), 9);
    EXPECT_EQ(fieldOf(race.record(9), "Bib"), "600");
    // The chip goes into the second search field, which is Name in this form.
    EXPECT_EQ(fieldOf(race.record(9), "Name"), "NEWCHIP");
}

}  // namespace
