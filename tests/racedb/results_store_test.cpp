/*
 * Checks how an event keeps its finish order and its times as two lists that are paired by place
 * and may differ in length. The early tests change one event directly through appends, inserts,
 * deletes and growth, and compare both lists, the counts and the change bits afterwards. Later
 * ones cover the index from a runner to his places, searches across events, logging and use from
 * several threads. The last two are tables of cases that replay mixed sources and typed entries on
 * a fresh event. Places count from 1, while the range copies and findBib count from 0.
 */
#include "core/event_log.h"
#include "racedb/finish_places.h"
#include "racedb/result_files.h"
#include "racedb/results_store.h"
#include "results_test_race.h"
#include "support/log_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using qvtest::appendResults;
using qvtest::finishOrder;
using qvtest::times;

// The race holds records 0 .. 99: the runners the tests store are its own.
class ResultsStore : public qvtest::OpenRaceTest {
protected:
    void SetUp() override {
        OpenRaceTest::SetUp();
        // Tests that call addRecords again add to these 99, so they compare with recordCount() and
        // not with a fixed number.
        db.addRecords(99);
    }
};

TEST_F(ResultsStore, AppendsFillEveryPlaceAndStopAtTheCapacity) {
    LocalEventResults e("5K", 10);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(e.setFin(i), kResultsOk) << i;
        // Times fill the last slot too, so a full event has a time for every finisher.
        EXPECT_EQ(e.setTime(i * 100), kResultsOk) << i;
    }
    // Both lists hold ten entries now, so the eleventh runner and the eleventh time are each
    // refused and the counts below stay at 10.
    EXPECT_EQ(e.setFin(11), kResultsFull);
    EXPECT_EQ(e.setTime(1100), kResultsFull);
    EXPECT_EQ(e.getN_bibs(), 10);
    EXPECT_EQ(e.getN_times(), 10);
    EXPECT_EQ(e.getFin(10), 10);
    EXPECT_EQ(e.getTime(10), 1000);
    // Runners and times have separate change bits. Both are set here because both lists were
    // appended to.
    EXPECT_EQ(e.changed, kFinishOrderChanged | kTimesChanged);
}

TEST_F(ResultsStore, SettingInsertingAndDeletingKeepWithinTheArrays) {
    LocalEventResults e("5K", 10);
    appendResults(e, {{1, 100}, {2, 200}, {3, 300}});

    // The calls run while the table is built, row by row, so the six refusals have happened before
    // the loop compares the first result. insertFin answers true for a refusal, unlike the calls
    // that return a result code.
    struct Case {
        const char* name;
        int got;
        int want;
    } cases[] = {
        {"setFin at place 0", e.setFin(0, 9), kResultsOutOfRange},
        {"setFin at the capacity", e.setFin(10, 9), kResultsFull},
        {"setTime beyond the count", e.setTime(4, 9), kResultsOutOfRange},
        {"insertTime after the last", e.insertTime(4, 9), kResultsOutOfRange},
        {"insertFin after the last is refused", e.insertFin(4, 9), true},
        {"insertFin at place 0 is refused", e.insertFin(0, 9), true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    EXPECT_EQ(finishOrder(e), (std::vector<int>{1, 2, 3}));

    // A place beyond the count is stored; the count stays.
    EXPECT_EQ(e.setFin(6, 66), kResultsOk);
    // Place 6 now holds 66 but lies outside the count of 3. Raising the count to 6 makes it
    // visible, and setting it back to 3 lets the inserts below work on the three original places.
    EXPECT_EQ(e.getN_bibs(), 3);
    e.setN_bibs(6, false);
    EXPECT_EQ(e.getFin(6), 66);
    e.setN_bibs(3, false);

    EXPECT_FALSE(e.insertFin(1, 7));
    EXPECT_EQ(e.insertTime(1, 50), kResultsOk);
    // Each insert shifts its own list by one place: 7 goes ahead of 1, 2, 3, and 50 ahead of 100,
    // 200, 300. Runners and times stay paired because both lists got an insert at place 1.
    EXPECT_EQ(finishOrder(e), (std::vector<int>{7, 1, 2, 3}));
    EXPECT_EQ(times(e), (std::vector<int>{50, 100, 200, 300}));

    // Deleting out of range changes nothing; deleting the last place clears it.
    e.deleteFin(0);
    // With four entries, places 0 and 5 are just outside the list on either side.
    e.deleteFin(5);
    e.deleteTime(5);
    EXPECT_EQ(e.getN_bibs(), 4);
    e.deleteFin(4);
    // This takes out the 50 inserted above, so 100 moves back to place 1. The finish order is
    // untouched, as a delete in one list doesn't move the other.
    e.deleteTime(1);
    EXPECT_EQ(finishOrder(e), (std::vector<int>{7, 1, 2}));
    EXPECT_EQ(times(e), (std::vector<int>{100, 200, 300}));
    // The count is raised over the deleted place to look at its slot, which must read 0 and not
    // the runner 3 it held before.
    e.setN_bibs(4, false);
    EXPECT_EQ(e.getFin(4), 0);
}

TEST_F(ResultsStore, InsertIntoAFullEventIsRefusedWithoutWritingPastIt) {
    LocalEventResults e("5K", 4);
    appendResults(e, {{1, 100}, {2, 200}, {3, 300}, {4, 400}});
    // There is no free slot to shift the last entry into, so the insert is refused and both lists
    // keep their four entries.
    EXPECT_TRUE(e.insertFin(1, 9));
    EXPECT_EQ(e.insertTime(1, 50), kResultsFull);
    EXPECT_EQ(finishOrder(e), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(times(e), (std::vector<int>{100, 200, 300, 400}));
    // After growing, the insert goes through.
    EXPECT_EQ(e.AllocateNewMemorySize(5), kResultsOk);
    EXPECT_FALSE(e.insertFin(1, 9));
    EXPECT_EQ(finishOrder(e), (std::vector<int>{9, 1, 2, 3, 4}));
}

TEST_F(ResultsStore, CapacityNeverShrinksBelowTheEntriesItHolds) {
    LocalEventResults e("5K", 10);
    appendResults(e, {{1, 100}, {2, 200}, {3, 300}});
    // A request below the three entries held still answers kResultsOk, but the capacity stays 10.
    EXPECT_EQ(e.AllocateNewMemorySize(2), kResultsOk);
    EXPECT_EQ(e.getAllocatedMemorySize(), 10);
    EXPECT_EQ(finishOrder(e), (std::vector<int>{1, 2, 3}));
    // The lists have one slot more than the capacity, 11 for 10, because slot 0 comes before place
    // 1.
    EXPECT_EQ(e.placeList().finishOrder().size(), 11u);
    EXPECT_EQ(e.placeList().times().size(), 11u);
}

TEST_F(ResultsStore, CapacityGrowsOnlyWithinItsLimits) {
    LocalEventResults e("5K", 10);
    appendResults(e, {{1, 100}, {2, 200}});
    EXPECT_EQ(e.AllocateNewMemorySize(0), kResultsBadCapacity);
    EXPECT_EQ(e.AllocateNewMemorySize(214748301), kResultsBadCapacity);
    // Five slots would hold both entries, yet the capacity stays 10: a smaller request succeeds
    // without shrinking anything.
    EXPECT_EQ(e.AllocateNewMemorySize(5), kResultsOk);
    EXPECT_EQ(e.getAllocatedMemorySize(), 10);
    EXPECT_EQ(e.AllocateNewMemorySize(1000), kResultsOk);
    EXPECT_EQ(e.getAllocatedMemorySize(), 1000);
    EXPECT_EQ(finishOrder(e), (std::vector<int>{1, 2}));
    EXPECT_EQ(times(e), (std::vector<int>{100, 200}));
    // A count above the capacity, 1001 against 1000, is ignored and the old count of 2 stays.
    e.setN_times(1001, true);
    EXPECT_EQ(e.getN_times(), 2);

    // Asking for a capacity of 0 gives 10 slots. An event made without a capacity, as in the next
    // test, has none until its first write.
    LocalEventResults small("x", 0);
    EXPECT_EQ(small.getAllocatedMemorySize(), 10);
}

TEST_F(ResultsStore, AWriteOnAnEventWithoutArraysSizesItForTheRecords) {
    db.addRecords(20);
    LocalEventResults e("5K");
    EXPECT_EQ(e.getAllocatedMemorySize(), 0);
    EXPECT_EQ(e.setFin(3), kResultsOk);
    // The first write makes room for as many entries as the database has records, then stores the
    // runner.
    EXPECT_EQ(e.getAllocatedMemorySize(), db.recordCount());

    setResultsDatabase(nullptr);  // no records: the write is refused like a full one
    LocalEventResults none("TM");
    EXPECT_EQ(none.setTime(100), kResultsFull);
    EXPECT_EQ(none.getN_times(), 0);
}

TEST_F(ResultsStore, DidFinishMergesAReadByTheEventsRules) {
    // Times are in hundredths of a second and the window in seconds, so 10 means 1000. Against the
    // stored 100000, a read at 101000 is still a duplicate and 101001 is new. An event's own
    // lap_difference of 0 falls back on this setting, while 20 widens the window to 2000 and makes
    // 102000 a duplicate.
    Settings.lapDifference = 10;
    struct Case {
        const char* name;
        int type;
        bool laps;
        int lapDifference;
        int readTime;
        int wantPlace;
        int wantTime;
    } cases[] = {
        {"a start event keeps the later read", kEventStart, false, 0, 110000, 1, 110000},
        {"a start event ignores an earlier read", kEventStart, false, 0, 90000, 1, 100000},
        {"a finish event keeps the earlier read", kEventFinish, false, 0, 90000, 1, 90000},
        {"a finish event ignores a later read", kEventFinish, false, 0, 110000, 1, 100000},
        {"a read without a time only finds the place", kEventFinish, false, 0, 0, 1, 100000},
        {"a lap read within the window is a duplicate", kEventDefault, true, 0, 101000, 1, 100000},
        {"a lap read beyond the window is new", kEventDefault, true, 0, 101001, 0, 100000},
        {"the event's own lap difference counts", kEventDefault, true, 20, 102000, 1, 100000},
    };
    for (const Case& c : cases) {
        LocalEventResults e("E", 10);
        e.type = c.type;
        e.laps = c.laps;
        e.lap_difference = c.lapDifference;
        appendResults(e, {{5, 100000}, {6, 100500}});
        // Appending sets change bits, so they are cleared here to let the last check of the loop
        // see just what didFinish does.
        e.changed = 0;
        EXPECT_EQ(e.didFinish(5, c.readTime), c.wantPlace) << c.name;
        EXPECT_EQ(e.getTime(1), c.wantTime) << c.name;
        EXPECT_EQ(e.getN_bibs(), 2) << c.name;
        // A change bit may be set just when the merge replaced the time at place 1. A duplicate or
        // an ignored read must not cause a save.
        EXPECT_EQ(e.changed != 0, c.wantTime != 100000) << c.name;
    }
    LocalEventResults e("E", 10);
    // An event without finishers answers 0, the same as for a read that is new.
    EXPECT_EQ(e.didFinish(5, 100), 0);
}

TEST_F(ResultsStore, LapNumbersCountEarlierReadsOfTheRunner) {
    Settings.lapDifference = 10;
    LocalEventResults e("Laps", 10);
    e.laps = 1;
    appendResults(e, {{5, 100000}, {6, 100100}, {5, 200000}});
    EXPECT_EQ(e.getLaps(5), 2);
    EXPECT_EQ(e.getLaps(7), 0);
    // A difference of exactly the window is a new lap here, a duplicate for didFinish.
    EXPECT_EQ(e.getLapsDiff(5, 201000), 3);
    EXPECT_EQ(e.getLapsDiff(5, 200999), -1);
    EXPECT_EQ(e.getLapsDiff(7, 1), 1);
    EXPECT_EQ(e.findFin(5), 1);
    EXPECT_EQ(e.findLastFin(5), 3);
    EXPECT_EQ(e.findLastFin(8), 0);
}

// The reads of a runner are found through the places kept for each record: after appends,
// inserts, deletes, overwrites, count changes and direct writes to the order, a runner's last
// place and lap number are those that reading the whole order gives.
TEST_F(ResultsStore, ARunnersPlacesFollowEveryChangeOfTheOrder) {
    Settings.lapDifference = 10;
    // The fixed seed repeats the same steps in each run, so a failure can be found again by its
    // step number.
    std::mt19937 random(7);
    // Gives a number from 0 to n - 1, and 0 when n is 0 or less, so an empty list doesn't produce
    // a reversed range.
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, std::max(n - 1, 0))(random); };
    LocalEventResults e("Laps", 400);
    e.laps = 1;
    int checks = 0;
    for (int step = 0; step < 3000; ++step) {
        const int count = e.getN_bibs();
        const int record = below(40) - 2;  // a few negative records
        // Cases 0 to 4 take one draw in twelve each and the other seven append, so the list keeps
        // growing again after a delete or a cut of the count.
        switch (below(12)) {
        case 0:
            if (count > 0) e.insertFin(1 + below(count), record);
            break;
        case 1:
            if (count > 0) e.deleteFin(1 + below(count));
            break;
        case 2:
            if (count > 0) e.setFin(1 + below(count), record);
            break;
        case 3: e.setN_bibs(below(count + 1), true); break;
        case 4:
            if (count > 1) e.swapPlaces(1, count, kPlaceRunners);
            break;
        default:
            // Appends stop at 300 of the 400 places, which leaves inserts room to shift entries.
            if (count < 300) appendResults(e, {{record, below(100000)}});
            break;
        }
        // Most steps change just the runners. Making the counts equal again gives every place a
        // time for the scan below to read.
        e.setN_times(e.getN_bibs(), true);
        const std::vector<int> order = qvtest::finishOrder(e);
        const int asked = below(40) - 2;
        // The expected answers come from a plain scan from the last place back. laps starts at 1
        // and goes up for each read of the runner, but a read less than 1000 away turns it into
        // -1, where it stays. Reads at 5000 and 20000 give 3 for a time of 30000 and -1 for 20500.
        int last = 0, laps = 1;
        const int time = below(100000);
        for (int place = static_cast<int>(order.size()); place >= 1; --place) {
            if (order[static_cast<size_t>(place - 1)] != asked) continue;
            if (last == 0) last = place;
            const int read = e.getTime(place);
            if (laps > 0) laps = std::abs(read - time) < 1000 ? -1 : laps + 1;
        }
        ASSERT_EQ(e.findLastFin(asked), last) << "step " << step << " record " << asked;
        ASSERT_EQ(e.getLapsDiff(asked, time), laps) << "step " << step << " record " << asked;
        ++checks;
    }
    EXPECT_EQ(checks, 3000);
}

// Bytes of the process in memory.
size_t residentBytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        // The second field of statm is the number of resident pages. It is multiplied by the page
        // size below, and a file that can't be opened or parsed gives 0.
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// A large race's first reads wait for no clearing or copying of whole tables: the places of
// 4,000,000 records take memory only where reads are stored, leave a record past them to the
// order (whatever its number, it costs them nothing), and still answer right after being made
// again.
TEST(FinishPlaces, ALargeRacesPlacesTakeMemoryOnlyWhereReadsAreStored) {
    constexpr int kRecords = 4000000;
    std::vector<int> order(kRecords + 1, 0);
    // Slot 0 holds the number of places, so build looks at places 1 to 3. Record 10 stands at
    // places 1 and 3, and the highest record of the race at place 2.
    order[0] = 3;
    order[1] = 10;
    order[2] = kRecords - 1;
    order[3] = 10;
    FinishPlaces places;
    // The order has already been filled with zeros, so its own pages are in this figure and the
    // growth measured below comes from the index.
    const size_t before = residentBytes();
    places.build(order, kRecords);
    places.appended(4, 2000000);
    places.appended(5, kRecords + 5);  // past the records it was made for
    places.appended(6, 2000000000);
    EXPECT_LT(residentBytes() - before, size_t{4} << 20) << "tables of 32 MB were written whole";
    // The limit allows one int for each record, one for each place and 4096 to spare. A table
    // stretched to reach record 2000000000 would need about 8 GB with four-byte ints.
    EXPECT_LE(places.bytes(), (size_t{kRecords} + size_t{kRecords} + 4096) * sizeof(int))
        << "a record past the race's grew the tables";
    // For last, 0 means that the record has no place, while -1 means that the index doesn't cover
    // the record and the order itself must be searched. Negative records get -1 too.
    struct Case {
        int record, last, previous;
    } cases[] = {{10, 3, 1}, {kRecords - 1, 2, 0},      {2000000, 4, 0}, {kRecords + 5, -1, 0},
                 {11, 0, 0},  {2000000000, -1, 0}, {-1, -1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(places.last(c.record), c.last) << c.record;
        // previous takes a place, not a record, so it is asked just when last gave a real one. It
        // gives 0 for a runner's first read.
        if (c.last > 0) {
            EXPECT_EQ(places.previous(c.last), c.previous) << c.record;
        }
    }
    // Made again from an order that no longer holds the reads appended.
    order[0] = 1;
    // With a count of 1, places 2 and 3 no longer belong to the order although their slots are
    // still filled. Record 10 must fall back from place 3 to 1, and record 2000000 must lose the
    // place appended before.
    places.build(order, kRecords);
    EXPECT_EQ(places.last(10), 1);
    EXPECT_EQ(places.last(2000000), 0);
    EXPECT_EQ(places.last(kRecords + 5), -1);
}

// A number past the race's records in an event's list (a list set whole: a copy, a load
// without the race) stands as it is, visible, and is never indexed: the index of places stays
// the size of the race however large the number, and the runners' places answer as before.
TEST_F(ResultsStore, ANumberPastTheRaceStandsInTheListAndCostsTheIndexNothing) {
    LocalEventResults e("5K", 10);
    // setAll takes the list as given, without the check against the race's records that makes
    // setFin refuse such numbers further down.
    e.placeList().setAll({1, 2000000000, 2, 300000000, 1}, {100, 200, 300, 400, 500}, {});
    EXPECT_EQ(e.findLastFin(1), 5);
    // The number isn't in the index, so this answer has to come from the order itself.
    EXPECT_EQ(e.findLastFin(2000000000), 2);
    // The leading :: is needed because the test class has the same name as the store and hides it
    // here.
    EXPECT_EQ(e.storeRead(::ResultsStore::ReadKind::Lap, 2, 600), ::ResultsStore::ReadStore::Ok);
    EXPECT_EQ(e.findLastFin(2), 6);
    EXPECT_EQ(e.getFin(2), 2000000000);
    EXPECT_EQ(e.getFin(4), 300000000);
    EXPECT_LE(e.placeList().indexBytes(), size_t{64} << 10) << "the index outgrew the race";
    // A change refuses the number.
    EXPECT_EQ(e.setFin(2000000000), kResultsNotHeld);
    EXPECT_EQ(e.setFin(1, 300000000), kResultsNotHeld);
    // The six are the five set at the start and the lap read. Neither refused change added a
    // place.
    EXPECT_EQ(e.getN_bibs(), 6);
}

TEST_F(ResultsStore, BibTextsComeFromTheFirstSearchArea) {
    int a = db.addRecord("101");
    LocalEventResults e("5K", 10);
    // A record past the race's is refused as a change; a list set whole (a copy) may hold one.
    e.placeList().setAll({a, -1, db.recordCount() + 5}, {100, 200, 300}, {});
    std::string bib = "untouched";
    // Place 4 is the first one past the count of 3. A refused call must leave the caller's text as
    // it was.
    for (int place : {0, -1, 4, 1000}) {
        EXPECT_FALSE(e.getBib(place, bib)) << place;
        EXPECT_EQ(bib, "untouched");
    }
    ASSERT_TRUE(e.getBib(1, bib));
    EXPECT_EQ(bib, "  101");
    ASSERT_TRUE(e.getBib(2, bib));
    // The entry -1 reads as 0, while a number past the race's records reads as five blanks.
    EXPECT_EQ(bib, "0");
    ASSERT_TRUE(e.getBib(3, bib));
    EXPECT_EQ(bib, "     ");

    // The range starts at 0 and leaves out its end, so 0 to 4 covers places 1 to 4 with five
    // characters each. The entry -1 is blank in this copy, unlike in getBib, and so is place 4
    // past the count.
    EXPECT_EQ(e.getBibsInNewlyAllocatedArray(0, 4), std::optional<std::string>("  101               "));
}

TEST_F(ResultsStore, RangeCopiesRefuseBadRanges) {
    LocalEventResults e("5K", 10);
    appendResults(e, {{1, 100}, {2, 200}});
    // The third runner has no time, so the two lists differ in length and the cases can tell their
    // fill values apart.
    e.setFin(3);
    using Ints = std::optional<std::vector<int>>;
    // A range (i1, i2) covers places i1 + 1 to i2. So (1, 5) reads places 2 to 5, and with three
    // runners stored gives 2, 3, 0, 0. A bad range gives no list at all, which differs from the
    // empty list of (0, 0).
    struct Case {
        const char* name;
        Ints got;
        Ints want;
    } cases[] = {
        {"an empty range of places", e.getFinsInNewlyAllocatedArray(0, 0), std::vector<int>{}},
        {"places beyond the count are 0", e.getFinsInNewlyAllocatedArray(1, 5), std::vector<int>{2, 3, 0, 0}},
        {"times beyond the count are -1", e.getTimesInNewlyAllocatedArray(1, 4), std::vector<int>{200, -1, -1}},
        {"a negative start", e.getFinsInNewlyAllocatedArray(-1, 2), std::nullopt},
        {"a reversed range", e.getTimesInNewlyAllocatedArray(3, 2), std::nullopt},
        {"a start beyond the capacity", e.getFinsInNewlyAllocatedArray(10, 12), std::nullopt},
        {"no select event", e.getSelectTimesInNewlyAllocatedArray(0, 2), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    // For bib texts an empty range gives no result, where the runners' copy gives an empty list.
    EXPECT_EQ(e.getBibsInNewlyAllocatedArray(0, 0), std::nullopt);

    LocalEventResults none("none");
    EXPECT_EQ(none.getFinsInNewlyAllocatedArray(0, 0), std::nullopt);
}

TEST_F(ResultsStore, SelectTimesAreEachRunnersLastTimeInTheNextSelectEvent) {
    db.addRecords(5);
    LocalEventResults* a = addEvent("A");
    LocalEventResults* s = addEvent("S");
    s->select = 1;
    appendResults(*a, {{1, 1000}, {2, 2000}, {3, 3000}, {-1, 4000}});
    appendResults(*s, {{2, 500}, {1, 600}, {2, 700}, {99, 800}});
    // The runners of A are looked up in S: 1 has 600, and 2 has 500 and 700, of which the last
    // counts. Runner 3 has no read there, -1 is no runner and place 5 is past the count, so these
    // give 0.
    EXPECT_EQ(a->getSelectTimesInNewlyAllocatedArray(0, 5), (std::vector<int>{600, 700, 0, 0, 0}));
    // The search runs forward from the event, and nothing follows S in the list.
    EXPECT_EQ(s->nextSelectEvent(), nullptr);
    EXPECT_EQ(a->nextSelectEvent(), s);

    std::vector<int> index = a->getSelectIndex();
    ASSERT_EQ(index.size(), static_cast<size_t>(db.recordCount()));
    // The index gives, for each record, the place in A itself and not in S, where runner 1 stands
    // at place 2. A record without a place has 0.
    EXPECT_EQ(index[1], 1);
    EXPECT_EQ(index[3], 3);
    EXPECT_EQ(index[4], 0);
}

TEST_F(ResultsStore, EventsAreFoundByNameWithoutCaseAndByNumberWithoutSelects) {
    LocalEventResults* a = addEvent("Alpha");
    LocalEventResults* s = addEvent("Sel");
    s->select = 1;
    LocalEventResults* b = addEvent("Beta");
    EXPECT_EQ(findResdefByName("ALPHA"), a);
    EXPECT_EQ(findResdefByName("gamma"), nullptr);
    // The search starts at the event it is called on, so Alpha, which comes before Sel, isn't
    // found.
    EXPECT_EQ(s->findByName("alpha"), nullptr);
    EXPECT_EQ(findResdefByNumber(0), nullptr);
    EXPECT_EQ(findResdefByNumber(1), a);
    // Sel takes no number, so Beta is number 2 although it is third in the list.
    EXPECT_EQ(findResdefByNumber(2), b);
    EXPECT_EQ(findResdefByNumber(3), nullptr);
}

TEST_F(ResultsStore, FindBibSearchesCircularlyFromTheNextPlace) {
    int a = db.addRecord("7");
    int b = db.addRecord("8");
    LocalEventResults e("5K", 10);
    appendResults(e, {{a, 1}, {b, 2}, {a, 3}});
    const int bib = bibField();
    // Positions count from 0 here, and the search starts after the given one. From 0 it passes the
    // match at 0 itself and finds the one at 2. Starting from -1 takes in the first place, and -1
    // as an answer means not found.
    EXPECT_EQ(e.findBib(0, bib, "    7"), 2);
    EXPECT_EQ(e.findBib(2, bib, "    7"), 0);  // from the last place it wraps to place 1
    EXPECT_EQ(e.findBib(-1, bib, "    8"), 1);
    EXPECT_EQ(e.findBib(0, bib, "    9"), -1);
    EXPECT_EQ(e.findBib(0, 99, "    7"), -1);
}

TEST_F(ResultsStore, CountsChangedReportsNewCountsOnce) {
    LocalEventResults e("5K", 10);
    // Takes the present counts as the ones already reported, so the next call has nothing new to
    // tell.
    e.fetchCounts();
    EXPECT_EQ(e.countsChanged(), 0);
    e.setFin(1);
    EXPECT_EQ(e.countsChanged(), 1);
    EXPECT_EQ(e.countsChanged(), 0);
    LocalEventResults none("none");
    EXPECT_EQ(none.countsChanged(), 0);
}

// Refusals are logged under the operation's own name; nothing is shown.
TEST_F(ResultsStore, RefusalsAreLoggedUnderTheOperationsName) {
    qvtest::TempDir logDir;
    // The log goes to a Logs folder under the current directory. Being declared after logDir, this
    // object is destroyed before it.
    qvtest::ScopedCurrentDir cwd(logDir.path());
    ASSERT_EQ(Log::CreateInstance(), 0);
    LocalEventResults e("5K", 2);
    appendResults(e, {{1, 100}, {2, 200}});
    // The event is full from here on. Each of the next seven calls breaks one rule, and their
    // numbers return in the expected texts: place 5 of 2, delete index 7, capacity 0 and the range
    // from -1 to 2.
    e.setFin(3);
    e.setFin(0, 3);
    e.setFin(5, 3);
    e.insertFin(1, 3);
    e.deleteTime(7);
    e.AllocateNewMemorySize(0);
    e.getTimesInNewlyAllocatedArray(-1, 2);
    // The log is closed before its file is read back.
    Log::DestroyInstance();
    std::string all;
    for (const std::string& line : qvtest::decryptLines(
             qvtest::splitRecords(qvtest::readFile(logDir / "Logs" / (Log::timeStamp("%F") + "_quoravel.log")))))
        all += line + "\n";
    for (const char* want :
         {"EventResults::setFin(", "Run out of allocated memory 2\n", "Requested position is out of boundaries 0\n",
          "Attempt to insert at index 5 memory is allocated for 2\n", "EventResults::insertFin(",
          "EventResults::deleteTime(", "Delete index 7 is out of boundaries 2\n",
          "The new requested memory exceeds the limits 0\n", "EventResults::getTimesInNewlyAllocatedArray(",
          "Method is called with invalid parameters i1=-1 i2=2\n"})
        EXPECT_NE(all.find(want), std::string::npos) << want << "\n" << all;
    EXPECT_TRUE(boxes().empty());
}

// Readers, writers and growth on one event from several threads: every reader holds the
// event's lock, so none sees an array while it is reallocated.
TEST_F(ResultsStore, ConcurrentAppendsReadsGrowthAndSavesStayConsistent) {
    db.addRecords(50);
    // The small start forces growth during the run: 16 has to double eight times, to 4096, before
    // the 4000 entries fit.
    EventResults* e = addEvent("Laps", 16);
    e->laps = 1;
    constexpr int kPerWriter = 2000;
    std::atomic<bool> done{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([e, w] {
            for (int i = 0; i < kPerWriter; ++i) {
                // One hold covers the check, the growth and both appends. Without it the other
                // writer could take the last free slot after the check, or put its runner between
                // this runner and his time.
                auto lock = e->hold();
                if (e->getN_bibs() >= e->getAllocatedMemorySize())
                    e->AllocateNewMemorySize(e->getAllocatedMemorySize() * 2);
                e->setFin(1 + (i + w) % 50);
                e->setTime(i * 100 + w);
            }
        });
    }
    std::thread reader([&] {
        int count = 0;
        // The answers aren't checked, as they depend on the moment. The loop is there to read the
        // lists while they grow and move.
        while (!done) {
            e->getLaps(7);
            e->getLapsDiff(7, 5000);
            e->computePlace(7, 0, count);
            e->averageLap(7);
            e->getSelectIndex();
            e->getTimesInNewlyAllocatedArray(0, 8);
            std::unique_ptr<EventResults> copy = e->deriveEvent(nullptr, false, false);
        }
    });
    std::thread saver([&] {
        while (!done) (void)saveAllResults(eventList);
    });
    for (std::thread& t : writers) t.join();
    // Set after the writers have ended, so reading and saving go on through all the appends.
    // Joining the reader before this would wait forever.
    done = true;
    reader.join();
    saver.join();
    // The writers don't look at the result codes, so the totals of 4000 are what shows that no
    // append was refused or lost.
    EXPECT_EQ(e->getN_bibs(), 2 * kPerWriter);
    EXPECT_EQ(e->getN_times(), 2 * kPerWriter);
}

// Where sources meet: a read that carries its runner and its time (a chip, a FinishLynx line)
// is stored with that time beside that runner, whatever places wait for their other half. A
// place typed on the editor's end row waits for a time (0, no time, once reads went past it)
// and a time-only source fills it in order; bib lines and push buttons pair by place as before.
TEST_F(ResultsStore, AReadThatCarriesItsRunnerAndTimeKeepsThemTogetherWhateverPlacesWait) {
    db.addRecords(12);
    using ReadKind = ::ResultsStore::ReadKind;
    using Waits = ::ResultsStore::TimeWaits;
    // A step: a read of a kind, a bib typed on the end row (the editor's append), or the files
    // saved and read back.
    enum class Step { Read, Typed, Reload };
    struct Action {
        Step step;
        ReadKind kind;
        int record, time;
    };
    auto chip = [](int r, int t) { return Action{Step::Read, ReadKind::Finish, r, t}; };
    auto lynx = [](int r, int t) { return Action{Step::Read, ReadKind::Placed, r, t}; };
    auto push = [](int t) { return Action{Step::Read, ReadKind::TimeOnly, 0, t}; };
    auto bibLine = [](int r) { return Action{Step::Read, ReadKind::RunnerOnly, r, 0}; };
    // The loop uses just the record of a typed step. The kind is filled in to complete the Action
    // and has no effect.
    auto typed = [](int r) { return Action{Step::Typed, ReadKind::Finish, r, 0}; };
    const Action reload{Step::Reload, ReadKind::Finish, 0, 0};
    // waits gives the number of places without a time, the first of them and the reads that went
    // past it. In the first case runner 9 waits at place 3 and three chip reads follow, hence 1,
    // 3, 3. With push-button times 150 and 160 waiting at places 2 and 3, a chip read at 170 goes
    // in at place 2 and moves them to 3 and 4, where the later bib lines meet them.
    struct Case {
        const char* name;
        std::vector<Action> actions;
        std::vector<int> fins, times;
        Waits waits;
    } cases[] = {
        {"chip reads after a typed place",
         {chip(1, 100), chip(2, 200), typed(9), chip(3, 300), chip(4, 400), chip(5, 500)},
         {1, 2, 9, 3, 4, 5},
         {100, 200, 0, 300, 400, 500},
         {1, 3, 3}},
        {"chip reads after several typed places",
         {chip(1, 100), typed(9), typed(10), chip(2, 200), typed(11), chip(3, 300)},
         {1, 9, 10, 2, 11, 3},
         {100, 0, 0, 200, 0, 300},
         {3, 2, 2}},
        {"push-button times fill the typed places in order, then wait for a runner",
         {chip(1, 100), typed(9), typed(10), chip(2, 200), push(150), push(160), push(250), bibLine(6)},
         {1, 9, 10, 2, 6},
         {100, 150, 160, 200, 250},
         {0, 0, 0}},
        {"a typed place still waits after the files are read back",
         {chip(1, 100), typed(9), chip(2, 200), reload, push(150), chip(3, 300)},
         {1, 9, 2, 3},
         {100, 150, 200, 300},
         {0, 0, 0}},
        {"bib lines and push buttons pair by place as before",
         {bibLine(1), bibLine(2), push(100), push(200), push(300), bibLine(3), typed(4), push(400)},
         {1, 2, 3, 4},
         {100, 200, 300, 400},
         {0, 0, 0}},
        {"a typed runner's own chip read gives its place the time",
         {chip(1, 100), typed(9), typed(10), chip(2, 200), chip(10, 180), chip(9, 120)},
         {1, 9, 10, 2},
         {100, 120, 180, 200},
         {0, 0, 0}},
        {"a chip read keeps its time ahead of push-button times that wait for their bibs",
         {chip(1, 100), push(150), push(160), chip(2, 170), bibLine(5), bibLine(6)},
         {1, 2, 5, 6},
         {100, 170, 150, 160},
         {0, 0, 0}},
        {"FinishLynx lines after a typed place",
         {lynx(1, 100), typed(9), lynx(2, 200), lynx(3, 300)},
         {1, 9, 2, 3},
         {100, 0, 200, 300},
         {1, 2, 2}},
        {"a typed place without reads past it waits at the end as before",
         {chip(1, 100), typed(9)},
         {1, 9},
         {100},
         {1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        free_events();
        LocalEventResults* e = addEvent("5K", 40);
        std::map<int, int> chipTimes;  // the time of each runner's read that carries both
        for (const Action& a : c.actions) {
            if (a.step == Step::Typed) {
                ASSERT_EQ(e->setFin(a.record), kResultsOk);
            } else if (a.step == Step::Reload) {
                // Saving, dropping the events and loading into a new one shows that the 0 of a
                // typed place survives in the files and still marks it as waiting. The pointer
                // must be taken again, since the old event is gone.
                e->save();
                free_events();
                e = addEvent("5K", 40);
                e->load();
            } else {
                ASSERT_EQ(e->storeRead(a.kind, a.record, a.time), ::ResultsStore::ReadStore::Ok);
                // Just the reads that bring both halves are noted, as a typed runner or a
                // push-button time may be paired later. emplace keeps the first time if a runner
                // came twice.
                if (a.kind == ReadKind::Finish || a.kind == ReadKind::Placed) chipTimes.emplace(a.record, a.time);
            }
        }
        EXPECT_EQ(finishOrder(*e), c.fins);
        EXPECT_EQ(times(*e), c.times);
        for (const auto& [record, time] : chipTimes)
            EXPECT_EQ(e->getTime(e->findFin(record)), time) << "record " << record << " has another time";
        // The result may be empty, so it is asserted before its fields are read.
        const std::optional<Waits> waits = e->timeWaits();
        ASSERT_TRUE(waits);
        EXPECT_EQ(waits->places, c.waits.places);
        EXPECT_EQ(waits->first, c.waits.first);
        EXPECT_EQ(waits->passed, c.waits.passed);
    }
}

// An entry typed in the editor is stored where the timer meant it, at the moment it is stored:
// on the end row after what has arrived, at a place only while the place holds what the timer
// saw there; never a runner twice, never half an entry.
TEST_F(ResultsStore, ATypedEntryGoesWhereTheTimerMeantItOrIsRefused) {
    db.addRecords(12);
    using Where = ::ResultsStore::EntryWhere;
    using Status = ::ResultsStore::EntryStatus;
    using Entry = ::ResultsStore::EditorEntry;
    using Seen = std::optional<int>;
    // An empty value means that this half wasn't typed or seen, which differs from a typed 0.
    const Seen none;
    auto end = [](Seen record, Seen time) { return Entry{Where::End, record, time, 0, {}, {}}; };
    // The last two values are what the timer saw at the place. If they no longer match what is
    // stored there, the entry is refused as Moved and nothing changes.
    auto at = [](Where where, int place, Seen record, Seen time, Seen seenRecord, Seen seenTime) {
        return Entry{where, record, time, place, seenRecord, seenTime};
    };
    struct Case {
        const char* name;
        std::vector<int> fins, times;  // before
        Entry entry;
        Status status;
        int place;
        std::vector<int> finsAfter, timesAfter;
        // These count the entries an insert pushed to a later place. Inserting at place 2 of 3
        // moves two in each list, while a runner and time put in before two waiting times move
        // just those times.
        int finishersMoved = 0, timesMoved = 0;
    };
    const std::vector<int> chips{1, 2, 3}, chipTimes{100, 200, 300};
    // Runner 9 at place 2 has the time 0, so a time typed on the end row goes to him and not
    // behind 300.
    const std::vector<int> waiting{1, 9, 2, 3}, waitingTimes{100, 0, 200, 300};
    const Case cases[] = {
        {"a runner on the end row goes after the reads", chips, chipTimes, end(9, none), Status::Ok, 4,
         {1, 2, 3, 9}, chipTimes},
        {"a runner on the end row pairs with the first time that waits", {1}, {100, 150, 160}, end(9, none),
         Status::Ok, 2, {1, 9}, {100, 150, 160}},
        {"a time on the end row fills the first place that waits", waiting, waitingTimes, end(none, 150),
         Status::Ok, 2, waiting, {100, 150, 200, 300}},
        {"a time on the end row with no place waiting goes last", chips, chipTimes, end(none, 400), Status::Ok, 4,
         chips, {100, 200, 300, 400}},
        {"a runner and time on the end row go in before times that wait for runners", {1}, {100, 150, 160},
         end(9, 120), Status::Ok, 2, {1, 9}, {100, 120, 150, 160}, 0, 2},
        {"an insert at a place as seen", chips, chipTimes, at(Where::Insert, 2, 9, 150, 2, 200), Status::Ok, 2,
         {1, 9, 2, 3}, {100, 150, 200, 300}, 2, 2},
        {"an insert at a place that holds another runner now", chips, chipTimes,
         at(Where::Insert, 2, 9, 150, 3, 300), Status::Moved, 2, chips, chipTimes},
        {"an insert at a place whose time changed", waiting, {100, 110, 200, 300},
         at(Where::Insert, 2, 10, none, 9, 0), Status::Moved, 2, waiting, {100, 110, 200, 300}},
        {"a time typed at a place that waits fills it", waiting, waitingTimes,
         at(Where::Insert, 2, none, 150, 9, 0), Status::Ok, 2, waiting, {100, 150, 200, 300}},
        {"a place past the times and a seen 0 are both no time", {1, 9}, {100}, at(Where::Insert, 2, 10, none, 9, 0),
         Status::Ok, 2, {1, 10, 9}, {100}, 1, 0},
        {"a replace at a place as seen", waiting, waitingTimes, at(Where::Replace, 2, 10, 150, 9, 0), Status::Ok, 2,
         {1, 10, 2, 3}, {100, 150, 200, 300}},
        {"a replace past the end of its list appends", chips, chipTimes, at(Where::Replace, 4, 9, 400, none, none),
         Status::Ok, 4, {1, 2, 3, 9}, {100, 200, 300, 400}},
        {"a place beyond the lists", chips, chipTimes, at(Where::Insert, 6, 9, none, none, none), Status::Moved, 6,
         chips, chipTimes},
        {"a runner who has a place already", chips, chipTimes, end(2, none), Status::Duplicate, 2, chips,
         chipTimes},
        {"a runner replaced at his own place", chips, chipTimes, at(Where::Replace, 2, 2, 250, 2, 200), Status::Ok,
         2, chips, {100, 250, 300}},
        {"the unregistered runner many times", chips, chipTimes, end(0, none), Status::Ok, 4, {1, 2, 3, 0},
         chipTimes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        free_events();
        LocalEventResults* e = addEvent("5K", 40);
        // The lists are filled separately because several cases start with more times than
        // runners, or fewer.
        for (int r : c.fins) ASSERT_EQ(e->setFin(r), kResultsOk);
        for (int t : c.times) ASSERT_EQ(e->setTime(t), kResultsOk);
        const ::ResultsStore::EntryStored stored = e->storeEntry(c.entry);
        EXPECT_EQ(stored.status, c.status);
        // For a refused entry this is the place asked for, or for a duplicate the place the runner
        // already has.
        EXPECT_EQ(stored.place, c.place);
        EXPECT_EQ(finishOrder(*e), c.finsAfter);
        EXPECT_EQ(times(*e), c.timesAfter);
        // The counts returned must match the lists after a refusal as well.
        EXPECT_EQ(stored.finishers, static_cast<int>(c.finsAfter.size()));
        EXPECT_EQ(stored.times, static_cast<int>(c.timesAfter.size()));
        EXPECT_EQ(stored.finishersMoved, c.finishersMoved);
        EXPECT_EQ(stored.timesMoved, c.timesMoved);
    }

    // A full event takes no half entry.
    free_events();
    LocalEventResults* full = addEvent("5K", 3);
    appendResults(*full, {{1, 100}, {2, 200}});
    ASSERT_EQ(full->setTime(300), kResultsOk);
    // There are two runners and three times in three places, so the runner would fit but the time
    // wouldn't. The next line stores the same runner without a time, which would be a duplicate if
    // this call had kept him.
    EXPECT_EQ(full->storeEntry(end(9, 400)).status, Status::TimesFull);
    EXPECT_EQ(full->storeEntry(end(9, none)).status, Status::Ok);
    // Runner 9 took the last place, so now the finishers are full, and the lists below still end
    // with him and with 300.
    EXPECT_EQ(full->storeEntry(end(10, none)).status, Status::FinishersFull);
    EXPECT_EQ(finishOrder(*full), (std::vector<int>{1, 2, 9}));
    EXPECT_EQ(times(*full), (std::vector<int>{100, 200, 300}));
}

}  // namespace
