/*
 * Checks the writer that appends rows of text to a data file as fixed-width records. A form has to
 * be set before rows are taken, and both steps answer with a code, 0 for success. Under another
 * name the file stands apart from the open race; under RACE.DTA the rows also reach the race's
 * shared counts and search data, read here through dbState().
 */
#include "racedb/database_state.h"
#include "racedb/dta_writer.h"
#include "racedb/record_search.h"
#include "racedb/search_area.h"
#include "record_fixture_helpers.h"

#include <gtest/gtest.h>

namespace {

using qvtest::fixtureRecord;
using qvtest::OpenRace;

using Rows = std::vector<std::vector<std::string>>;

TEST(DtaWriter, CodesForFormsAndRows) {
    OpenRace race;
    DtaWriter writer("Entries.DTA");
    EXPECT_EQ(writer.appendRows({{"1"}}), kDtaNoForm);
    EXPECT_EQ(writer.setFields(nullptr), kDtaEmptyForm);
    FieldDef header;
    header.kind = kKindHeader;
    EXPECT_EQ(writer.setFields(&header), kDtaNoDataField);
    FieldDef negative;
    negative.kind = 5;
    negative.length = -1;
    // The chain now runs from the header to a field of length -1, so the answer moves from
    // kDtaNoDataField to kDtaNegativeLength.
    header.next = &negative;
    EXPECT_EQ(writer.setFields(&header), kDtaNegativeLength);
    header.next = nullptr;
    EXPECT_EQ(writer.setFields(race.db().form), 0);
    EXPECT_EQ(writer.appendRows({}), kDtaNoRows);
}

TEST(DtaWriter, AnotherFileGetsWholeRecords) {
    OpenRace race;
    DtaWriter writer("Entries.DTA");
    ASSERT_EQ(writer.setFields(race.db().form), 0);
    // Every row is checked before the first is written.
    EXPECT_EQ(writer.appendRows({{"1", "A", "", "", ""}, {"2", "B"}}), kDtaWrongValueCount);
    // The first row was whole, so a writer that checked rows as it wrote them would have left a
    // file here.
    EXPECT_FALSE(std::filesystem::exists(writer.path()));
    EXPECT_EQ(writer.appendRows({{"1", "A", "", "", ""}, {"2", "B", "", "", "", "extra"}}), kDtaWrongValueCount);
    EXPECT_FALSE(std::filesystem::exists(writer.path()));

    // Values that are too long are cut, not refused: 123456 is stored as 12345 and the name stops
    // after 20 characters.
    ASSERT_EQ(writer.appendRows({{"7", "FIRST ENTRANT", "01/01/90", "F", "34"},
                                 {"123456", "A NAME LONGER THAN TWENTY", "", "M", "5"}}),
              0);
    ASSERT_EQ(writer.appendRows({{"8", "THIRD", "", "", ""}}), 0);
    EXPECT_EQ(qvtest::readFile(writer.path()), fixtureRecord("7", "FIRST ENTRANT", "01/01/90", "F", "34") +
                                                   fixtureRecord("12345", "A NAME LONGER THAN T", "", "M", "5") +
                                                   fixtureRecord("8", "THIRD"));
    EXPECT_EQ(dbState().n_records, 6);  // the race's records are not touched
    EXPECT_EQ(writer.truncateToFirstLine(), 0);
    EXPECT_EQ(qvtest::readFile(writer.path()), fixtureRecord("7", "FIRST ENTRANT", "01/01/90", "F", "34"));
}

TEST(DtaWriter, TheRaceDataFileGrowsThroughTheDatabase) {
    OpenRace race;
    DtaWriter writer("RACE.DTA");
    ASSERT_EQ(writer.setFields(race.db().form), 0);
    Rows rows;
    for (int i = 0; i < 40; ++i)
        rows.push_back({std::to_string(900 + i), "DOWNLOADED " + std::to_string(i), "", "", ""});
    std::string before = race.dataFile();
    ASSERT_EQ(writer.appendRows(rows), 0);
    DatabaseState& db = dbState();
    // The race's 6 records and the 40 rows make 46, at 39 bytes each in the file.
    EXPECT_EQ(db.n_records, 46);
    EXPECT_GT(db.maxn, db.n_records);
    EXPECT_EQ(db.n_competitors, 45);
    std::string data = race.dataFile();
    EXPECT_EQ(data.substr(0, before.size()), before);
    EXPECT_EQ(data.substr(before.size(), 39), fixtureRecord("900", "DOWNLOADED 0"));
    EXPECT_EQ(data.size(), 46u * 39u);
    // Bib 939 is the last row and so the 46th record, which is 45 counted from 0. The key is
    // padded to the bib's five characters.
    EXPECT_EQ(srch(db.searchAreas, "  939", 5, db.n_records, 0, true), 45);
    EXPECT_EQ(db.bibIndex.size(), 44u);
    race.reopen();
    EXPECT_EQ(dbState().n_records, 46);
    EXPECT_EQ(dbState().n_competitors, 45);
}

}  // namespace
