#include "racedb/results_alignment.h"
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
