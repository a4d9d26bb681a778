#include "racedb/results_alignment.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store.h"
#include "results_test_race.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Kind = AlignQuestion::Kind;

struct AlignCase {
    const char* name;
    std::vector<int> selectTimes;  // records 1..4 in order
    std::vector<int> eventTimes;   // the event's finish order is records 1..4
    int answer;                    // to the one repair question
    Kind asked;
    int rangeFirst, rangeLast, gap;
    std::vector<int> order, times;  // afterwards
    int cursor;
};

class ResultsAlignment : public qvtest::OpenRaceTest {};

}  // namespace

TEST_F(ResultsAlignment, RepairsMissingAndExtraTimesAsAnswered) {
    db.addRecords(4);
    const std::vector<AlignCase> cases = {
        {"missing time inserted",
         {1000, 2000, 2100, 3000},
         {1000, 2000, 3000, 4000},
         kAlignOk,
         Kind::InsertTimes,
         2,
         2,
         1,
         {1, 2, 3, 4},
         {1000, 2000, 2000, 3000, 4000},
         5},
        {"extra times deleted",
         {1000, 2000, 3000, 4000},
         {1000, 1500, 1600, 2000, 3000, 4000},
         kAlignOk,
         Kind::ExtraTimes,
         2,
         3,
         2,
         {1, 2, 3, 4},
         {1000, 2000, 3000, 4000},
         5},
        {"bandits inserted",
         {1000, 2000, 3000, 4000},
         {1000, 1500, 1600, 2000, 3000, 4000},
         kAlignInsert,
         Kind::ExtraTimes,
         2,
         3,
         2,
         {1, 0, 0, 2, 3, 4},
         {1000, 1500, 1600, 2000, 3000, 4000},
         7},
        {"cancel keeps everything",
         {1000, 2000, 3000, 4000},
         {1000, 1500, 1600, 2000, 3000, 4000},
         kAlignCancel,
         Kind::ExtraTimes,
         2,
         3,
         2,
         {1, 2, 3, 4},
         {1000, 1500, 1600, 2000, 3000, 4000},
         0},
    };
    for (const AlignCase& c : cases) {
        SCOPED_TRACE(c.name);
        LocalEventResults event("5K", 20), select("SEL", 20);
        for (int r = 1; r <= 4; ++r) {
            event.setFin(r);
            select.setFin(r);
            select.setTime(c.selectTimes[static_cast<size_t>(r - 1)]);
        }
        for (int t : c.eventTimes) event.setTime(t);
        std::vector<AlignQuestion> asked;
        const int cursor = autoAlign(event, select, 0, 200, [&](const AlignQuestion& q) {
            asked.push_back(q);
            return c.answer;
        });
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked[0].kind, c.asked);
        EXPECT_EQ(asked[0].rangeFirst, c.rangeFirst);
        EXPECT_EQ(asked[0].rangeLast, c.rangeLast);
        EXPECT_EQ(asked[0].gap, c.gap);
        EXPECT_EQ(qvtest::finishOrder(event), c.order);
        EXPECT_EQ(qvtest::times(event), c.times);
        EXPECT_EQ(cursor, c.cursor);
    }
}

// A repair that would move a chip finisher's time or runner off its partner is not made: the
// alignment tells which one and stops there, with nothing added (Insert bandits once put a place
// without a time in front of the chip finisher, and asked again each time). One the chip place
// lies before is made.
TEST_F(ResultsAlignment, ARepairThatWouldPartAChipFinisherIsToldAndEndsTheAlignment) {
    db.addRecords(4);
    struct Case {
        const char* name;
        bool chipFirst;  // the chip finisher before the problem, not after it
        int answer;      // to the extra times' question
        std::vector<int> order, times;
        bool told;
    };
    // Runner 2 holds an extra time, runner 3 runner 2's; runner 4 came with a chip read.
    const std::vector<Case> cases = {
        {"bandits in front of the chip finisher", false, kAlignInsert, {1, 2, 3, 4}, {1000, 1500, 2000, 4000}, true},
        {"extra time in front of the chip finisher", false, kAlignOk, {1, 2, 3, 4}, {1000, 1500, 2000, 4000}, true},
        {"extra time after the chip finisher", true, kAlignOk, {4, 1, 2, 3}, {500, 1000, 2000}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalEventResults event("5K", 20), select("SEL", 20);
        const int chipTime = c.chipFirst ? 500 : 4000;
        auto chip = [&] {
            EXPECT_EQ(event.storeRead(ResultsStore::ReadKind::Finish, 4, chipTime), ResultsStore::ReadStore::Ok);
            select.setFin(4);
            select.setTime(chipTime);
        };
        if (c.chipFirst) chip();
        for (int r = 1; r <= 3; ++r) {
            event.setFin(r);
            event.setTime(r == 1 ? 1000 : r == 2 ? 1500 : 2000);
            select.setFin(r);
            select.setTime(r * 1000);
        }
        if (!c.chipFirst) chip();
        std::vector<AlignQuestion> asked;
        autoAlign(event, select, 0, 200, [&](const AlignQuestion& q) {
            asked.push_back(q);
            return asked.size() == 1 ? c.answer : kAlignCancel;
        });
        ASSERT_GE(asked.size(), 2u);
        EXPECT_EQ(asked[0].kind, Kind::ExtraTimes);
        EXPECT_EQ(asked[1].kind == Kind::NotMade, c.told);
        if (c.told) {
            EXPECT_EQ(asked[1].status, ResultsStore::BlockStatus::SplitsPair);
            EXPECT_EQ(asked[1].place, 4);
            EXPECT_EQ(asked.size(), 2u) << "the alignment went on";
            EXPECT_NE(alignNotMadeText(asked[1]).find("Place 4 (4) holds its runner with the time of his own read"),
                      std::string::npos)
                << alignNotMadeText(asked[1]);
        }
        EXPECT_EQ(qvtest::finishOrder(event), c.order);
        EXPECT_EQ(qvtest::times(event), c.times);
        // The chip finisher keeps his own time.
        EXPECT_EQ(event.getTime(event.findFin(4)), chipTime);
    }
}
