/*
 * Checks how a typed results-editor line is split, and what its block commands and times then do
 * to an event's finish order and time list. splitEditorLine makes the pieces; blockLineOf turns a
 * block command into a change the event applies, while entryTime reads a time from the tokens. The
 * last tests fill in an event's times from a second event that holds a few known runners and
 * times. Places count from 1 and times are in hundredths of a second, so 1:00:00 is 360000.
 */
#include "racedb/editor_line.h"
#include "racedb/results_interpolation.h"
#include "racedb/results_store.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include <mutex>
#include <numeric>
#include <string>
#include <vector>

namespace {

// An event with places 1..n holding records 1..n and times 100, 200, ... n*100.
void fill(EventResults& e, int n) {
    // Runner and time are both appended, so place i holds record i and a moved entry can be
    // recognised by its value.
    for (int i = 1; i <= n; ++i) {
        e.setFin(i);
        e.setTime(i * 100);
    }
    // Filling marks the event as changed; clearing the mark lets a test see what the call under
    // test does to it.
    e.changed = 0;
}

std::vector<int> order(EventResults& e) {
    std::vector<int> out;
    for (int p = 1; p <= e.getN_bibs(); ++p) out.push_back(e.getFin(p));
    return out;
}
std::vector<int> times(EventResults& e) {
    std::vector<int> out;
    for (int i = 1; i <= e.getN_times(); ++i) out.push_back(e.getTime(i));
    return out;
}
// Joins runs of numbers with both ends included, counting down where the first is larger: {20, 10}
// gives 20, 19, ... 10. The scale turns places into the times fill gave them, so {1, 3} at 100 is
// 100, 200, 300.
std::vector<int> seq(std::initializer_list<std::pair<int, int>> runs, int scale = 1) {
    std::vector<int> out;
    for (auto [from, to] : runs)
        for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1) out.push_back(i * scale);
    return out;
}

// A Block line run as the editor runs it: one change of the event.
BlockOutcome runBlockLine(EventResults& e, int mode, const std::string& text) {
    const BlockLine line = blockLineOf(splitEditorLine(text), mode);
    // A line that was refused carries no change to apply. Done speaks for the line alone: a move
    // to place 41 of 40 is Done too, yet leaves the event as it was.
    if (line.outcome == BlockOutcome::Done) {
        EXPECT_EQ(e.changeBlock(line.change).status, ResultsStore::BlockStatus::Ok) << text;
    }
    return line.outcome;
}

struct BlockCase {
    const char* name;
    const char* line;
    int mode;
    BlockOutcome outcome;
    std::vector<int> order;  // expected records by place
    std::vector<int> times;  // expected times
};

}  // namespace

// Move and delete follow the mode: with kEditBibs the times stay, with kEditTimes the order does.
// Reverse and swap touch the order alone, even under kEditTimes. A move goes after a target beyond
// the block and before one ahead of it, so 23 to 32 land behind 36 but in front of 3. A target
// inside the block is a syntax error.
TEST(EditorBlockCommands, ChangeTheFinishOrderAndTimesAsTheModeSays) {
    const std::vector<BlockCase> cases = {
        {"move after", "@move 23 32 36", kEditBoth, BlockOutcome::Done, seq({{1, 22}, {33, 36}, {23, 32}, {37, 40}}),
         seq({{1, 22}, {33, 36}, {23, 32}, {37, 40}}, 100)},
        {"move before", "@MOV 23 32 3", kEditBibs, BlockOutcome::Done, seq({{1, 2}, {23, 32}, {3, 22}, {33, 40}}),
         seq({{1, 40}}, 100)},
        {"move into its own block", "@MOVE 23 32 30", kEditBoth, BlockOutcome::BadMoveSyntax, seq({{1, 40}}),
         seq({{1, 40}}, 100)},
        {"move with a negative place", "@MOVE -3 2 30", kEditBoth, BlockOutcome::BadMoveSyntax, seq({{1, 40}}),
         seq({{1, 40}}, 100)},
        {"move past the end", "@MOVEIT 23 32 41", kEditBoth, BlockOutcome::Done, seq({{1, 40}}), seq({{1, 40}}, 100)},
        {"reverse leaves the times", "@REV 20 10", kEditBoth, BlockOutcome::Done, seq({{1, 9}, {20, 10}, {21, 40}}),
         seq({{1, 40}}, 100)},
        {"reverse from a negative place", "@REV -5 10", kEditBoth, BlockOutcome::Done, seq({{1, 40}}),
         seq({{1, 40}}, 100)},
        {"delete one place", "@DEL 5", kEditBoth, BlockOutcome::Done, seq({{1, 4}, {6, 40}}),
         seq({{1, 4}, {6, 40}}, 100)},
        {"delete an empty range", "@DEL 5 3", kEditBoth, BlockOutcome::Done, seq({{1, 40}}), seq({{1, 40}}, 100)},
        {"delete times only", "@del 39 40", kEditTimes, BlockOutcome::Done, seq({{1, 40}}), seq({{1, 38}}, 100)},
        {"swap", "@SWAP 1 40", kEditTimes, BlockOutcome::Done, seq({{40, 40}, {2, 39}, {1, 1}}), seq({{1, 40}}, 100)},
        {"unknown", "@FOO 1 2", kEditBoth, BlockOutcome::UnknownCommand, seq({{1, 40}}), seq({{1, 40}}, 100)},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        LocalEventResults e("5K", 100);
        fill(e, 40);
        EXPECT_EQ(runBlockLine(e, c.mode, c.line), c.outcome);
        EXPECT_EQ(order(e), c.order);
        EXPECT_EQ(times(e), c.times);
    }
}

TEST(EditorBlockCommands, TimeAddAndSubKeepToTheirRange) {
    struct Case {
        const char* line;
        std::vector<int> times;
    };
    // A range whose end is below its start does nothing, a missing end means up to the last time,
    // and a start of 0 begins at the first. With "@ADD 1 2 3" one second, 100 hundredths, goes
    // onto places 2 and 3: 200 and 300 become 300 and 400.
    const std::vector<Case> cases = {
        {"@TIME 1:00:00 5 3", {100, 200, 300, 400, 500, 600}},
        {"@TIME 1:00:00 5", {100, 200, 300, 400, 360000, 360000}},
        {"@ADD 1 2 3", {100, 300, 400, 400, 500, 600}},
        {"@SUB 0:01 0", {0, 100, 200, 300, 400, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LocalEventResults e("5K", 10);
        fill(e, 6);
        runBlockLine(e, kEditBoth, c.line);
        EXPECT_EQ(times(e), c.times);
        // The flag is expected even for the reversed range 5 to 3, which leaves the times as they
        // were.
        EXPECT_TRUE(e.changed & kTimesChanged);
    }
    // With no times, @TIME must not write over the count.
    LocalEventResults empty("5K", 10);
    runBlockLine(empty, kEditBoth, "@TIME 1:00:00 1 1");
    EXPECT_EQ(empty.getN_times(), 0);
}

TEST(EditorLines, SplitIntoTheirKinds) {
    EditorLine search = splitEditorLine("//abc  ");
    EXPECT_EQ(search.kind, EditorLine::Kind::Search);
    // The second slash selects field 2 and is not part of the text; the trailing blanks are
    // dropped.
    EXPECT_EQ(search.searchField, 2);
    EXPECT_EQ(search.text, "abc");
    EXPECT_EQ(splitEditorLine("#15").place, 15);
    EXPECT_EQ(splitEditorLine("#").place, 0);
    EXPECT_EQ(splitEditorLine("   ").kind, EditorLine::Kind::Empty);
    EditorLine entry = splitEditorLine("123 1:02:03.45 99999999999999999999999 x y");
    // Blanks and colons part the tokens but the decimal point does not. The list ends after four,
    // so the long number, x and y are left out.
    EXPECT_EQ(entry.tokens, (std::vector<std::string>{"123", "1", "02", "03.45"}));
    // A number too large for an int is held at INT_MAX instead of wrapping round.
    EXPECT_EQ(splitEditorLine("@MOVE 1 99999999999999").a, INT_MAX);
    EXPECT_EQ(splitEditorLine(std::string(100, 'x')).tokens.at(0).size(), kEditorTokenLimit);
}

TEST(EditorLines, EntryTimesTakeMissingPartsFromThePreviousTime) {
    struct Case {
        const char* line;
        size_t first;
        int previous;
        int expected;
    };
    // The time parts start at token index first, which is 1 where a runner number leads the line.
    // With 2:07:30 before it, 3.45 takes over the hour and minute and becomes 2:07:03.45. A
    // leading 75 minutes carries into the hour, but 75 seconds after a minute gives -2, as do
    // values too large to hold; -1 means that no time was typed.
    const int prev = ((2 * 60 + 7) * 60 + 30) * 100;  // 2:07:30.00
    const std::vector<Case> cases = {
        {"123 1:02:03.45", 1, prev, ((1 * 60 + 2) * 60 + 3) * 100 + 45},
        {"123 3.45", 1, prev, ((2 * 60 + 7) * 60 + 3) * 100 + 45},
        {"75:10", 0, prev, ((1 * 60 + 15) * 60 + 10) * 100},
        {"12.3", 0, prev, ((2 * 60 + 7) * 60 + 12) * 100 + 30},
        {"123", 1, prev, -1},
        {"1:75", 0, prev, -2},
        {"99999999999:0:0", 0, 0, -2},
        {"1e300", 0, 0, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(entryTime(splitEditorLine(c.line).tokens, c.first, c.previous), c.expected);
    }
}

TEST(ResultsInterpolation, SpacesTimesEvenlyBetweenAnchors) {
    LocalEventResults event("5K", 20), select("5KSEL", 20);
    for (int r = 1; r <= 5; ++r) {
        event.setFin(r);
        event.setTime(1);
    }
    // Runners 1 and 5 are 1000 apart over four steps, so each place adds 250 and the dummy times
    // of 1 are replaced.
    select.setFin(1);
    select.setTime(360000);
    select.setFin(5);
    select.setTime(361000);
    ASSERT_EQ(interpolateFromSelect(event, select).kind, InterpolationOutcome::Kind::Done);
    EXPECT_EQ(times(event), (std::vector<int>{360000, 360250, 360500, 360750, 361000}));

    // A long run late in a race: every time lies on the straight line, rounded once.
    LocalEventResults longEvent("10K", 20010), longSelect("10KSEL", 10);
    for (int r = 1; r <= 20001; ++r) longEvent.setFin(r);
    longSelect.setFin(1);
    longSelect.setTime(6 * 360000);
    longSelect.setFin(20001);
    // The extra 1 makes the step 3.00005. Adding a step rounded to 3 would end one hundredth short
    // at place 20001, which is why each expected time is worked out from the start.
    longSelect.setTime(6 * 360000 + 20000 * 3 + 1);
    ASSERT_EQ(interpolateFromSelect(longEvent, longSelect).kind, InterpolationOutcome::Kind::Done);
    ASSERT_EQ(longEvent.getN_times(), 20001);
    for (int p : {2, 10000, 19999, 20001}) {
        const double exact = 6 * 360000 + (p - 1) * (60001.0 / 20000);
        EXPECT_EQ(longEvent.getTime(p), static_cast<int>(std::floor(exact + 0.5))) << "place " << p;
    }
}

TEST(ResultsInterpolation, RefusesBadSelectEventsAndChangesNothing) {
    struct Case {
        const char* name;
        std::vector<int> selOrder, selTimes;
        InterpolationOutcome::Kind kind;
        int first, second;
    };
    using K = InterpolationOutcome::Kind;
    // In the event, record n stands at place n, so selects 1, 4, 2 run backwards at the third. In
    // the decreasing case first is 3 because the third time, 200, is below 300, and second stays
    // 0.
    const std::vector<Case> cases = {
        {"too few", {1}, {100}, K::TooFew, 0, 0},
        {"duplicate", {1, 3, 1}, {100, 200, 300}, K::DuplicateSelects, 1, 3},
        {"times decrease", {1, 2, 3}, {100, 300, 200}, K::SelectTimesOutOfOrder, 3, 0},
        {"places out of order", {1, 4, 2}, {100, 200, 300}, K::PlacesOutOfOrder, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LocalEventResults event("5K", 10), select("SEL", 10);
        fill(event, 5);
        for (size_t i = 0; i < c.selOrder.size(); ++i) {
            select.setFin(c.selOrder[i]);
            select.setTime(c.selTimes[i]);
        }
        InterpolationOutcome out = interpolateFromSelect(event, select);
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_EQ(out.first, c.first);
        EXPECT_EQ(out.second, c.second);
        EXPECT_EQ(times(event), seq({{1, 5}}, 100));
        // fill cleared the flags, so a store during a refused run would show here even if it wrote
        // the same times.
        EXPECT_EQ(event.changed, 0u);
    }
}
