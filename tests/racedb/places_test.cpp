#include "racedb/race_simulation.h"
#include "racedb/results_store.h"
#include "results_test_race.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

using qvtest::appendResults;
using qvtest::finishOrder;
using qvtest::times;

constexpr int kMinute = 6000;
constexpr int kHour = 360000;

class Places : public qvtest::OpenRaceTest {};

TEST_F(Places, RunnersArePlacedByReadsThenByTheirLastRead) {
    int a = db.addRecord("1", "M40");
    int b = db.addRecord("2", "M40");
    int c = db.addRecord("3", "F20");
    int d = db.addRecord("4");  // no division
    int zero = db.addRecord("5", "M40");
    EventResults* e = addEvent("Laps");
    e->laps = 1;
    appendResults(
        *e,
        {{a, kHour}, {b, 55 * kMinute}, {c, 50 * kMinute}, {a, kHour + 10 * kMinute}, {d, 30 * kMinute}, {zero, 0}});
    const int div = divisionField();
    struct Case {
        const char* name;
        int record;
        int field;
        int wantPlace;
        int wantCount;
    } cases[] = {
        {"two reads beat one", a, 0, 1, 4},
        {"one read, earlier last read first", d, 0, 2, 4},
        {"one read, later", b, 0, 4, 4},
        {"a runner whose only time is 0 is not placed", zero, 0, 0, 4},
        {"within the division", b, div, 2, 2},
        {"alone in the division", c, div, 1, 1},
        {"a blank division is not placed", d, div, 0, 0},
        {"no such field", a, 99, 0, 0},
    };
    for (const Case& cs : cases) {
        int count = -1;
        EXPECT_EQ(e->computePlace(cs.record, cs.field, count), cs.wantPlace) << cs.name;
        EXPECT_EQ(count, cs.wantCount) << cs.name;
    }
}

TEST_F(Places, NetPlacesNeedTwoReads) {
    int a = db.addRecord("1");
    int b = db.addRecord("2");
    int c = db.addRecord("3");
    int d = db.addRecord("4", "F20");
    EventResults* e = addEvent("Net");
    appendResults(*e, {{a, 1000}, {b, 2000}, {a, 9000}, {b, 5000}, {c, 100}, {d, 100}, {d, 200}});
    int count = -1;
    EXPECT_EQ(e->computePlaceNet(b, 0, count), 2);  // net 3000
    EXPECT_EQ(count, 3);
    EXPECT_EQ(e->computePlaceNet(d, 0, count), 1);  // net 100
    EXPECT_EQ(e->computePlaceNet(a, 0, count), 3);  // net 8000
    EXPECT_EQ(e->computePlaceNet(c, 0, count), 0);  // one read
    // An all-blank division matches the other blank divisions.
    EXPECT_EQ(e->computePlaceNet(b, divisionField(), count), 1);
    EXPECT_EQ(count, 2);
}

TEST_F(Places, WavePlacesSubtractTheStartEventsTimes) {
    int a = db.addRecord("1");
    int b = db.addRecord("2");
    EventResults* start = addEvent("Waves");
    EventResults* finish = addEvent("Finish");
    appendResults(*start, {{a, 0}, {b, 10 * kMinute}});
    appendResults(*finish, {{a, 45 * kMinute}, {b, 50 * kMinute}});
    int count = -1;
    EXPECT_EQ(finish->computePlace(b, 0, count), 2);
    EXPECT_EQ(finish->computePlaceWaves(b, "WAVES", 0, count), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(finish->computePlaceWaves(b, "nowhere", 0, count), 0);
    EXPECT_EQ(times(*finish), (std::vector<int>{45 * kMinute, 50 * kMinute}));  // the event is untouched
}

TEST_F(Places, LapStatisticsOfARunner) {
    db.addRecords(10);
    EventResults* e = addEvent("Laps");
    appendResults(*e, {{5, 10 * kMinute}, {6, 11 * kMinute}, {5, 12 * kMinute}, {5, 15 * kMinute}, {7, 1}});
    EXPECT_EQ(e->averageLap(5), 15000);
    EXPECT_EQ(e->fastestLap(5), 12000);
    EXPECT_EQ(e->lastLap(5), 18000);
    for (int record : {6, 8}) {
        EXPECT_EQ(e->averageLap(record), 0);
        EXPECT_EQ(e->fastestLap(record), 0);
        EXPECT_EQ(e->lastLap(record), 0);
    }
    // The last place without a time gives no last lap.
    e->setFin(5);
    EXPECT_EQ(e->lastLap(5), 0);
}

TEST_F(Places, SortsKeepEachPlaceWithItsTime) {
    int r7 = db.addRecord("7");
    int r3 = db.addRecord("3");
    int blank = db.addRecord("");
    EventResults* e = addEvent("E");
    appendResults(*e, {{r7, 300}, {blank, 50}, {r3, 200}, {r7, 100}, {-1, 10}});
    EXPECT_EQ(e->sortByBib(), kResultsOk);
    EXPECT_EQ(finishOrder(*e), (std::vector<int>{r3, r7, r7, blank, -1}));
    EXPECT_EQ(times(*e), (std::vector<int>{200, 300, 100, 50, 10}));
    EXPECT_EQ(e->sortByTime(), kResultsOk);
    EXPECT_EQ(finishOrder(*e), (std::vector<int>{-1, blank, r7, r3, r7}));
    EXPECT_EQ(times(*e), (std::vector<int>{10, 50, 100, 200, 300}));

    e->setFin(r3);
    EXPECT_EQ(e->sortByTime(), kResultsCountsDiffer);
    EXPECT_EQ(e->sortByBib(), kResultsCountsDiffer);
    EXPECT_EQ(e->getN_bibs(), 6);
    LocalEventResults empty("empty", 5);
    EXPECT_EQ(empty.sortByTime(), kResultsEmpty);
}

TEST_F(Places, CombinedEventTakesEveryFinishEventInTimeOrder) {
    db.addRecords(10);
    EventResults* a = addEvent("A");
    EventResults* start = addEvent("Start");
    start->type = kEventStart;
    EventResults* sel = addEvent("Sel");
    sel->select = 1;
    EventResults* b = addEvent("B");
    appendResults(*a, {{1, 500}, {2, 100}});
    a->setFin(3);  // a place without a time is left out
    appendResults(*start, {{4, 50}});
    appendResults(*sel, {{5, 60}});
    appendResults(*b, {{6, 300}});
    std::unique_ptr<EventResults> combined = a->deriveEvent(nullptr, true, false);
    EXPECT_EQ(combined->name, "A");
    EXPECT_EQ(finishOrder(*combined), (std::vector<int>{2, 6, 1}));
    EXPECT_EQ(times(*combined), (std::vector<int>{100, 300, 500}));
    EXPECT_EQ(combined->getAllocatedMemorySize(), 4);
}

TEST_F(Places, SumAndDifferenceUseTheSecondEventsTimePerRunner) {
    db.addRecords(99);
    EventResults* finish = addEvent("Finish");
    EventResults* chip = addEvent("Chip");
    appendResults(*finish, {{1, 5000}, {2, 4000}, {3, 4500}, {99, 100}});
    appendResults(*chip, {{2, 100}, {1, 1500}, {2, 200}});
    std::unique_ptr<EventResults> minus = finish->deriveEvent(chip, false, false);
    EXPECT_EQ(finishOrder(*minus), (std::vector<int>{99, 1, 2, 3}));
    EXPECT_EQ(times(*minus), (std::vector<int>{100, 3500, 3800, 4500}));
    std::unique_ptr<EventResults> plus = finish->deriveEvent(chip, false, true);
    EXPECT_EQ(times(*plus), (std::vector<int>{100, 4200, 4500, 6500}));
    // An event with itself takes its own lock twice.
    std::unique_ptr<EventResults> self = chip->deriveEvent(chip, false, false);
    EXPECT_EQ(self->getN_bibs(), 3);
}

TEST_F(Places, ACopyTakesReadsUpToTheSourcesCapacity) {
    db.addRecords(10);
    EventResults* source = addEvent("5K", 6);
    appendResults(*source, {{1, 100}, {2, 200}});
    std::unique_ptr<EventResults> copy = source->deriveEvent(nullptr, false, false);
    EXPECT_EQ(copy->getAllocatedMemorySize(), 6);
    EXPECT_EQ(finishOrder(*copy), (std::vector<int>{1, 2}));
    for (int i = 3; i <= 6; ++i) {
        EXPECT_EQ(copy->setFin(i), kResultsOk);
        EXPECT_EQ(copy->setTime(i * 100), kResultsOk);
    }
    EXPECT_EQ(copy->setFin(7), kResultsFull);
    EXPECT_EQ(source->getN_bibs(), 2);  // the copy owns its arrays
}

TEST_F(Places, SimulatedRaceFitsTheDistanceAndTheEvent) {
    std::vector<int> candidates;
    for (int i = 1; i <= 80; ++i) candidates.push_back(db.addRecord(std::to_string(i)));
    EventResults* e = addEvent("Sim", 200);
    const int offset = 9 * kHour;
    simulateRace(*e, candidates, 50, 20.0, offset, false);
    std::vector<int> fins = finishOrder(*e);
    std::vector<int> ts = times(*e);
    ASSERT_EQ(fins.size(), 50u);
    ASSERT_EQ(ts.size(), 50u);
    EXPECT_EQ(std::set<int>(fins.begin(), fins.end()).size(), 50u);
    EXPECT_TRUE(std::is_sorted(ts.begin(), ts.end()));
    EXPECT_GE(ts.front(), offset + 40 * kMinute);
    EXPECT_LE(ts.back(), offset + 120 * kMinute);
    EXPECT_EQ(e->changed, kFinishOrderChanged | kTimesChanged);

    // All candidates when none is asked for.
    simulateRace(*e, candidates, 0, 10.0, 0, false);
    EXPECT_EQ(e->getN_bibs(), 80);
}

TEST_F(Places, SimulationNeverWritesPastTheEvent) {
    std::vector<int> candidates;
    for (int i = 1; i <= 30; ++i) candidates.push_back(db.addRecord(std::to_string(i)));
    EventResults* e = addEvent("Sim", 20);
    simulateRace(*e, candidates, 30, 10.0, 0, false);
    EXPECT_EQ(e->getN_bibs(), 20);
    EXPECT_EQ(e->getN_times(), 20);
    e->deleteFin(20);
    e->deleteFin(19);
    e->deleteTime(20);
    simulateRace(*e, candidates, 30, 10.0, 0, true);
    EXPECT_EQ(e->getN_bibs(), 19);
    EXPECT_EQ(e->getN_times(), 20);
}

}  // namespace
