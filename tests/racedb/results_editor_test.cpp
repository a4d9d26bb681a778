// The results editor's model driven as a user drives it: typed lines, keys and commands, with
// the result files read back by a reader of this test.
#include "core/internal_clock.h"
#include "core/main_loop.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/event_definitions.h"
#include "racedb/results_editor_model.h"
#include "racedb/record_store.h"
#include "racedb/results_database_interface.h"
#include "racedb/results_store.h"
#include "results_test_race.h"
#include "support/race_stand_ins.h"
#include "support/results_view_records.h"
#include "support/scoped_install.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using qvtest::finishOrder;
using qvtest::times;
using ui::BoxAnswer;

// One hour in hundredths of a second, the unit of the times here: 3600 * 100.
constexpr int kHour = 360000;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// which the two readers below turn into an empty list.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The result files as stored: .FN2 little-endian u16 record numbers, .TM4 little-endian i32.
std::vector<int> readFn2(const std::string& path) {
    const std::string b = fileBytes(path);
    std::vector<int> out;
    // Low byte first: 2C 01 gives 0x012C = 300. The casts keep a byte above 7F from being widened
    // as a negative number, and a single byte left at the end is ignored.
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        out.push_back(static_cast<unsigned char>(b[i]) | static_cast<unsigned char>(b[i + 1]) << 8);
    return out;
}
std::vector<int> readTm4(const std::string& path) {
    const std::string b = fileBytes(path);
    std::vector<int> out;
    for (size_t i = 0; i + 3 < b.size(); i += 4) {
        uint32_t v = 0;
        // Goes from the highest byte down, so E8 03 00 00 gives 1000. The value is put together
        // unsigned, and the cast below gives a negative time its sign back.
        for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[i + static_cast<size_t>(k)]);
        out.push_back(static_cast<int32_t>(v));
    }
    return out;
}

// Both ends belong to the range; a first above last gives an empty list.
std::vector<int> range(int first, int last) {
    std::vector<int> out;
    for (int i = first; i <= last; ++i) out.push_back(i);
    return out;
}

// Gives each test 200 runners and an empty event "5K". A test with several cases calls
// free_events() between them and must then set event again, since the old pointer no longer holds.
// Editor rows count from 0 and places from 1, so cursor 1 stands on place 2.
class ResultsEditor : public qvtest::OpenRaceTest {
protected:
    void SetUp() override {
        OpenRaceTest::SetUp();
        db.addRecords(200);
        // The flag is shared by the whole program, so it is cleared before and after each test; an
        // edit left open would keep the cursor from following new reads in the next one.
        cellEditorOpen = false;
        event = addEvent("5K", 1000);
    }
    void TearDown() override {
        cellEditorOpen = false;
        OpenRaceTest::TearDown();
    }

    // Results records 1..n with times 10 s apart from 1:00:00.
    void fill(int n, int timesCount = -1) {
        // A negative timesCount means one time for each runner, and 0 means none. fill(3) gives
        // runners 1 to 3 with 1:00:10, 1:00:20 and 1:00:30, and fill(5, 3) leaves places 4 and 5
        // without a time.
        for (int r = 1; r <= n; ++r) event->setFin(r);
        for (int i = 1; i <= (timesCount < 0 ? n : timesCount); ++i) event->setTime(kHour + i * 1000);
    }

    // Opens the editor as if the event had last been edited in the given mode, then puts the
    // cursor on the given row. The number of visible rows is set before the scroll, and
    // clampCursor() then holds the cursor within the rows the mode allows.
    std::unique_ptr<ResultsEditorModel> open(int mode, int cursor, EditorCallbacks callbacks = {}) {
        event->editorMode = mode;
        auto m = std::make_unique<ResultsEditorModel>(*event, 0, std::move(callbacks));
        EXPECT_TRUE(m->setup());
        m->setVisibleRows(20);
        // setup() may choose another mode than the remembered one: an event without finishers
        // opens in Bibs. The mode command then switches to the one the test wants, as the user's
        // key would.
        if (m->mode() != mode) switch (mode) {
            case kEditBibs: m->command(EditorCommand::ModeBibs); break;
            case kEditTimes: m->command(EditorCommand::ModeTimes); break;
            case kEditBoth: m->command(EditorCommand::ModeBoth); break;
            default: break;
            }
        m->scrollTo(cursor);
        m->clampCursor();
        return m;
    }

    std::vector<std::string> boxTexts() {
        std::vector<std::string> out;
        for (const auto& b : boxes()) out.push_back(b.text);
        return out;
    }

    EventResults* event = nullptr;
};

// One typed-line case: the state before, the lines in the order they are typed, the answers for
// the boxes they bring up, and the state after. Both cursors are rows counted from 0.
struct LineCase {
    const char* name;
    int mode;
    int finishers, timesCount;  // records 1..n, times 1:00:10, 1:00:20, ...
    int cursor;
    std::vector<std::string> lines;
    std::vector<BoxAnswer> answers;
    std::vector<int> order, times;  // afterwards, as read back from the saved files
    int cursorAfter;
    std::string box;  // the last box shown, empty for none
};

TEST_F(ResultsEditor, TypedLinesChangeTheSavedResults) {
    auto t = [](int i) { return kHour + i * 1000; };
    std::vector<int> forty = range(1, 40);
    // "@move 23 32 36" puts the block 23-32 behind place 36, so 33-36 close up after 22, the block
    // follows them, and 37-40 stay where they were.
    std::vector<int> moved = range(1, 22);
    for (int p : range(33, 36)) moved.push_back(p);
    for (int p : range(23, 32)) moved.push_back(p);
    for (int p : range(37, 40)) moved.push_back(p);
    // "@REV 20 10" names its ends in falling order and still reverses places 10 to 20: 1-9, then
    // 20 down to 10, then 21-25.
    std::vector<int> reversed = range(1, 9);
    for (int p = 20; p >= 10; --p) reversed.push_back(p);
    for (int p : range(21, 25)) reversed.push_back(p);
    std::vector<int> times25;
    for (int i = 1; i <= 25; ++i) times25.push_back(t(i));
    // "@TIME 1:00:00 5" has no end given and so runs to the last time: of six, places 5 and 6
    // become 1:00:00.
    std::vector<int> timeFrom5 = {t(1), t(2), t(3), t(4)};
    for (int i = 5; i <= 6; ++i) timeFrom5.push_back(kHour);

    // The expected times are hundredths: 1:02:03.45 is 3723 s and 45 hundredths, 372345. "75:10"
    // is read as 1:15:10, 4510 s or 451000. "13.45" under a row of 1:00:10 takes over its hour and
    // minute and gives kHour + 1345.
    const std::vector<LineCase> cases = {
        {"bib and time in mode Both", kEditBoth, 0, 0, 0, {"123 1:02:03.45"}, {}, {123}, {372345}, 1, ""},
        {"seconds alone keep the hours and minutes of the row above",
         kEditBoth,
         1,
         1,
         1,
         {"123 13.45"},
         {},
         {1, 123},
         {t(1), kHour + 1345},
         2,
         ""},
        {"minutes above 59 carry into the hours", kEditTimes, 0, 0, 0, {"75:10"}, {}, {}, {451000}, 1, ""},
        {"leading zeros of a bib are blanks", kEditBibs, 0, 0, 0, {"0042"}, {}, {42}, {}, 1, ""},
        {"a typed time in the middle is inserted",
         kEditTimes,
         0,
         3,
         1,
         {"1:00:15"},
         {},
         {},
         {t(1), kHour + 1500, t(2), t(3)},
         2,
         ""},
        {"a block is moved after its end", kEditBibs, 40, 0, 0, {"@move 23 32 36"}, {}, moved, {}, 0, ""},
        {"a move into its own block is refused",
         kEditBibs,
         40,
         0,
         0,
         {"@MOVE 23 32 30"},
         {},
         forty,
         {},
         0,
         "Proper syntax:\n@MOVE from through to\nEx: @MOVE 23 32 36"},
        {"a range is reversed, the times stay", kEditBoth, 25, 25, 0, {"@REV 20 10"}, {}, reversed, times25, 0, ""},
        {"@DEL 5 3 removes nothing",
         kEditBoth,
         6,
         6,
         0,
         {"@DEL 5 3"},
         {},
         range(1, 6),
         {t(1), t(2), t(3), t(4), t(5), t(6)},
         0,
         ""},
        {"@DEL 5 removes place 5",
         kEditBoth,
         6,
         6,
         0,
         {"@DEL 5"},
         {},
         {1, 2, 3, 4, 6},
         {t(1), t(2), t(3), t(4), t(6)},
         0,
         ""},
        {"@TIME sets every time from an index", kEditTimes, 0, 6, 0, {"@TIME 1:00:00 5"}, {}, {}, timeFrom5, 0, ""},
        {"@TIME with an empty range changes nothing",
         kEditTimes,
         0,
         6,
         0,
         {"@TIME 1:00:00 5 3"},
         {},
         {},
         {t(1), t(2), t(3), t(4), t(5), t(6)},
         0,
         ""},
        {"@ADD and @SUB shift ranges of times",
         kEditTimes,
         0,
         3,
         0,
         {"@ADD 10 2 3", "@sub 1:00 1 1"},
         {},
         {},
         {t(1) - 6000, t(2) + 1000, t(3) + 1000},
         0,
         ""},
        {"a runner who finished is not stored twice",
         kEditBibs,
         3,
         0,
         3,
         {"2"},
         {},
         {1, 2, 3},
         {},
         3,
         "2 also finished in place: 2"},
        {"a time below the previous one is stored only on OK",
         kEditTimes,
         0,
         2,
         2,
         {"0:59:00", "0:59:30"},
         {BoxAnswer::Cancel, BoxAnswer::Ok},
         {},
         {t(1), t(2), kHour - 3000},
         3,
         "Warning.  That time is less than previous one."},
        {"seconds above 59 store nothing",
         kEditTimes,
         0,
         1,
         1,
         {"1:00:75"},
         {},
         {},
         {t(1)},
         1,
         "Error. Problem in time."},
        {"a place jump moves the cursor", kEditBibs, 40, 0, 0, {"#15"}, {}, forty, {}, 14, ""},
        {"a search finds the bib after the cursor", kEditBibs, 40, 0, 0, {"/33"}, {}, forty, {}, 32, ""},
        {"an unknown word is refused", kEditBibs, 4, 0, 0, {"@FOO 1"}, {}, range(1, 4), {}, 0, "Unknown command"},
        {"in mode None a typed line is refused",
         kEditNone,
         4,
         4,
         1,
         {"7 1:00"},
         {},
         range(1, 4),
         {t(1), t(2), t(3), t(4)},
         1,
         "Nothing is stored now (F3: Numbers, F4: Times, F5: Nos & Times).\nThe line was not stored."},
        {"a time typed in mode Numbers is refused, not dropped",
         kEditBibs,
         2,
         2,
         2,
         {"7 1:00:30"},
         {},
         {1, 2},
         {t(1), t(2)},
         2,
         "Only numbers are stored now (F4: Times, F5: Nos & Times).\nThe line was not stored."},
        {"a bib typed in mode Times is refused, not dropped",
         kEditTimes,
         2,
         2,
         2,
         {"7 1:00:30"},
         {},
         {1, 2},
         {t(1), t(2)},
         2,
         "Only times are stored now (F3: Numbers, F5: Nos & Times).\nThe line was not stored."},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an event of its own, so that finishers, times and boxes of the
        // case before cannot show up in this one.
        free_events();
        event = addEvent("5K", 1000);
        ui::HeadlessUi::instance().reset();
        Settings.popupForDuplicates = true;
        for (int r = 1; r <= c.finishers; ++r) event->setFin(r);
        for (int i = 1; i <= c.timesCount; ++i) event->setTime(t(i));
        auto m = open(c.mode, c.cursor);
        // The answers are queued before the lines are typed, because a box takes its answer while
        // typeLine() is still running.
        for (BoxAnswer a : c.answers) ui::HeadlessUi::instance().scriptAnswer(a);
        for (const std::string& line : c.lines) m->typeLine(line);
        // F10 saves the results, so the two checks below compare what reached the files and not
        // what the event holds in memory.
        EXPECT_TRUE(m->key({EditorKey::F10}));
        EXPECT_EQ(readFn2(raceFolder + "5K.FN2"), c.order);
        EXPECT_EQ(readTm4(raceFolder + "5K.TM4"), c.times);
        EXPECT_EQ(m->cursor(), c.cursorAfter);
        const auto shown = boxTexts();
        // The last box is compared; an empty text in the case means that no box at all may have
        // been shown.
        EXPECT_EQ(shown.empty() ? std::string() : shown.back(), c.box);
    }
}

TEST_F(ResultsEditor, InPlaceEditReplacesAndInsertionGoesOn) {
    fill(3);
    // Row 1 is place 2, with runner 2 and 1:00:20.
    auto m = open(kEditBoth, 1);
    // The box over row 2 holds its bib and time; Enter replaces that row and edits the next.
    EXPECT_TRUE(m->command(EditorCommand::Edit).openInPlaceEdit);
    EXPECT_EQ(m->inPlaceEdit().text, "2   01:00:20.00");
    m->setInPlaceText("150 1:00:21");
    EditorAction a = m->command(EditorCommand::Return);
    EXPECT_TRUE(a.openInPlaceEdit);
    EXPECT_EQ(finishOrder(*event), (std::vector<int>{1, 150, 3}));
    // 1:00:21 is kHour + 2100. The list keeps its three times, so the typed row replaced the old
    // one and did not push it down.
    EXPECT_EQ(times(*event), (std::vector<int>{kHour + 1000, kHour + 2100, kHour + 3000}));
    EXPECT_EQ(m->cursor(), 2);
    // Still set, because Enter has opened the box over the next row; it goes off when that edit is
    // cancelled.
    EXPECT_TRUE(cellEditorOpen.load());
    m->command(EditorCommand::EditCancelled);
    EXPECT_FALSE(cellEditorOpen.load());

    // Ctrl+Enter inserts a placeholder row; a typed entry fills it and opens the next insertion;
    // Esc removes the empty one.
    m->scrollTo(1);
    m->command(EditorCommand::Insert);
    // The place of the placeholder, counted from 1, with 0 for none. The cursor on row 1 gives
    // place 2.
    EXPECT_EQ(m->pendingInsertion(), 2);
    // The placeholder is a real entry of the finish order, held as -1, so it moves the later
    // runners down and has to be taken out again if nothing is typed.
    EXPECT_EQ(finishOrder(*event), (std::vector<int>{1, -1, 150, 3}));
    m->setInPlaceText("160 1:00:15");
    m->command(EditorCommand::Return);
    EXPECT_EQ(m->pendingInsertion(), 3);
    // An empty line keeps the one placeholder and reopens the box over it.
    m->setInPlaceText("");
    EXPECT_TRUE(m->command(EditorCommand::Return).openInPlaceEdit);
    EXPECT_EQ(m->pendingInsertion(), 3);
    // 160 has filled place 2 and the next placeholder stands at place 3. The empty line has not
    // added a second -1.
    EXPECT_EQ(finishOrder(*event), (std::vector<int>{1, 160, -1, 150, 3}));
    m->command(EditorCommand::EditCancelled);
    const std::vector<int> order = {1, 160, 150, 3};
    const std::vector<int> kept = {kHour + 1000, kHour + 1500, kHour + 2100, kHour + 3000};
    EXPECT_EQ(finishOrder(*event), order);
    EXPECT_EQ(times(*event), kept);
    EXPECT_EQ(m->pendingInsertion(), 0);

    // An insertion whose entry stores nothing (a time below the previous one, cancelled) or
    // that becomes a block command leaves no placeholder behind once it is ended. The bib and
    // time typed together at place 2 stay together: the swap of numbers alone is refused.
    for (const char* line : {"170 0:59:00", "@SWAP 1 2"}) {
        SCOPED_TRACE(line);
        m->scrollTo(2);
        m->command(EditorCommand::Insert);
        // Meant for the warning that 0:59:00 brings, as it lies below the time of the row before.
        ui::HeadlessUi::instance().scriptAnswer(BoxAnswer::Cancel);
        m->setInPlaceText(line);
        m->command(EditorCommand::Return);
        m->command(EditorCommand::EditCancelled);
        EXPECT_EQ(m->pendingInsertion(), 0);
        EXPECT_EQ(times(*event), kept);
    }
    EXPECT_EQ(finishOrder(*event), order);
    EXPECT_NE(boxTexts().back().find("holds its runner with the time of his own read"), std::string::npos);

    // Editing a row in place with the bib it already holds is no duplicate.
    m->scrollTo(1);
    m->command(EditorCommand::Edit);
    m->setInPlaceText("160 1:00:16");
    m->command(EditorCommand::Return);
    EXPECT_EQ(finishOrder(*event), order);
    // The time went from 1:00:15 to 1:00:16, which shows that the row was really stored again and
    // not just left alone.
    EXPECT_EQ(times(*event)[1], kHour + 1600);
}

TEST_F(ResultsEditor, DeleteThenUndoRestoresPlaceBibAndTime) {
    struct Case {
        const char* name;
        int mode;
        std::vector<int> orderAfterDelete, timesAfterDelete;
    };
    // Cursor 2 is place 3. In mode Both its runner and time go together. In Bibs the runner alone
    // goes, so runner 4 moves up beside the time of place 3; in Times the time alone goes and the
    // later time moves up in the same way.
    const std::vector<Case> cases = {
        {"both", kEditBoth, {1, 2, 4}, {kHour + 1000, kHour + 2000, kHour + 4000}},
        {"bibs", kEditBibs, {1, 2, 4}, {kHour + 1000, kHour + 2000, kHour + 3000, kHour + 4000}},
        {"times", kEditTimes, {1, 2, 3, 4}, {kHour + 1000, kHour + 2000, kHour + 4000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        free_events();
        event = addEvent("5K", 1000);
        fill(4);
        auto m = open(c.mode, 2);
        // Unarmed: the question, No keeps everything.
        ui::HeadlessUi::instance().scriptAnswer(BoxAnswer::No);
        m->command(EditorCommand::Delete);
        EXPECT_EQ(finishOrder(*event), range(1, 4));
        ui::HeadlessUi::instance().scriptAnswer(BoxAnswer::Yes);
        m->command(EditorCommand::Delete);
        EXPECT_EQ(finishOrder(*event), c.orderAfterDelete);
        EXPECT_EQ(times(*event), c.timesAfterDelete);
        m->command(EditorCommand::UndoDelete);
        EXPECT_EQ(finishOrder(*event), range(1, 4));
        EXPECT_EQ(times(*event), (std::vector<int>{kHour + 1000, kHour + 2000, kHour + 3000, kHour + 4000}));
        // The undo leaves the cursor on the row after the restored place: place 3 is row 2, so the
        // cursor stands on 3.
        EXPECT_EQ(m->cursor(), 3);
        // A second undo has nothing left to restore.
        m->command(EditorCommand::UndoDelete);
        EXPECT_EQ(finishOrder(*event), range(1, 4));
        // The lists are back as they began, yet the event still counts as changed.
        EXPECT_NE(event->changed & (kFinishOrderChanged | kTimesChanged), 0u);
    }
}

TEST_F(ResultsEditor, CursorKeysAndMovesStayWithinTheMode) {
    // Ten runners have no time yet, so the end of the list differs from mode to mode: 90 times,
    // 100 runners.
    fill(100, 90);
    auto m = open(kEditBoth, 0);
    m->command(EditorCommand::Last);
    m->clampCursor();
    EXPECT_EQ(m->cursor(), 90);  // Both: the smaller count
    m->command(EditorCommand::ModeBibs);
    m->command(EditorCommand::Last);
    m->clampCursor();
    EXPECT_EQ(m->cursor(), 100);  // Bibs: the append row
    // The append row 100 is the last of the 20 rows in view: 100 - 20 + 1 = 81.
    EXPECT_EQ(m->top(), 81);

    // Alt+Down on the second-to-last time exchanges the last two; on the last it does nothing.
    m->command(EditorCommand::ModeTimes);
    // Row 88 is place 89, the second-to-last of the 90 times. The move exchanges kHour + 89000
    // with kHour + 90000, so the indexes 88 and 89 below hold them the other way round.
    m->scrollTo(88);
    m->command(EditorCommand::MoveDown);
    auto ts = times(*event);
    EXPECT_EQ(ts[88], kHour + 90000);
    EXPECT_EQ(ts[89], kHour + 89000);
    // The cursor went down with its time to the last one, so there is nothing below to exchange
    // with.
    m->command(EditorCommand::MoveDown);
    EXPECT_EQ(times(*event), ts);

    // Alt+0 closes the editor and opens the tenth event.
    const std::optional<EditorAction> a = m->key({EditorKey::Digit, false, true, false, 0, 0});
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->close);
    EXPECT_EQ(a->openEvent, 10);

    // With the EDIT RESULTS override "both" the mode keys change nothing.
    Settings.editResultsMode = EDIT_RESULTS_BOTH;
    // A second model on the same event, set up after the override is in place and therefore
    // opening in Both.
    ResultsEditorModel locked(*event, 0);
    ASSERT_TRUE(locked.setup());
    EXPECT_EQ(locked.mode(), kEditBoth);
    locked.command(EditorCommand::ModeBibs);
    EXPECT_EQ(locked.mode(), kEditBoth);
}

TEST_F(ResultsEditor, OpeningModeAndRememberedCursor) {
    struct Case {
        const char* name;
        int finishers, rememberedMode, rememberedLine, override;
        int mode, cursor;
    };
    // A remembered line may lie far past the list, as 60000 does for an event without finishers;
    // setup has to bring it back to an existing row, here the append row 0.
    const std::vector<Case> cases = {
        {"no finishers open in Bibs on the append row", 0, kEditTimes, 60000, EDIT_RESULTS_NONE, kEditBibs, 0},
        {"a remembered Neither comes back as None", 5, kEditNeither, 2, EDIT_RESULTS_NONE, kEditNone, 2},
        {"the remembered mode", 5, kEditTimes, 3, EDIT_RESULTS_NONE, kEditTimes, 3},
        {"the override wins", 5, kEditTimes, 3, EDIT_RESULTS_NEITHER, kEditNeither, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        free_events();
        event = addEvent("5K", 1000);
        fill(c.finishers);
        event->editorMode = c.rememberedMode;
        event->editorLine = c.rememberedLine;
        Settings.editResultsMode = c.override;
        {
            // The model lives in a block of its own, so that the event is checked after the editor
            // is gone: no longer open, with the cursor kept in editorLine for the next opening.
            ResultsEditorModel m(*event, 0);
            ASSERT_TRUE(m.setup());
            EXPECT_TRUE(event->editorOpen());
            m.setVisibleRows(10);
            EXPECT_EQ(m.mode(), c.mode);
            EXPECT_EQ(m.cursor(), c.cursor);
            m.closing();
        }
        EXPECT_FALSE(event->editorOpen());
        EXPECT_EQ(event->editorLine, c.cursor);
        Settings.editResultsMode = EDIT_RESULTS_NONE;
    }
}

TEST_F(ResultsEditor, RowsShowOnlyTheAskedRange) {
    fill(5, 3);
    Settings.fractionalTimes = true;
    auto m = open(kEditBoth, 1);
    // Five rows from row 1 on, so rows[i] shows place i + 2: rows[2] is place 4, with a runner but
    // no time, and rows[4] is place 6, past the five finishers.
    const std::vector<EditorRow> rows = m->rows(1, 5, 80);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].placeText, "    2:");
    EXPECT_EQ(rows[0].bibText, "    2");
    EXPECT_EQ(rows[0].timeText, "01:00:20.00");
    // The cursor is on row 1, the first one asked for. In mode Both it marks the bib and the time;
    // the row after it is not marked.
    EXPECT_TRUE(rows[0].bibHighlight && rows[0].timeHighlight);
    EXPECT_FALSE(rows[1].bibHighlight);
    EXPECT_EQ(rows[2].timeText, "--:--:--.--");         // past the times: the runner waits for one
    EXPECT_EQ(rows[4].timeText, std::string(11, ' '));  // past both
    EXPECT_EQ(rows[4].bibText, std::string(5, ' '));    // past the finishers
    const EditorLayout layout = m->layout(80);
    EXPECT_EQ(layout.timeColumn, 16);
    // In mode Both the count is that of the complete rows: 3, the smaller of 5 runners and 3
    // times.
    EXPECT_EQ(layout.countText, "     3");
}

TEST_F(ResultsEditor, ExportsWriteTheirLines) {
    fill(10, 8);
    struct Case {
        EditorCommand command;
        EditorFileKind kind;
        size_t lines;
        std::string first;
    };
    // With 10 runners and 8 times the export of both stops at 8, as a line needs its bib and its
    // time. The bib and the time in such a line are parted by a blank and a tab.
    const std::vector<Case> cases = {
        {EditorCommand::ExportBoth, EditorFileKind::Both, 8, "    1 \t01:00:10.00"},
        {EditorCommand::ExportNumbers, EditorFileKind::Numbers, 10, "    1"},
        {EditorCommand::ExportTimes, EditorFileKind::Times, 8, "01:00:10.00"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.folder() + "export.txt";
        EditorCallbacks callbacks;
        callbacks.chooseFile = [&](EditorFileKind kind, bool save, const std::string&) {
            EXPECT_EQ(kind, c.kind);
            EXPECT_TRUE(save);
            return std::optional<std::string>(path);
        };
        auto m = open(kEditBoth, 0, callbacks);
        m->command(c.command);
        const std::string text = fileBytes(path);
        // Counting the newlines counts the lines, so the last line must end with one too.
        EXPECT_EQ(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')), c.lines);
        EXPECT_EQ(text.substr(0, text.find('\n')), c.first);
    }
    // A file that cannot be created is reported.
    EditorCallbacks bad;
    // The folders on the way do not exist, so the file cannot be created.
    bad.chooseFile = [&](EditorFileKind, bool, const std::string&) {
        return std::optional<std::string>(dir.folder() + "no/such/folder.txt");
    };
    auto m = open(kEditBoth, 0, bad);
    m->command(EditorCommand::ExportBoth);
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().text, "Problem opening file " + dir.folder() + "no/such/folder.txt");
}

TEST_F(ResultsEditor, ImportsReadTheFileBeforeTheyCut) {
    struct Case {
        const char* name;
        EditorCommand command;
        std::string file;  // empty: the file does not exist
        std::vector<int> order, times;
    };
    const std::vector<int> keptOrder = {1, 2, 3};
    const std::vector<int> keptTimes = {kHour + 1000, kHour + 2000, kHour + 3000};
    // A file of numbers keeps a runner named twice (42, 42), while a file of both keeps one row
    // for him: 5 stays in front with 1:00:20, the earlier of his two times, and the line "bad"
    // adds nothing. A time of "90" is 90 seconds, 9000.
    const std::vector<Case> cases = {
        {"numbers replace: a missing file changes nothing", EditorCommand::ImportNumbersReplace, "", keptOrder,
         keptTimes},
        {"times replace: a missing file changes nothing", EditorCommand::ImportTimesReplace, "", keptOrder, keptTimes},
        {"both replace: a missing file changes nothing", EditorCommand::ImportBothReplace, "", keptOrder, keptTimes},
        {"numbers with blanks and zeros",
         EditorCommand::ImportNumbersReplace,
         "  0042 \r\n42\n\n7\n",
         {42, 42, 7},
         keptTimes},
        {"numbers appended", EditorCommand::ImportNumbersAppend, "9\n", {1, 2, 3, 9}, keptTimes},
        {"times replaced", EditorCommand::ImportTimesReplace, "1:00:05\n90\n", keptOrder, {kHour + 500, 9000}},
        {"times with blank lines",
         EditorCommand::ImportTimesReplace,
         "1:00:05\r\n\r\n  \n90\n\n",
         keptOrder,
         {kHour + 500, 9000}},
        {"both: a runner twice keeps the earlier time",
         EditorCommand::ImportBothReplace,
         "5 1:00:30\n6 1:00:31\n5 1:00:20\nbad\n",
         {5, 6},
         {kHour + 2000, kHour + 3100}},
        {"both appended",
         EditorCommand::ImportBothAppend,
         "8 1:00:40\n",
         {1, 2, 3, 8},
         {kHour + 1000, kHour + 2000, kHour + 3000, kHour + 4000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        free_events();
        event = addEvent("5K", 1000);
        fill(3);
        ui::HeadlessUi::instance().reset();
        const std::string path = dir.folder() + "import.txt";
        // Removes the file of the case before, which a case for a missing file would otherwise
        // find.
        std::filesystem::remove(path);
        if (!c.file.empty()) qvtest::writeFile(path, c.file);
        EditorCallbacks callbacks;
        callbacks.chooseFile = [&](EditorFileKind, bool save, const std::string&) {
            EXPECT_FALSE(save);
            return std::optional<std::string>(path);
        };
        auto m = open(kEditBoth, 0, callbacks);
        m->command(c.command);
        EXPECT_EQ(finishOrder(*event), c.order);
        // For a missing file this shows that the old results were not cut before the file was
        // opened: the runners and the times are all still there.
        EXPECT_EQ(times(*event), c.times);
        if (c.file.empty()) {
            ASSERT_EQ(boxes().size(), 1u);
            EXPECT_EQ(boxes()[0].text, "Problem opening file " + path);
        }
    }
}

TEST_F(ResultsEditor, ImportBothInAStartEventKeepsTheLaterTime) {
    // A start event turns the rule for a runner named twice round: of 1:00:20 and 1:00:30 the
    // later one stays.
    event->type = kEventStart;
    const std::string path = dir.folder() + "both.txt";
    qvtest::writeFile(path, "5 1:00:20\n5 1:00:30\n");
    EditorCallbacks callbacks;
    callbacks.chooseFile = [&](EditorFileKind, bool, const std::string&) { return std::optional<std::string>(path); };
    auto m = open(kEditBoth, 0, callbacks);
    m->command(EditorCommand::ImportBothReplace);
    EXPECT_EQ(finishOrder(*event), (std::vector<int>{5}));
    EXPECT_EQ(times(*event), (std::vector<int>{kHour + 3000}));
}

TEST_F(ResultsEditor, AlignmentRepairsAMissingAndTwoExtraTimes) {
    // The select event holds runners 1..6 with the true times; the event lost the time of
    // runner 3 and got two extra times before runner 5.
    EventResults* select = addEvent("SEL", 100);
    select->select = 1;
    // Runner 3 comes 100 hundredths after runner 2. The event's times below lack his 2100 and hold
    // 3500 and 3600 too many, so it has seven times for six runners.
    const std::vector<int> truth = {1000, 2000, 2100, 3000, 4000, 5000};
    for (int r = 1; r <= 6; ++r) {
        select->setFin(r);
        select->setTime(truth[static_cast<size_t>(r - 1)]);
        event->setFin(r);
    }
    for (int time : {1000, 2000, 3000, 3500, 3600, 4000, 5000}) event->setTime(time);
    std::vector<AlignQuestion::Kind> asked;
    EditorCallbacks callbacks;
    callbacks.align = [&](const AlignQuestion& q) {
        asked.push_back(q.kind);
        // Agrees to each repair, so the order of the questions shows the order in which the faults
        // are met.
        return kAlignOk;
    };
    auto m = open(kEditBoth, 0, callbacks);
    m->command(EditorCommand::AutoAlign);
    EXPECT_EQ(asked,
              (std::vector<AlignQuestion::Kind>{AlignQuestion::Kind::InsertTimes, AlignQuestion::Kind::ExtraTimes}));
    // The missing time is filled with 2000, the time before it, and not with the 2100 of the
    // select event. The two extra times are gone, which leaves 7 + 1 - 2 = 6.
    EXPECT_EQ(times(*event), (std::vector<int>{1000, 2000, 2000, 3000, 4000, 5000}));
    EXPECT_EQ(finishOrder(*event), range(1, 6));
    EXPECT_EQ(boxes().back().text, "Done with automatic alignment");
    EXPECT_FALSE(m->aligning());
}

TEST_F(ResultsEditor, InterpolationSpacesTimesByPlace) {
    EventResults* select = addEvent("SEL", 100);
    select->select = 1;
    // The select event knows the times of the first and the last runner alone; places 2 to 4 have
    // to be worked out between them.
    for (int r : {1, 5}) select->setFin(r);
    for (int time : {kHour, kHour + 1000}) select->setTime(time);
    fill(5, 0);
    auto m = open(kEditBoth, 0);
    ui::HeadlessUi::instance().scriptAnswer(BoxAnswer::Yes);
    m->command(EditorCommand::Interpolate);
    // From place 1 to place 5 there are four steps for 1000 hundredths, so each place adds 250.
    EXPECT_EQ(times(*event), (std::vector<int>{kHour, kHour + 250, kHour + 500, kHour + 750, kHour + 1000}));
    // Far above 5.8 hours each time is still exact to the hundredth.
    free_events();
    event = addEvent("5K", 100);
    select = addEvent("SEL", 100);
    select->select = 1;
    for (int r : {1, 5}) select->setFin(r);
    for (int time : {10 * kHour, 10 * kHour + 1000}) select->setTime(time);
    fill(5, 0);
    auto late = open(kEditBoth, 0);
    ui::HeadlessUi::instance().scriptAnswer(BoxAnswer::Yes);
    late->command(EditorCommand::Interpolate);
    // Place 4 is three steps of four from the start, 750 of the 1000 hundredths.
    EXPECT_EQ(times(*event)[3], 10 * kHour + 750);
}

// New reads always repaint the rows; the cursor follows them only with "Auto refresh" and while
// no cell is edited anywhere.
TEST_F(ResultsEditor, RefreshFollowsNewReadsUnlessACellIsEdited) {
    fill(3);
    Settings.autoRefresh = true;
    auto m = open(kEditBibs, 1);
    // Stands for drawing the window: it asks for the rows in view, after which refreshTick() has
    // nothing new to report until something changes.
    auto paint = [&] { m->rows(m->top(), 20, 80); };
    paint();
    EXPECT_FALSE(m->refreshTick());
    // 100 reads arrive from a device thread.
    std::thread device([&] {
        for (int r = 10; r < 110; ++r) {
            event->setFin(r);
            event->setTime(kHour + r * 100);
        }
    });
    // Joined before the next tick, so that the tick meets all 100 reads at once and the cursor
    // below has one possible value.
    device.join();
    cellEditorOpen = true;  // a cell editor elsewhere in the program
    EXPECT_TRUE(m->refreshTick()) << "the new rows show";
    EXPECT_EQ(m->cursor(), 1) << "the cursor moved under an edit";
    paint();
    EXPECT_FALSE(m->refreshTick());
    cellEditorOpen = false;
    // No read has come in since the last paint. The tick still reports a change, because the
    // cursor may follow now that no cell is being edited.
    EXPECT_TRUE(m->refreshTick());
    // 3 runners and 100 reads make row 103 the append row.
    EXPECT_EQ(m->cursor(), 103);
    paint();
    EXPECT_FALSE(m->refreshTick());  // the counts are recorded
    Settings.autoRefresh = false;
    event->setFin(120);
    EXPECT_TRUE(m->refreshTick()) << "without Auto refresh the rows still follow the event";
    EXPECT_EQ(m->cursor(), 104) << "a cursor on the append row stays on it";
    paint();
    EXPECT_FALSE(m->refreshTick());
}

// A bib typed on the empty end row while reads arrive is appended after them, whenever the
// editor last looked; an entry typed inside the list says where it went and what moved, and
// Ctrl+Z takes it out; reads that arrive below the rows in view are counted for the timer.
TEST_F(ResultsEditor, TheEndRowStaysTheEndRowAsReadsArrive) {
    Settings.autoRefresh = false;
    fill(10);
    // Row 10 is the empty row after the ten runners, so the cursor begins on the end row.
    auto m = open(kEditBibs, 10);
    auto paint = [&] { m->rows(m->top(), m->visibleRows(), 80); };
    paint();
    ASSERT_TRUE(m->followsEnd());
    // 11 chip finishers are stored before the next refresh; the timer types a bib at once.
    for (int r = 100; r <= 110; ++r) {
        event->setFin(r);
        event->setTime(kHour + r * 1000);
    }
    // No refresh lies between the reads and this line, so the cursor the editor knows is still 10.
    // A bib stored there would land in front of the eleven chip finishers.
    m->typeLine("50");
    std::vector<int> order = range(1, 10);
    for (int r = 100; r <= 110; ++r) order.push_back(r);
    order.push_back(50);
    EXPECT_EQ(finishOrder(*event), order) << "the typed bib moved the chip finishers";
    // 10 runners, 11 reads and the typed bib are 22 entries, so the append row is now row 22.
    EXPECT_EQ(m->cursor(), 22);
    EXPECT_EQ(m->insertionNote(), "") << "an appended entry needs no note";
    // The refresh keeps the cursor on the end row and the rows scrolled to it.
    event->setFin(111);
    EXPECT_TRUE(m->refreshTick());
    EXPECT_EQ(m->cursor(), 23);
    EXPECT_GE(m->top() + m->visibleRows(), 23) << "the end row is out of view";

    // The timer scrolls up: reads arriving below are counted, and marked.
    m->command(EditorCommand::First);
    // Paints once after the scroll, so that the count of new rows starts from 0 before the next
    // reads come in.
    paint();
    EXPECT_EQ(m->newBelow(), 0);
    for (int r = 112; r <= 116; ++r) event->setFin(r);
    EXPECT_TRUE(m->refreshTick());
    EXPECT_EQ(m->cursor(), 0) << "a cursor away from the end stays where the timer put it";
    // The reads 112 to 116, counted because their rows lie below the 20 in view.
    EXPECT_EQ(m->newBelow(), 5);
    EXPECT_EQ(m->newBelowMark(), "5 new below (Ctrl+End)");
    // Going to the end brings the new rows into view, and with that the count goes back to 0.
    m->command(EditorCommand::Last);
    paint();
    EXPECT_EQ(m->newBelow(), 0);
}

// A bib typed on the end row before chip reads arrive: the reads go past its place, which shows
// that it waits for a time and says so; a time typed on that row fills it, moving no other time.
TEST_F(ResultsEditor, APlaceThatReadsWentPastWaitsVisiblyAndATypedTimeFillsIt) {
    Settings.autoRefresh = false;
    const bool fractional = Settings.fractionalTimes;
    Settings.fractionalTimes = true;
    fill(10);
    auto m = open(kEditBibs, 10);
    m->typeLine("50");
    for (int r = 100; r <= 102; ++r)
        ASSERT_EQ(event->storeRead(ResultsStore::ReadKind::Finish, r, kHour + r * 1000), ResultsStore::ReadStore::Ok);
    std::vector<int> order = range(1, 10);
    // Runner 50 has place 11 without a time. The reads bring runner and time as a pair and so take
    // places 12 to 14 instead of giving him their times.
    order.insert(order.end(), {50, 100, 101, 102});
    EXPECT_EQ(finishOrder(*event), order);
    // A time of 0 in the middle of the list marks a place that waits for its time.
    EXPECT_EQ(event->getTime(11), 0);
    // Runner 100 is at place 12, hence r - 88.
    for (int r = 100; r <= 102; ++r) EXPECT_EQ(event->getTime(r - 88), kHour + r * 1000) << r;

    const std::vector<EditorRow> rows = m->rows(10, 2, 80);
    EXPECT_EQ(rows[0].timeText, "--:--:--.--") << "the waiting place looks like a time";
    // kHour + 100000 is 460000 hundredths, 4600 s or 1:16:40.
    EXPECT_EQ(rows[1].timeText, "01:16:40.00");
    EXPECT_EQ(m->waitsLine(), "Place 11 (50) waits for a time: 3 reads went past it");

    m->command(EditorCommand::ModeTimes);
    // Row 10 is place 11, the waiting one.
    m->scrollTo(10);
    ASSERT_EQ(m->cursor(), 10);
    m->typeLine("1:01:45");
    std::vector<int> timesAfter;
    for (int i = 1; i <= 10; ++i) timesAfter.push_back(kHour + i * 1000);
    // 1:01:45 is kHour + 10500. It takes the place of the 0, so the list keeps 14 times and those
    // of the three reads stay beside their runners.
    timesAfter.insert(timesAfter.end(), {kHour + 10500, kHour + 100000, kHour + 101000, kHour + 102000});
    EXPECT_EQ(times(*event), timesAfter) << "the typed time moved the later times";
    EXPECT_EQ(m->insertionNote(), "");
    EXPECT_EQ(m->waitsLine(), "");
    Settings.fractionalTimes = fractional;
}

// Ctrl+Enter on the end row of the times, then a chip read before the line: the read's time
// goes in before the placeholder, so the line (meant for the placeholder's place) is refused
// with a word, no new placeholder follows it, and ending the edit never takes out the read.
TEST_F(ResultsEditor, AnInsertionEndedAfterAReadMovedItsPlaceholderKeepsTheRead) {
    Settings.autoRefresh = false;
    fill(3);
    auto m = open(kEditTimes, 3);
    m->command(EditorCommand::Last);
    m->command(EditorCommand::Insert);
    ASSERT_TRUE(m->inPlaceEdit().open);
    // The placeholder counts as a time, so three stored times and the open insertion make 4.
    ASSERT_EQ(event->getN_times(), 4);
    ASSERT_EQ(event->storeRead(::ResultsStore::ReadKind::Finish, 9, kHour + 9000), ::ResultsStore::ReadStore::Ok);
    // Runner 9 is the fourth finisher, so his time has to stand at place 4. It goes in there and
    // the placeholder is pushed on to place 5.
    ASSERT_EQ(event->getTime(4), kHour + 9000);
    m->setInPlaceText("1:01:40");
    m->command(EditorCommand::Return);
    EXPECT_NE(boxTexts().at(0).find("Place 4 has changed since it was shown"), std::string::npos) << boxTexts().at(0);
    EXPECT_FALSE(m->inPlaceEdit().open);
    // The refused line is kept on the command line, so the user does not have to type it again.
    EXPECT_EQ(m->commandLineText(), "1:01:40");
    // One more command after the edit has ended. If the leftover placeholder were taken out by its
    // old number, place 4, the read's time would go instead.
    m->command(EditorCommand::Home);
    EXPECT_EQ(finishOrder(*event), (std::vector<int>{1, 2, 3, 9}));
    EXPECT_EQ(event->getTime(4), kHour + 9000) << "the read's time was taken out";
}

TEST_F(ResultsEditor, AnEntryTypedInsideTheListSaysWhereItWentAndCtrlZTakesItOut) {
    struct Case {
        const char* name;
        int mode;
        const char* line;
        std::vector<int> order, timesAfter;
        const char* note;
    };
    // The entry goes in at the cursor, row 1 or place 2, so 4 - 1 = 3 entries move down. In Bibs
    // the times stay where they are and in Times the runners do; in Both they move together.
    const std::vector<Case> cases = {
        {"bibs",
         kEditBibs,
         "50",
         {1, 50, 2, 3, 4},
         {kHour + 1000, kHour + 2000, kHour + 3000, kHour + 4000},
         "50 inserted at place 2: the 3 finishers from there moved down one (Ctrl+Z: undo)"},
        {"times",
         kEditTimes,
         "1:00:15",
         range(1, 4),
         {kHour + 1000, kHour + 1500, kHour + 2000, kHour + 3000, kHour + 4000},
         "01:00:15.00 inserted at place 2: the 3 later times moved down one (Ctrl+Z: undo)"},
        {"both",
         kEditBoth,
         "50 1:00:15",
         {1, 50, 2, 3, 4},
         {kHour + 1000, kHour + 1500, kHour + 2000, kHour + 3000, kHour + 4000},
         "50 01:00:15.00 inserted at place 2: the 3 finishers from there moved down one with their times (Ctrl+Z: "
         "undo)"},
    };
    const bool fractional = Settings.fractionalTimes;
    Settings.fractionalTimes = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        free_events();
        event = addEvent("5K", 1000);
        fill(4);
        auto m = open(c.mode, 1);
        m->typeLine(c.line);
        EXPECT_EQ(finishOrder(*event), c.order);
        EXPECT_EQ(times(*event), c.timesAfter);
        EXPECT_EQ(m->insertionNote(), c.note);
        const std::vector<std::string> status = m->statusLines();
        // The note has to reach the lines the user sees, not just insertionNote().
        EXPECT_NE(std::find(status.begin(), status.end(), c.note), status.end()) << "the note is not shown";
        // The command that brings back a deleted row also takes out an entry just typed, whichever
        // of the two came last in the list's history here.
        m->command(EditorCommand::UndoDelete);
        EXPECT_EQ(finishOrder(*event), range(1, 4)) << "Ctrl+Z left the entry in";
        EXPECT_EQ(times(*event), (std::vector<int>{kHour + 1000, kHour + 2000, kHour + 3000, kHour + 4000}));
        // Back on the row where the entry was typed.
        EXPECT_EQ(m->cursor(), 1);
        EXPECT_EQ(m->insertionNote(), "");
    }
    Settings.fractionalTimes = fractional;
}

TEST_F(ResultsEditor, ChipFilesAreChosenSavedAndLoaded) {
    const std::string chips = dir.folder() + "reads.txt";
    qvtest::writeFile(chips, "read1\r\nread2\r\n");
    std::vector<std::string> fed;
    qvtest::ScriptedEventTiming timing;
    timing.chipLine = [&](const std::string& line, EventResults* e) {
        EXPECT_EQ(e, event);
        fed.push_back(line);
        return false;
    };
    // Puts the scripted timing in the slot for as long as this object lives, so the lines of the
    // chip file end in the function above and not in a real timing.
    qvtest::ScopedInstall<RaceParts> installed(racePartsSlot(), timing);
    EditorCallbacks callbacks;
    callbacks.chooseChipFiles = [&](const std::string&) {
        return std::optional<std::vector<std::string>>(std::vector<std::string>{chips});
    };
    auto m = open(kEditBoth, 0, callbacks);
    m->command(EditorCommand::LoadChipFile);
    // The lines arrive one by one in the order of the file, without their CR LF.
    EXPECT_EQ(fed, (std::vector<std::string>{"read1", "read2"}));
    ASSERT_TRUE(event->chipFiles);
    EXPECT_EQ(event->chipFiles->text, chips);
    // The choice is written to the event's own file in the race folder, so it lasts beyond this
    // editor. The file name alone is searched for, as the folder may be written in another form.
    EXPECT_NE(fileBytes(raceFolder + "5K.INI").find("reads.txt"), std::string::npos);
}

TEST_F(ResultsEditor, CommandsChangeWhatTheySayOrRefuse) {
    struct Case {
        const char* name;
        int mode, finishers, timesCount, cursor;
        EditorCommand command;
        std::vector<BoxAnswer> answers;
        std::vector<int> order;
        size_t timesAfter;
        std::string box;
    };
    // Erasing starts at the cursor's own row: row 2 is place 3, so places 1 and 2 remain. In mode
    // Times the runners stay and the three times above row 3 remain. For the times the count alone
    // is compared.
    const std::vector<Case> cases = {
        {"sort with different counts is refused",
         kEditBoth,
         4,
         3,
         0,
         EditorCommand::SortByTime,
         {},
         range(1, 4),
         3,
         "Can only sort if you have the\nsame number of bibs as times"},
        {"sort of an empty event is refused",
         kEditBoth,
         0,
         0,
         0,
         EditorCommand::SortByBib,
         {},
         {},
         0,
         "Can't sort empty times"},
        {"erase from the cursor on Yes",
         kEditBoth,
         5,
         5,
         2,
         EditorCommand::EraseFromCursor,
         {BoxAnswer::Yes},
         {1, 2},
         2,
         "Okay to erase from highlight on?"},
        {"erase refused on No",
         kEditBoth,
         5,
         5,
         2,
         EditorCommand::EraseFromCursor,
         {BoxAnswer::No},
         range(1, 5),
         5,
         "Okay to erase from highlight on?"},
        {"erase of the times only",
         kEditTimes,
         5,
         5,
         3,
         EditorCommand::EraseFromCursor,
         {BoxAnswer::Yes},
         range(1, 5),
         3,
         "Okay to erase from highlight on?"},
        {"Alt+Up exchanges with the row above", kEditBibs, 3, 3, 2, EditorCommand::MoveUp, {}, {1, 3, 2}, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        free_events();
        event = addEvent("5K", 1000);
        ui::HeadlessUi::instance().reset();
        fill(c.finishers, c.timesCount);
        auto m = open(c.mode, c.cursor);
        for (BoxAnswer a : c.answers) ui::HeadlessUi::instance().scriptAnswer(a);
        m->command(c.command);
        EXPECT_EQ(finishOrder(*event), c.order);
        EXPECT_EQ(times(*event).size(), c.timesAfter);
        const auto shown = boxTexts();
        EXPECT_EQ(shown.empty() ? std::string() : shown.back(), c.box);
    }
}

TEST_F(ResultsEditor, MergeModeRefusesARunnerOfAnotherEvent) {
    EventResults* other = addEvent("10K", 100);
    other->setFin(7);
    other->setFin(8);
    // In merge mode a runner who already has a place in another event may not be stored here as
    // well; runner 7 holds place 1 of the 10K and runner 8 place 2.
    Settings.mergeMode = true;
    Settings.popupForDuplicates = true;
    auto m = open(kEditBibs, 0);
    m->typeLine("8");
    EXPECT_TRUE(finishOrder(*event).empty());
    EXPECT_EQ(boxes().back().text, "8 also finished in place 2 in event 10K.");
    // Without the pop-up the message waits for the status lines.
    Settings.popupForDuplicates = false;
    m->typeLine("7");
    EXPECT_EQ(m->statusLines().back(), "7 also finished in place 1 in event 10K.");
    // Runner 9 is in neither event and is stored, so the two refusals were about the runners and
    // not about the mode.
    m->typeLine("9");
    EXPECT_EQ(finishOrder(*event), (std::vector<int>{9}));
}

TEST_F(ResultsEditor, SelectTimingStampsTheInternalClock) {
    auto m = open(kEditBoth, 0);
    m->command(EditorCommand::SelectTiming);
    EXPECT_TRUE(event->selectTiming());
    // The clock supplies the times here, so the editor goes to Bibs, where a line is a number
    // alone.
    EXPECT_EQ(m->mode(), kEditBibs);
    // Moved back by 5000 ms, so the stamp must be at least 500 hundredths. The upper limit of
    // 6000, one minute, leaves room for a slow run.
    internalTimer = tickCountMs() - 5000;  // started five seconds ago
    m->typeLine("12");
    // 0 stands for a clock that is not running; it is set before the checks so that one that fails
    // does not leave the clock on.
    internalTimer = 0;
    EXPECT_EQ(finishOrder(*event), (std::vector<int>{12}));
    ASSERT_EQ(event->getN_times(), 1);
    EXPECT_GE(event->getTime(1), 500);
    EXPECT_LT(event->getTime(1), 6000);
    // While the clock runs, Times and Both keep the mode on Bibs.
    internalTimer = tickCountMs();
    m->command(EditorCommand::ModeBoth);
    internalTimer = 0;
    EXPECT_EQ(m->mode(), kEditBibs);
}

TEST_F(ResultsEditor, TypedUnknownBibIsAddedOrWithoutPutDbStoresNothing) {
    // With "'Not found' runners added" the race gets the runner, who is placed.
    Settings.notFoundAdded = true;
    Settings.popupForDuplicates = false;
    // Records are numbered from 0, so the count before the add is also the number the new runner
    // gets, and that number is what the finish order holds.
    const int records = db.recordCount();
    auto m = open(kEditBibs, 0);
    m->typeLine("999");
    EXPECT_EQ(db.recordCount(), records + 1);
    EXPECT_EQ(finishOrder(*event), (std::vector<int>{records}));

    // Records that take no runner (a store without put_db): the line stores nothing and says so.
    qvtest::ViewRecords noPutDb{*resultsDatabase()};
    // These records read like the real ones but offer no way to add a runner.
    installRecordStore(&noPutDb);
    m->typeLine("998");
    // Taken out again before the checks, because noPutDb is local to this test and the installed
    // pointer must not outlive it.
    installRecordStore(nullptr);
    // The finish order still holds the first runner alone: an entry that could not get a record
    // leaves no place behind.
    EXPECT_EQ(finishOrder(*event), (std::vector<int>{records}));
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().back().text, "Number 998 could not be added to the database.");
}

}  // namespace
