// The browser's model over the local records seam: swaps, in-place edits, deletions, sorts,
// searches and the printed list, checked in the data file and the search keys.

#include "core/message_boxes.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/browse_model.h"
#include "racedb/local_record_store.h"
#include "record_fixture_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using qvtest::fixtureRecord;
using qvtest::OpenRace;
using qvtest::recordOf;

// Positions in the model's columns. The search chooser counts one higher, because its choice 0 is
// the record number: kName is 1 here but choice 2 in searches and in what sortByColumn returns.
constexpr int kBib = 0, kName = 1, kAge = 4;

// Gives each test its own copy of the fixture race, with a model over all of its records. Tests
// act through the model and check the result in the data file, through the store or in the boxes
// recorded by HeadlessUi.
class BrowseModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These flags are static and outlive a model, so an order left by an earlier test would
        // carry over. They are set before fresh opens the model; fresh itself does not touch them.
        BrowseModel::recordOrderDescending = BrowseModel::columnOrderDescending = false;
        fresh();
    }
    // The fixture race as copied, with the model over all of its records.
    void fresh() {
        ui::HeadlessUi::instance().reset();
        model_.reset();
        race_.reset();
        race_.emplace();
        // The race has to be open by now, as the columns are built from its form.
        model_.emplace(store_, browseColumns(race_->db().form));
        ASSERT_EQ(model_->open(nullptr, -1), RecordStatus::Ok);
    }
    void TearDown() override { ui::HeadlessUi::instance().reset(); }

    std::vector<std::string> shownTexts() {
        std::vector<std::string> texts;
        for (const auto& b : ui::HeadlessUi::instance().boxes()) texts.push_back(b.text);
        return texts;
    }
    std::vector<std::string> namesInOrder() {
        std::vector<std::string> names;
        for (int r : model_->records()) {
            std::string image;
            EXPECT_EQ(store_.read(r, image), RecordStatus::Ok);
            std::string name(model_->columns()[kName].valueIn(image));
            // Field values are padded with blanks. For an all-blank name find_last_not_of gives
            // npos, and npos + 1 wraps to 0, so the result is an empty string.
            names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
        }
        return names;
    }

    // Declared before the model so that it is destroyed after it, since the model's columns come
    // from this race's form.
    std::optional<OpenRace> race_;
    LocalRecordStore store_;
    std::optional<BrowseModel> model_;
};

TEST_F(BrowseModelTest, SwapTradesEntrantsAndKeepsBibsWithTheirRecords) {
    struct Case {
        const char* name;
        const char* command;
        std::string record1, record2;  // afterwards
        const char* warning;           // "" when none
    };
    const std::string smith = fixtureRecord("101", "SMITH JOHN", "01/02/80", "M", "44");
    const std::string jones = fixtureRecord("102", "JONES MARY", "03/04/91", "F", "33");
    // The bib stays with its record by default. The optional number says how many leading columns
    // stay: with 2, bib and name remain and the birth date, sex and age change places. A swap with
    // an unknown or missing bib leaves both records as they were.
    const Case cases[] = {
        {"one field", "@swap 101 102", fixtureRecord("101", "JONES MARY", "03/04/91", "F", "33"),
         fixtureRecord("102", "SMITH JOHN", "01/02/80", "M", "44"), ""},
        {"bib and name stay", "@SWAP 101 102 2", fixtureRecord("101", "SMITH JOHN", "03/04/91", "F", "33"),
         fixtureRecord("102", "JONES MARY", "01/02/80", "M", "44"), ""},
        {"missing second bib", "@swap 101 99", smith, jones, "Bib number 99 not found"},
        {"one bib only", "@swap 101", smith, jones, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        EXPECT_TRUE(model_->search(c.command, 1)) << "a command empties the search box";
        const std::string data = race_->dataFile();
        EXPECT_EQ(recordOf(data, 1), c.record1);
        EXPECT_EQ(recordOf(data, 2), c.record2);
        std::vector<std::string> expected;
        // The case with one bib expects no box at all, so it must be ignored silently, unlike the
        // unknown bib.
        if (*c.warning) expected.push_back(c.warning);
        EXPECT_EQ(shownTexts(), expected);
    }
    // The search keys follow the data: the name search finds the entrant in its new record.
    fresh();
    ASSERT_TRUE(model_->search("@swap 101 102", 1));
    int found = -1;
    ASSERT_EQ(store_.search(model_->columns()[kName].fieldNumber, "JONES", 0, true, found), RecordStatus::Ok);
    // JONES was in record 2 before the swap; finding the name in record 1 shows that the key was
    // moved along with the data.
    EXPECT_EQ(found, 1);
}

TEST_F(BrowseModelTest, InPlaceEditRefusesADuplicateUniqueBib) {
    struct Case {
        const char* name;
        int column;
        const char* typed;
        BrowseModel::EditResult result;
        std::string record1;
    };
    // Uniqueness is judged against other live records only: a record may keep its own bib 101, and
    // 103 is free because its holder is deleted. The expected records also show that a short bib
    // or age is justified in its field.
    const Case cases[] = {
        {"bib of another record", kBib, "102", BrowseModel::EditResult::NotUnique,
         fixtureRecord("101", "SMITH JOHN", "01/02/80", "M", "44")},
        {"its own bib", kBib, "101", BrowseModel::EditResult::Ok,
         fixtureRecord("101", "SMITH JOHN", "01/02/80", "M", "44")},
        {"a free bib, justified", kBib, "7", BrowseModel::EditResult::Ok,
         fixtureRecord("7", "SMITH JOHN", "01/02/80", "M", "44")},
        {"the bib of a deleted record", kBib, "103", BrowseModel::EditResult::Ok,
         fixtureRecord("103", "SMITH JOHN", "01/02/80", "M", "44")},
        {"a name is no unique field", kName, "JONES MARY", BrowseModel::EditResult::Ok,
         fixtureRecord("101", "JONES MARY", "01/02/80", "M", "44")},
        {"age right-justified", kAge, "5", BrowseModel::EditResult::Ok,
         fixtureRecord("101", "SMITH JOHN", "01/02/80", "M", "5")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an untouched race, because an accepted edit would change the bibs
        // that the next case relies on.
        fresh();
        const std::string before = race_->dataFile();
        EXPECT_EQ(model_->commitEdit(1, c.column, c.typed), c.result);
        const std::string after = race_->dataFile();
        EXPECT_EQ(recordOf(after, 1), c.record1);
        // A refused or accepted edit of record 1 must not reach its neighbour, whose bib or name
        // some cases type.
        EXPECT_EQ(recordOf(after, 2), recordOf(before, 2));
        if (c.result == BrowseModel::EditResult::NotUnique)
            EXPECT_EQ(shownTexts(), std::vector<std::string>{"Field Bib must be unique"});
        else EXPECT_TRUE(shownTexts().empty());
    }
}

TEST_F(BrowseModelTest, DeleteMarksTheRecordAndTheCursorShowsTheNext) {
    // Unarmed, a No keeps the record.
    model_->setCursor(model_->positionOf(1));
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::No);
    EXPECT_FALSE(model_->deleteAtCursor(false));
    // This byte is the mark of record 1 in the data file: a blank while it is live, a backslash
    // once it is deleted.
    EXPECT_EQ(race_->dataFile()[39], ' ');
    int records = 0, liveBefore = 0, live = 0;
    ASSERT_EQ(store_.count(records, liveBefore), RecordStatus::Ok);
    const int count = model_->count();
    // Taken before the deletion, because the rows behind the cursor then move up by one. It needs
    // a row after the cursor.
    const int next = model_->records()[static_cast<size_t>(model_->cursor() + 1)];
    // Armed, the deletion goes ahead although no answer has been scripted for a question.
    EXPECT_TRUE(model_->deleteAtCursor(true));
    EXPECT_EQ(race_->dataFile()[39], '\\');
    EXPECT_EQ(model_->count(), count - 1);
    EXPECT_EQ(model_->recordAtCursor(), next);
    ASSERT_EQ(store_.count(records, live), RecordStatus::Ok);
    EXPECT_EQ(live, liveBefore - 1);
}

TEST_F(BrowseModelTest, ColumnSortAlternatesWithBlanksLastAndRecordSortFollows) {
    int added = -1;
    ASSERT_EQ(store_.add(fixtureRecord("55", ""), added), RecordStatus::Ok);
    // The list of records is made by open, so the model has to be opened again to include the one
    // just added.
    ASSERT_EQ(model_->open(nullptr, -1), RecordStatus::Ok);
    const int nameChoice = model_->sortByColumn(kName);
    EXPECT_EQ(nameChoice, 2);
    EXPECT_EQ(Settings.browseSearchField, 2);
    std::vector<std::string> ascending = namesInOrder();
    EXPECT_EQ(ascending.back(), "") << "blank last";
    // The last element is left out, since the blank name at the end would sort before all others.
    EXPECT_TRUE(std::is_sorted(ascending.begin(), ascending.end() - 1));
    model_->sortByColumn(kName);
    std::vector<std::string> descending = namesInOrder();
    EXPECT_EQ(descending.back(), "") << "blank last both ways";
    // Read backwards, a descending list is ascending. The + 1 skips the blank, which comes first
    // in reverse: B, A, blank is checked as A, B.
    EXPECT_TRUE(std::is_sorted(descending.rbegin() + 1, descending.rend()));
    // The record button: ascending, then descending; it resets the chooser after a column sort.
    EXPECT_EQ(model_->sortByRecord(), 0);
    EXPECT_TRUE(std::is_sorted(model_->records().begin(), model_->records().end()));
    EXPECT_EQ(model_->sortByRecord(), -1);
    // The same check in reverse: record numbers must now fall from the first row to the last.
    EXPECT_TRUE(std::is_sorted(model_->records().rbegin(), model_->records().rend()));
}

TEST_F(BrowseModelTest, SearchesWrapAndReportWhatTheyMiss) {
    struct Case {
        const char* name;
        const char* text;
        int choice;
        int startRecord;
        int foundRecord;  // -1: the cursor stays
        const char* info;
    };
    // The search starts after the cursor: from record 1, itself a SMITH, "SM" finds record 4, and
    // from record 4 "SMITH" wraps round to record 1. Bib "17" is typed without the padding that
    // the field has in the file.
    const Case cases[] = {
        {"name after the cursor", "SM", 2, 1, 4, ""},    {"name wraps to the top", "SMITH", 2, 4, 1, ""},
        {"bib typed without blanks", "17", 1, 1, 4, ""}, {"record number", "2", 0, 1, 2, ""},
        {"no such name", "ZED", 2, 1, -1, "Not found "}, {"no such column", "X", -1, 1, -1, "Column not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the boxes of the case before, so that the list compared below holds only what this
        // search showed.
        ui::HeadlessUi::instance().reset();
        ASSERT_EQ(model_->open(nullptr, c.startRecord), RecordStatus::Ok);
        // An ordinary search returns false whether it finds something or not; true, which empties
        // the box, is for commands such as @swap.
        EXPECT_FALSE(model_->search(c.text, c.choice));
        EXPECT_EQ(model_->recordAtCursor(), c.foundRecord < 0 ? c.startRecord : c.foundRecord);
        std::vector<std::string> expected;
        if (*c.info) expected.push_back(c.info);
        EXPECT_EQ(shownTexts(), expected);
    }
}

TEST_F(BrowseModelTest, PrintedListHoldsEveryRecordOnPagesWithHeadings) {
    for (int i = 0; i < 150; ++i) {
        int added = -1;
        ASSERT_EQ(store_.add(fixtureRecord(std::to_string(1000 + i), "RUNNER " + std::to_string(i)), added),
                  RecordStatus::Ok);
    }
    ASSERT_EQ(model_->open(nullptr, -1), RecordStatus::Ok);
    // The cursor and the scroll position are moved off the top to show that the printed list does
    // not start from what is on the screen.
    model_->setCursor(40);
    model_->scroll(20);
    std::vector<std::string> lines;
    ASSERT_EQ(model_->printLines(66, lines), RecordStatus::Ok);
    const int rows = model_->count();
    // A page of 66 lines has 2 heading lines and 64 rows, and adding 63 rounds the division up.
    // For 150 rows, 213 / 64 gives 3 pages and 150 + 6 = 156 lines.
    const int pages = (rows + 63) / 64;
    EXPECT_EQ(static_cast<int>(lines.size()), rows + 2 * pages);
    for (int p = 0; p < pages; ++p) EXPECT_EQ(lines[static_cast<size_t>(p) * 66].substr(0, 12), "RecNo  Bib  ");
    for (int i = 0; i < 150; ++i) {
        const std::string bib = std::to_string(1000 + i);
        // Looking for the bib directly followed by the name ties both to the same printed line.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(bib + " RUNNER") != std::string::npos;
        })) << bib;
    }
    // Record numbers are printed plus 1, right-justified in six columns.
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("     2   101 SMITH", 0) == 0; }),
              lines.end());
}

TEST_F(BrowseModelTest, LastKeyedRowIsTheRowBeforeTheFirstBlankBib) {
    // Set before open, which puts the records in order; the checks below count on the blank bibs
    // being the last rows.
    Settings.useRecordNumberInEnterEdit = false;  // the record index by bib
    for (int i = 0; i < 3; ++i) {
        int added = -1;
        ASSERT_EQ(store_.add(fixtureRecord("", "NO BIB " + std::to_string(i)), added), RecordStatus::Ok);
    }
    ASSERT_EQ(model_->open(nullptr, -1), RecordStatus::Ok);
    model_->lastKeyedRow();
    // Three blank bibs fill the last three rows. With 10 rows these are 7, 8 and 9, so the last
    // keyed row is 6, which is 10 - 4.
    EXPECT_EQ(model_->cursor(), model_->count() - 4) << "blank bibs sort last in the record index";
    // Without blank bibs the last row is the last keyed one.
    std::vector<int> keyed(model_->records().begin(), model_->records().end() - 3);
    // Opening with a list limits the model to those records, here all but the three blank ones, so
    // count() below is smaller than before.
    ASSERT_EQ(model_->open(&keyed, -1), RecordStatus::Ok);
    model_->lastKeyedRow();
    EXPECT_EQ(model_->cursor(), model_->count() - 1);
}

}  // namespace
