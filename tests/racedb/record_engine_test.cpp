/*
 * Checks the record engine against a small race on disk: OpenRace supplies a six-record fixture,
 * and the tests compare file bytes, search keys, live flags and counts after reads, writes,
 * additions and reloads. Engine, record store and searches all work on the one state behind
 * dbState(), so a change made through one is checked through another. reopen() loads the files
 * again, which shows whether memory and disk agree. The message boxes and the results database are
 * shared in the same way, so tests reset the first before counting boxes and clear the second when
 * done.
 */
#include "core/ui_host.h"
#include "racedb/data_file.h"
#include "racedb/results_database_from_state.h"
#include "racedb/database_state.h"
#include "racedb/local_record_store.h"
#include "racedb/record_engine.h"
#include "racedb/record_index.h"
#include "racedb/record_search.h"
#include "racedb/results_store.h"
#include "racedb/search_area.h"
#include "record_fixture_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

using qvtest::fixtureRecord;
using qvtest::keyOf;
using qvtest::OpenRace;
using qvtest::recordOf;

// Bytes per fixture record in the data file. Records follow one another without a gap, so record n
// starts at n * 39: record 2 at byte 78.
constexpr int kLength = 39;

// findField hands back the node before the wanted one in the field list, so the field itself is
// one link further on.
FieldDef* field(RecordEngine& db, const char* name) { return db.findField(name)->next; }

TEST(RecordEngine, OpensTheFixtureRace) {
    // The headless UI is one instance for the whole process. Without this reset, boxes raised by
    // an earlier test would fail the empty check at the end.
    ui::HeadlessUi::instance().reset();
    OpenRace race;
    DatabaseState& db = dbState();
    EXPECT_EQ(db.n_records, 6);
    // Capacity is loaded with ten slots to spare: 6 records give 16 here, and the empty file
    // further down gives 10.
    EXPECT_EQ(db.maxn, 16);
    EXPECT_EQ(db.n_competitors, 5);
    EXPECT_EQ(db.recordLength, kLength);
    EXPECT_FALSE(db.isLive(3));
    EXPECT_TRUE(db.isLive(0));
    EXPECT_EQ(keyOf(0, 1), "  101");
    EXPECT_EQ(keyOf(1, 4), "SMALL ANN           ");
    EXPECT_EQ(db.sexField.field, field(race.db(), "Sex"));
    EXPECT_EQ(db.ageField.field, field(race.db(), "Age"));
    // The fixture form has no division field, and a special field that the form lacks stays null.
    EXPECT_EQ(db.divisionField.field, nullptr);
    EXPECT_EQ(field(race.db(), "DOB")->isDate, 1);
    EXPECT_EQ(field(race.db(), "Bib")->offset, 0);
    // Offsets count from zero within the record: bib 5, name 20, date 8 and sex 1 put the age at
    // 34.
    EXPECT_EQ(field(race.db(), "Age")->offset, 34);
    // The bib index, built when first asked for: live records from 1 with a bib, by bib.
    std::vector<int> bibs;
    ASSERT_EQ(LocalRecordStore().bibIndex(bibs), RecordStatus::Ok);
    // Record 3 is deleted and record 0 is left out. The rest come in bib order 17, 101, 102, 200,
    // not in record order.
    EXPECT_EQ(bibs, (std::vector<int>{4, 1, 2, 5}));
    EXPECT_EQ(countKeyedRecords(), 5);
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
}

TEST(RecordEngine, ReadAndWriteAreByteExact) {
    OpenRace race;
    RecordEngine& db = race.db();
    std::string before = race.dataFile();
    ASSERT_EQ(db.ReadRec(2), 0);
    EXPECT_EQ(std::string(field(db, "Name")->text), "JONES MARY          ");
    // WriteRec(2) stores the entry texts, so they must first be filled from the record just read.
    // Otherwise the fields not edited here would not keep their values.
    db.copyRecordToEntry();
    setFieldValue(field(db, "Name"), "JONES MARIE", 20, 2, true);
    ASSERT_EQ(db.WriteRec(2), 0);
    std::string expected = before;
    expected.replace(2 * kLength, kLength, fixtureRecord("102", "JONES MARIE", "03/04/91", "F", "33"));
    EXPECT_EQ(race.dataFile(), expected);
    // Writing back an unchanged record changes no byte.
    ASSERT_EQ(db.ReadRec(5), 0);
    // No copyRecordToEntry precedes this write. With true passed, the bytes must come from the
    // record just read, not from the entry texts last set for record 2.
    ASSERT_EQ(db.WriteRec(5, true), 0);
    EXPECT_EQ(race.dataFile(), expected);
}

TEST(RecordEngine, OutOfRangeAndShortReadsChangeNothing) {
    OpenRace race;
    RecordEngine& db = race.db();
    ASSERT_EQ(db.ReadRec(1), 0);
    std::string before = race.dataFile();
    const std::string name = field(db, "Name")->text;
    // Six records are numbered 0 to 5, so 6 is the first number out of range and tests the
    // boundary itself.
    struct Case {
        const char* what;
        int n;
    } cases[] = {{"beyond the last record", 6}, {"far beyond", 1000}, {"negative", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(db.ReadRec(c.n), 1);
        EXPECT_EQ(db.WriteRec(c.n, true), 1);
        EXPECT_EQ(db.WriteField(field(db, "Name"), c.n), false);
        // A refused read must leave the texts of record 1, loaded before the loop, as they were.
        EXPECT_EQ(std::string(field(db, "Name")->text), name);
    }
    EXPECT_EQ(race.dataFile(), before);

    // The file loses half of its last record behind the engine's back.
    ASSERT_EQ(::truncate(race.path("DTA").c_str(), 5 * kLength + 10), 0);
    // The count in memory is still 6, so record 5 passes a range check. It fails because just 10
    // of its 39 bytes are left, and the loaded texts must survive that too.
    EXPECT_EQ(db.ReadRec(5), 1);
    EXPECT_EQ(std::string(field(db, "Name")->text), name);
}

TEST(RecordEngine, PartialRecordAtTheEndIsIgnored) {
    OpenRace race;
    // The ten extra bytes make 244, and 244 / 39 is 6 with a remainder, so the count stays at 6.
    std::string bytes = race.dataFile() + "  999TRUNC";
    qvtest::writeFile(race.path("DTA"), bytes);
    race.reopen();
    EXPECT_EQ(dbState().n_records, 6);
    EXPECT_EQ(srch(dbState().searchAreas, "999", 5, dbState().n_records, 0, true), -1);
}

// A data file larger than one read of the loader: records cut between two reads, deleted
// records and a partial record at the end load as they stand in the file.
TEST(RecordEngine, ALargeDataFileLoadsEveryRecordAcrossItsReads) {
    OpenRace race;
    constexpr int kRecords = 60000;  // 2.3 MB
    std::string bytes;
    for (int r = 0; r < kRecords; ++r) {
        std::string record = fixtureRecord(std::to_string(r), "RUNNER " + std::to_string(r));
        // The deletion mark overwrites the first byte of the bib, so it shows up in the bib key as
        // well: bib 10006 is stored as \0006.
        if (r % 7 == 3) record[0] = '\\';
        bytes += record;
    }
    qvtest::writeFile(race.path("DTA"), bytes + "  999TRUNC");
    race.reopen();
    DatabaseState& db = dbState();
    ASSERT_EQ(db.n_records, kRecords);
    int live = 0;
    for (int r = 0; r < kRecords; ++r) {
        const std::string record = recordOf(bytes, r);
        ASSERT_EQ(db.isLive(r), r % 7 != 3) << "record " << r;
        live += r % 7 != 3;
        for (int area = 0; area < 2; ++area)
            ASSERT_EQ(keyOf(area, r), area == 0 ? record.substr(0, 5) : record.substr(5, 20)) << "record " << r;
    }
    EXPECT_EQ(db.n_competitors, live);
    EXPECT_EQ(srch(db.searchAreas, "999", 5, db.n_records, 0, true), -1);
}

// Loading a shorter data file over the keys of a longer one (as a reset of the database
// does) leaves no key of the records that are gone.
TEST(RecordEngine, ReloadingAShorterFileLeavesNoKeysBeyondIt) {
    OpenRace race;
    // Shows that the key of record 5 is there before the reload, so that its absence afterwards
    // means something.
    ASSERT_EQ(srch(dbState().searchAreas, "  200", 5, dbState().n_records, 0, true), 5);
    qvtest::writeFile(race.path("DTA"), race.dataFile().substr(0, 2 * kLength));
    // Called directly instead of through reopen(), so the load runs over search areas that still
    // hold the keys of six records.
    loadDTA();
    DatabaseState& db = dbState();
    ASSERT_EQ(db.n_records, 2);
    for (const SearchArea* area = db.searchAreas; area; area = area->next) {
        SCOPED_TRACE(area->entryNumber);
        // Runs up to the capacity, not the count, because stale keys would sit in the slots
        // between the two.
        for (int r = 2; r < db.maxn; ++r)
            EXPECT_EQ(std::string(area->key(r), static_cast<size_t>(area->searchLength)),
                      std::string(static_cast<size_t>(area->searchLength), '\0'))
                << "record " << r;
    }
    // The search is given maxn as its limit, so it would reach a key left behind beyond the two
    // records.
    EXPECT_EQ(srch(db.searchAreas, "  200", 5, db.maxn, 0, true), -1);
    EXPECT_EQ(srch(db.searchAreas, "  101", 5, db.n_records, 0, true), 1);
}

TEST(RecordEngine, DataFileOfAnotherFormWarnsAndLoads) {
    ui::HeadlessUi::instance().reset();
    OpenRace race;
    std::string other;
    // Eight rows of 28 letters plus a line end make 240 bytes, which is no multiple of 39. That
    // mismatch is what raises the warning.
    for (int i = 0; i < 8; ++i) other += std::string(28, static_cast<char>('A' + i)) + "\r\n";
    qvtest::writeFile(race.path("DTA"), other);
    race.reopen();
    auto boxes = ui::HeadlessUi::instance().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kRecordLengthWarning);
    // The file is still cut by the form's record length: 240 / 39 gives 6 records, and the last 6
    // bytes belong to none.
    EXPECT_EQ(dbState().n_records, static_cast<int>(other.size()) / kLength);
    EXPECT_EQ(race.db().ReadRec(2), 0);
    EXPECT_EQ(race.dataFile(), other);
}

TEST(RecordEngine, EmptyDataFile) {
    OpenRace race;
    qvtest::writeFile(race.path("DTA"), "");
    race.reopen();
    EXPECT_EQ(dbState().n_records, 0);
    EXPECT_EQ(dbState().maxn, 10);
    EXPECT_EQ(race.db().ReadRec(0), 1);
    // WriteRec does not append: with no records even number 0 is out of range, and the file stays
    // empty.
    EXPECT_EQ(race.db().WriteRec(0), 1);
    EXPECT_EQ(srch(dbState().searchAreas, "1", 1, 0, 0, true), -1);
    EXPECT_TRUE(buildRecordIndex(dbState().searchAreas).empty());
    EXPECT_EQ(race.dataFile(), "");
}

TEST(RecordEngine, UnreadableFormThrows) {
    qvtest::TempDir dir;
    try {
        RecordEngine db((dir / "NONE.frm").string());
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ(text, "Can't open file");
    }
    // A constructor that fails must not leave its engine registered in the shared state.
    EXPECT_EQ(dbState().mainDatabase, nullptr);
}

TEST(RecordEngine, ValueEqualToTemplateIsStoredAsBlanks) {
    OpenRace race;
    RecordEngine& db = race.db();
    ASSERT_EQ(db.ReadRec(1), 0);
    db.copyRecordToEntry();
    // The text holds just the separators of an empty date. The file must receive eight blanks, the
    // same as a record that never had a date.
    setFieldValue(field(db, "DOB"), "  /  /  ", 8, 1, true);
    ASSERT_EQ(db.WriteRec(1), 0);
    EXPECT_EQ(recordOf(race.dataFile(), 1), fixtureRecord("101", "SMITH JOHN", "", "M", "44"));
}

TEST(RecordEngine, AddDeleteAndUndeleteThroughTheRecordsSeam) {
    OpenRace race;
    LocalRecordStore store;
    std::string before = race.dataFile();
    int records = 0, live = 0;
    ASSERT_EQ(store.count(records, live), RecordStatus::Ok);
    EXPECT_EQ(records, 6);
    EXPECT_EQ(live, 5);

    // The deleted record's slot is used first.
    std::string image = fixtureRecord("300", "NEW RUNNER", "", "M", "21");
    // Starts at a value that is no record number, so a call that fails to set it cannot pass for a
    // hit.
    int added = -1;
    ASSERT_EQ(store.add(image, added), RecordStatus::Ok);
    EXPECT_EQ(added, 3);
    EXPECT_EQ(recordOf(race.dataFile(), 3), image);
    ASSERT_EQ(store.add(fixtureRecord("301", "NEXT RUNNER"), added), RecordStatus::Ok);
    EXPECT_EQ(added, 6);
    EXPECT_EQ(race.dataFile().size(), 7u * kLength);
    int found = -1;
    EXPECT_EQ(store.search(3, "  301", 0, true, found), RecordStatus::Ok);
    EXPECT_EQ(found, 6);

    // remove hands back the byte that the deletion mark replaced, here the leading blank of "
    // 101". undelete needs it to restore the record byte for byte.
    char saved = 0;
    ASSERT_EQ(store.remove(1, saved), RecordStatus::Ok);
    EXPECT_EQ(saved, ' ');
    std::string deleted = recordOf(before, 1);
    deleted[0] = '\\';
    EXPECT_EQ(recordOf(race.dataFile(), 1), deleted);
    bool isLive = true;
    ASSERT_EQ(store.isLive(1, isLive), RecordStatus::Ok);
    EXPECT_FALSE(isLive);
    EXPECT_EQ(store.search(3, "  101", 0, true, found), RecordStatus::NotFound);

    ASSERT_EQ(store.undelete(1, saved), RecordStatus::Ok);
    EXPECT_EQ(recordOf(race.dataFile(), 1), recordOf(before, 1));
    EXPECT_EQ(store.search(3, "  101", 0, true, found), RecordStatus::Ok);
    EXPECT_EQ(found, 1);
    ASSERT_EQ(store.count(records, live), RecordStatus::Ok);
    // Five live at the start, plus the reused slot 3 and the appended record 6, make seven. The
    // removal and the undelete cancel out.
    EXPECT_EQ(live, 7);

    std::string read;
    // Seven records end at number 6. An image that is not a full record long is refused with the
    // same status as a bad number.
    EXPECT_EQ(store.read(7, read), RecordStatus::OutOfRange);
    EXPECT_EQ(store.write(0, "short"), RecordStatus::OutOfRange);

    // What was written is what a fresh load sees.
    race.reopen();
    EXPECT_EQ(dbState().n_records, 7);
    EXPECT_EQ(dbState().n_competitors, 7);
    EXPECT_EQ(keyOf(0, 6), "  301");
}

TEST(RecordEngine, FieldWritesAndLoadingDeriveTheSameKeys) {
    OpenRace race;
    RecordEngine& db = race.db();
    FieldDef* name = field(db, "Name");
    // Exactly the 20 bytes of the field are copied, without a terminator. WriteField stores this
    // entry text for the one field, so no ReadRec is needed first.
    std::memcpy(name->entryText, "o'neil amy          ", 20);
    ASSERT_TRUE(db.WriteField(name, 2));
    std::string written = keyOf(1, 2);
    // Keys are folded to upper case while the file keeps the case as typed. A load must fold the
    // same way, or searches would change after a restart.
    EXPECT_EQ(written, "O'NEIL AMY          ");
    EXPECT_EQ(recordOf(race.dataFile(), 2).substr(5, 20), "o'neil amy          ");
    race.reopen();
    EXPECT_EQ(keyOf(1, 2), written);
    // The search text is in lower case and still matches the upper-case key, so the case of the
    // search text does not matter.
    EXPECT_EQ(srch(dbState().searchAreas->next, "o'neil", 6, dbState().n_records, 0, true), 2);
}

TEST(RecordEngine, GrowthKeepsEverythingThatFollowsTheDatabaseSize) {
    OpenRace race;
    LocalRecordStore store;
    std::vector<int> sizes;
    std::vector<int> follower(static_cast<size_t>(dbState().maxn));
    // The listener holds references to two local vectors, so it has to be removed before they go
    // out of scope.
    int id = dbState().addCapacityListener([&](int newMaxn) {
        sizes.push_back(newMaxn);
        follower.resize(static_cast<size_t>(newMaxn));
    });
    int added = 0;
    ASSERT_EQ(store.add(fixtureRecord("1", "A"), added), RecordStatus::Ok);  // fills the free slot 3
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(store.add(fixtureRecord(std::to_string(1000 + i), "RUNNER " + std::to_string(i)), added),
                  RecordStatus::Ok);
        // Room for one more record must remain after an addition, and the follower must already
        // have been resized by the time add returns.
        ASSERT_GT(dbState().maxn, dbState().n_records);
        ASSERT_GE(static_cast<int>(follower.size()), dbState().maxn);
    }
    dbState().removeCapacityListener(id);
    // The first addition reused slot 3, so the count stayed at 6 and the next 200 were appended as
    // records 6 to 205.
    EXPECT_EQ(dbState().n_records, 206);
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.front(), 26);  // past the count in a step of 10 (or by half, when more)
    // Growing by ten from 16 to beyond 206 would take 20 calls, so the limit of 12 rules that out.
    EXPECT_LT(sizes.size(), 12u);  // geometric, not every tenth record
    for (int i = 0; i < 200; i += 37) {
        std::string bib = std::to_string(1000 + i);
        // Bib keys are right-aligned in five characters, so 1037 has to be searched as " 1037".
        std::string key(5 - bib.size(), ' ');
        key += bib;
        EXPECT_EQ(srch(dbState().searchAreas, key.c_str(), 5, dbState().n_records, 0, true), 6 + i);
    }
}

TEST(RecordEngine, AddDbGrowsPastTheCount) {
    OpenRace race;
    DatabaseState& db = dbState();
    int told = 0;
    int id = db.addCapacityListener([&](int newMaxn) { told = newMaxn; });
    struct Case {
        int maxn, records, want;
    } cases[] = {{30, 30, 45}, {30, 55, 60}, {100, 100, 150}, {40, 30, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        // Zero stands for "not called", which is how the last case shows that listeners hear
        // nothing when the size stays.
        told = 0;
        db.maxn = c.maxn;
        db.n_records = c.records;
        add_db();
        EXPECT_EQ(db.maxn, c.want);
        EXPECT_EQ(told, c.want == c.maxn ? 0 : c.want);
        EXPECT_GE(db.inUse.size(), static_cast<size_t>(c.want));
        EXPECT_GE(db.searchAreas->capacity(), c.want);
    }
    ui::HeadlessUi::instance().reset();
    db.n_records = -1;
    add_db();
    ASSERT_EQ(ui::HeadlessUi::instance().boxes().size(), 1u);
    // rfind with position 0 tests for a prefix, so text after this sentence in the box does not
    // matter.
    EXPECT_EQ(ui::HeadlessUi::instance().boxes()[0].text.rfind(
                  "Invalid number of records detected. The application may crash.", 0),
              0u);
    db.removeCapacityListener(id);
    // Gives the shared state back the count that matches the fixture file.
    db.n_records = 6;
}

TEST(RecordEngine, ResultsStoresSeeRecordsAndKeys) {
    OpenRace race;
    EngineResultsView view;
    EXPECT_EQ(view.recordCount(), 6);
    EXPECT_TRUE(view.isRecordInUse(1));
    EXPECT_FALSE(view.isRecordInUse(3));
    // Record 6 lies just past the count and must read as not in use, as the deleted record 3 does.
    EXPECT_FALSE(view.isRecordInUse(6));
    EXPECT_EQ(view.bibLength(), 5);
    std::string first = view.bibKey(2);
    std::string second = view.bibKey(5);
    EXPECT_EQ(first, "  102");
    EXPECT_EQ(second, "  200");
    int nameField = race.db().findField("Name")->next->entryNumber;
    EXPECT_EQ(view.fieldSearchLength(nameField), 20);
    // Sex has no search area, and -1 tells that apart from a length.
    EXPECT_EQ(view.fieldSearchLength(race.db().findField("Sex")->next->entryNumber), -1);
    EXPECT_EQ(view.fieldSearchKey(nameField, 4), "SMALL ANN           ");
}

TEST(RecordEngine, AnEventSortsByTheBibsOfTheRealDatabase) {
    // More finishers than any small buffer of keys: every key must stay its own.
    OpenRace race;
    EngineResultsView view;
    // The event gets its bibs through this shared pointer to a local view, so it must be set
    // before the sort and cleared before the view goes away.
    setResultsDatabase(&view);
    LocalEventResults event("Finish", 20);
    const int records[] = {5, 2, 4, 1, 2, 5, 1, 4};  // bibs 200, 102, 17, 101, twice each
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(event.setFin(records[i]), kResultsOk);
        ASSERT_EQ(event.setTime(1000 + i), kResultsOk);
    }
    ASSERT_EQ(event.sortByBib(), kResultsOk);
    std::vector<int> order, times;
    for (int place = 1; place <= 8; ++place) {
        order.push_back(event.getFin(place));
        times.push_back(event.getTime(place));
    }
    EXPECT_EQ(order, (std::vector<int>{4, 4, 1, 1, 2, 2, 5, 5}));
    // Equal bibs keep their finishing order: record 4 came in third and eighth, so 1002 stands
    // before 1007.
    EXPECT_EQ(times, (std::vector<int>{1002, 1007, 1003, 1006, 1001, 1004, 1000, 1005}));
    setResultsDatabase(nullptr);
}

TEST(RecordEngine, SearchesStaySafeWhileRecordsAreAdded) {
    OpenRace race;
    std::atomic<bool> done{false};
    std::atomic<int> searches{0};
    std::vector<std::thread> searchers;
    for (int t = 0; t < 3; ++t) {
        searchers.emplace_back([&] {
            while (!done) {
                SearchArea* area;
                {
                    // The inner braces release the lock once the list head is read, so the
                    // searches below run with no lock held here and growth can fall between or
                    // during them.
                    auto lock = dbState().readLock();
                    area = dbState().searchAreas;
                }
                srch(area, "  101", 5, dbState().n_records, 0, true);
                std::vector<int> found = searchRecords(race.db().form, race.db().findField("Name")->next, "R", 1);
                (void)found;
                buildRecordIndex(area);
                ++searches;
            }
        });
    }
    LocalRecordStore store;
    // Starting from a capacity of 16, these additions make the search areas grow many times while
    // the three threads read them.
    for (int i = 0; i < 1500; ++i) {
        int added = 0;
        ASSERT_EQ(store.add(fixtureRecord(std::to_string(2000 + i), "RUNNER"), added), RecordStatus::Ok);
    }
    // The threads loop until they see this flag, so joining them first would wait forever.
    done = true;
    for (auto& t : searchers) t.join();
    EXPECT_GT(searches.load(), 0);
    // One less than the sum, because the first addition takes the deleted slot 3 and does not
    // raise the count.
    EXPECT_EQ(dbState().n_records, 6 + 1500 - 1);
}

}  // namespace
