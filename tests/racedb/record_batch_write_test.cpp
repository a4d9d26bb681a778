// The batch record write: a batch stores exactly what the same writes one by one store
// (file bytes, keys, live flags, counts, the records chosen), consecutive records going to
// the file together; a batch the file refuses changes nothing. The records seam's bulk write
// and patch store what the local write stores.

#include "racedb/database_state.h"
#include "racedb/record_search.h"
#include "racedb/record_store.h"
#include "racedb/record_write.h"
#include "racedb/search_area.h"
#include "record_fixture_helpers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using qvtest::fixtureRecord;
using qvtest::recordOf;
using qvtest::OpenRace;

// What a race holds after its writes: file, counts, live flags, every key, the records written.
struct RaceAfterWrites {
    std::string file;
    int records = 0;
    int live = 0;
    std::vector<int> liveFlags;
    std::vector<std::string> keys;
    std::vector<int> written;
    bool operator==(const RaceAfterWrites&) const = default;
};

RaceAfterWrites observe(const OpenRace& race, const std::vector<RecordWrite>& writes) {
    RaceAfterWrites out;
    DatabaseState& db = dbState();
    out.file = race.dataFile();
    out.records = db.n_records;
    out.live = db.n_competitors;
    for (int n = 0; n < db.n_records; ++n) {
        out.liveFlags.push_back(db.isLive(n) ? 1 : 0);
        for (int area = 0; area < 2; ++area) out.keys.push_back(qvtest::keyOf(area, n));
    }
    for (const RecordWrite& w : writes) out.written.push_back(w.record);
    return out;
}

std::string deleted(std::string image) {
    image[0] = '\\';
    return image;
}

// Free slots taken and given back within the batch, appends in a run, an entrant never put
// in record 0, a kept live flag: each write sees the ones before it.
std::vector<RecordWrite> mixedWrites() {
    std::vector<RecordWrite> w;
    w.emplace_back(kFirstFreeRecord, fixtureRecord("301", "TAKES DELETED 3"));
    w.emplace_back(kAppendRecord, fixtureRecord("302", "APPENDED"));
    w.emplace_back(kFirstFreeRecord, fixtureRecord("303", "APPENDED TOO"));
    w.emplace_back(7, deleted(fixtureRecord("303", "GIVEN BACK")));
    w.emplace_back(kFirstFreeEntrantRecord, fixtureRecord("304", "TAKES 7 AGAIN"));
    w.emplace_back(0, deleted(fixtureRecord("0", "")));
    w.emplace_back(kFirstFreeEntrantRecord, fixtureRecord("305", "NOT THE BANDIT"));
    w.emplace_back(1, deleted(fixtureRecord("101", "RENAMED SMITH")), true);
    w.emplace_back(kFirstFreeRecord, fixtureRecord("306", "TAKES RECORD 0"));
    w.emplace_back(2, fixtureRecord("102", "JONES MARY ANN"));
    w.emplace_back(9, fixtureRecord("307", "APPENDED LATE"));
    w.emplace_back(kAppendRecord, fixtureRecord("308", "APPENDED LATER"));
    w.emplace_back(kFirstFreeRecord, fixtureRecord("309", "APPENDED LAST"));
    return w;
}

// A record added at the end never lands on a live record that lies past the record count
// (a count lowered by a fault): the add is refused and the entrant keeps its text.
TEST(RecordBatchWrite, AnAppendNeverLandsOnALiveRecordPastTheCount) {
    OpenRace race;
    DatabaseState& db = dbState();
    const int records = db.n_records;
    const std::string file = race.dataFile();
    db.n_records = 2;
    std::vector<std::vector<RecordWrite>> tries(2);
    tries[0].emplace_back(kAppendRecord, fixtureRecord("666", "ADDERWROTE WEI"));
    tries[1].emplace_back(kFirstFreeRecord, fixtureRecord("667", "ADDERWROTE TOO"));
    for (std::vector<RecordWrite>& writes : tries) {
        EXPECT_EQ(writeRecord(writes[0]), RecordStatus::OutOfRange);
        EXPECT_EQ(writeRecords(writes), RecordStatus::OutOfRange);
    }
    EXPECT_EQ(race.dataFile(), file);
    db.n_records = records;
}

TEST(RecordBatchWrite, ABatchStoresWhatTheWritesOneByOneStore) {
    RaceAfterWrites single;
    {
        OpenRace race;
        std::vector<RecordWrite> writes = mixedWrites();
        for (RecordWrite& w : writes) ASSERT_EQ(writeRecord(w), RecordStatus::Ok) << w.image;
        single = observe(race, writes);
    }
    OpenRace race;
    std::vector<RecordWrite> writes = mixedWrites();
    size_t stored = 0;
    ASSERT_EQ(writeRecords(writes, &stored), RecordStatus::Ok);
    EXPECT_EQ(stored, writes.size());
    const RaceAfterWrites batch = observe(race, writes);
    EXPECT_EQ(batch.written, (std::vector<int>{3, 6, 7, 7, 7, 0, 8, 1, 0, 2, 9, 10, 11}));
    EXPECT_EQ(batch.file, single.file);
    EXPECT_EQ(batch.liveFlags, single.liveFlags);
    EXPECT_EQ(batch.keys, single.keys);
    EXPECT_EQ(batch, single);
    // What a restart reads back agrees with what the open race holds.
    race.reopen();
    EXPECT_EQ(dbState().n_records, batch.records);
    EXPECT_EQ(dbState().n_competitors, batch.live);
    EXPECT_EQ(srch(dbState().searchAreas, "  307", 5, dbState().n_records, 0, true), 9);
}

TEST(RecordBatchWrite, AnEntrantNeverTakesRecordZero) {
    OpenRace race;
    RecordWrite bandit(0, deleted(fixtureRecord("0", "")));
    ASSERT_EQ(writeRecord(bandit), RecordStatus::Ok);
    RecordWrite entrant(kFirstFreeEntrantRecord, fixtureRecord("401", "ENTRANT"));
    ASSERT_EQ(writeRecord(entrant), RecordStatus::Ok);
    EXPECT_EQ(entrant.record, 3);
    RecordWrite next(kFirstFreeEntrantRecord, fixtureRecord("402", "ENTRANT TOO"));
    ASSERT_EQ(writeRecord(next), RecordStatus::Ok);
    EXPECT_EQ(next.record, 6);
    EXPECT_FALSE(dbState().isLive(0));
}

TEST(RecordBatchWrite, ABatchTheFileRefusesChangesNothing) {
    OpenRace race;
    const RaceAfterWrites before = observe(race, {});
    std::vector<RecordWrite> writes = mixedWrites();
    // The data file goes read-only under the open race.
    const int handle = dbState().dataFileHandle;
    const int saved = dup(handle);
    const int readOnly = ::open(race.path("DTA").c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    ASSERT_GE(dup2(readOnly, handle), 0);
    size_t stored = 99;
    const RecordStatus status = writeRecords(writes, &stored);
    dup2(saved, handle);
    close(saved);
    close(readOnly);
    EXPECT_EQ(status, RecordStatus::Failed);
    EXPECT_EQ(stored, 0u);
    RaceAfterWrites after = observe(race, {});
    EXPECT_EQ(after, before);
}

// The seam's bulk write, as a listing import and a download use it: the same records, file
// and keys as the local batch of the same writes.
TEST(RecordBatchWrite, TheSeamsBulkWriteStoresWhatTheLocalBatchStores) {
    std::vector<RecordWrite> local;
    local.emplace_back(kFirstFreeRecord, fixtureRecord("301", "TAKES DELETED 3"));
    local.emplace_back(kFirstFreeRecord, fixtureRecord("302", "APPENDED"));
    local.emplace_back(6, deleted(fixtureRecord("302", "GIVEN BACK")));
    local.emplace_back(kFirstFreeEntrantRecord, fixtureRecord("304", "TAKES 6 AGAIN"));
    local.emplace_back(0, deleted(fixtureRecord("0", "")));
    local.emplace_back(kFirstFreeEntrantRecord, fixtureRecord("305", "NOT THE BANDIT"));
    local.emplace_back(1, deleted(fixtureRecord("101", "RENAMED SMITH")), true);
    local.emplace_back(kFirstFreeRecord, fixtureRecord("306", "TAKES RECORD 0"));
    local.emplace_back(8, fixtureRecord("307", "APPENDED AT THE COUNT"));
    RaceAfterWrites expected;
    {
        OpenRace race;
        std::vector<RecordWrite> writes = local;
        size_t stored = 0;
        ASSERT_EQ(writeRecords(writes, &stored), RecordStatus::Ok);
        expected = observe(race, writes);
    }
    OpenRace race;
    std::vector<RecordStore::Put> puts;
    for (const RecordWrite& w : local) {
        puts.emplace_back(w.record, w.image);
        puts.back().keepLive = w.keepLive;
    }
    size_t written = 0;
    ASSERT_EQ(recordStore().writeMany(puts, written), RecordStatus::Ok);
    EXPECT_EQ(written, puts.size());
    std::vector<RecordWrite> asWritten;
    for (const RecordStore::Put& p : puts) asWritten.emplace_back(p.record, p.image);
    EXPECT_EQ(observe(race, asWritten), expected);
    EXPECT_EQ(expected.written, (std::vector<int>{3, 6, 6, 6, 0, 7, 1, 0, 8}));
}

// A patch writes its texts into the record as it stands, keys rebuilt and live flag kept; a
// patch beyond the record or its data fields changes nothing.
TEST(RecordBatchWrite, APatchChangesOnlyItsTextsAndKeepsTheLiveFlag) {
    OpenRace race;
    const std::string before = recordOf(race.dataFile(), 2);
    ASSERT_EQ(recordStore().patch(2, {{0, "  777"}, {5, "PATCHED NAME"}}), RecordStatus::Ok);
    std::string expected = before;
    expected.replace(0, 5, "  777");
    expected.replace(5, 12, "PATCHED NAME");
    EXPECT_EQ(recordOf(race.dataFile(), 2), expected);
    EXPECT_EQ(qvtest::keyOf(0, 2), "  777");
    EXPECT_TRUE(dbState().isLive(2));

    // A deleted record stays deleted.
    RecordWrite gone(4, deleted(recordOf(race.dataFile(), 4)));
    ASSERT_EQ(writeRecord(gone), RecordStatus::Ok);
    ASSERT_EQ(recordStore().patch(4, {{5, "STILL GONE"}}), RecordStatus::Ok);
    EXPECT_EQ(recordOf(race.dataFile(), 4)[0], '\\');
    EXPECT_FALSE(dbState().isLive(4));

    const std::string file = race.dataFile();
    EXPECT_EQ(recordStore().patch(dbState().n_records, {{0, "  888"}}), RecordStatus::OutOfRange);
    EXPECT_EQ(recordStore().patch(2, {{0, "  888"}, {30, "TOO LONG FOR THE RECORD"}}), RecordStatus::OutOfRange);
    EXPECT_EQ(race.dataFile(), file);
}

}  // namespace
