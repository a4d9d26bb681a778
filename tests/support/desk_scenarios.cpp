#include "support/desk_scenarios.h"

#include "racedb/event_results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace qvtest {

ui::BoxAnswer DeskBoxes::showMessageBox(ui::BoxKind kind, const std::string& caption, const std::string& text) {
    const ui::BoxAnswer answer = HeadlessUi::showMessageBox(kind, caption, text);
    if (whileUp) std::exchange(whileUp, nullptr)();
    if (kind == ui::BoxKind::YesNoDefaultNo || kind == ui::BoxKind::SirenYesNo) return ui::BoxAnswer::Yes;
    return answer;
}

bool DeskBoxes::said(const std::string& text) {
    const std::vector<ShownBox> shown = boxes();
    return std::any_of(shown.begin(), shown.end(),
                       [&](const ShownBox& b) { return b.text.find(text) != std::string::npos; });
}

namespace {

using Kind = ResultsStore::ReadKind;

constexpr int kHour = 360000;
// Runner n's time in the places a scenario starts from.
constexpr int at(int n) { return kHour + n * 100; }

constexpr const char* kChanged = "has changed since it was shown (another desk or a read changed it)";
// What the editor says where it refuses an edit: none of them shows where a scenario says
// nothing, and one box at most says one.
constexpr const char* kRefusals[] = {"has changed since it was shown", "was not put back", "would part", "negative",
                                     "below 0"};

// The places a scenario starts from: runners 1 .. 4, each at(n), from chip reads (each place
// together) or typed; runners 1 .. 4 from bib lines, waiting for their push-button times; or
// none.
enum class Start { Chips, Typed, BibLines, Empty };

// One scenario's run: the editor, the other desk and the boxes.
class DeskRun {
public:
    DeskRun(DeskSides& sides, DeskBoxes& boxes, ResultsEditorModel& editor)
        : editor(editor), other(sides.otherDesk()), sides(sides), boxes(boxes) {}

    ResultsEditorModel& editor;
    EventResults& other;
    DeskSides& sides;
    DeskBoxes& boxes;

    // The rows painted, as the window paints them after a key.
    void paint() { editor.rows(editor.top(), 40, 80); }
    // The cursor to a place, the rows painted there.
    void to(int place) {
        editor.typeLine("#" + std::to_string(place));
        paint();
    }
    // A line of runner n's bib and a time.
    std::string line(int n, const std::string& time) { return sides.bib(n) + " " + time; }
    // The other desk's change made while the next box of the editor is up.
    void underBox(std::function<void(DeskRun&)> change) {
        boxes.whileUp = [this, change = std::move(change)] { change(*this); };
    }
    // Ctrl+Z, the boxes before it forgotten: it says nothing unless it puts nothing back.
    void undo() {
        boxes.reset();
        editor.command(EditorCommand::UndoDelete);
        undone = true;
    }
    bool undone = false;
    // A box has said the text since the boxes were last forgotten; they are forgotten now.
    void expectSaid(const char* text) {
        EXPECT_TRUE(boxes.said(text)) << "nothing said \"" << text << "\"";
        boxes.reset();
    }

    // The event's runners (as scenario runners) and times now, as the other desk reads them.
    std::vector<int> runners() {
        const int n = other.getN_bibs();
        std::vector<int> records = other.getFinsInNewlyAllocatedArray(0, n).value_or(std::vector<int>{-99});
        for (int& r : records)
            for (int k = 1; k <= 20; ++k)
                if (sides.runner(k) == r) {
                    r = k;
                    break;
                }
        return records;
    }
    std::vector<int> times() {
        return other.getTimesInNewlyAllocatedArray(0, other.getN_times()).value_or(std::vector<int>{-99});
    }

    // ---- The other desk's changes ----
    // Place 1 (runner 1) taken out.
    void firstOut() { EXPECT_EQ(other.deletePlace(1, sides.runner(1)), kResultsOk); }
    // A typed place of runner n at place 1.
    void placeAbove(int n, int time) { EXPECT_EQ(other.insertPlace(1, sides.runner(n), time, 0), kResultsOk); }
    // A typed place of runner n after the last.
    void placeAtEnd(int n) {
        EXPECT_EQ(other.insertPlace(other.getN_bibs() + 1, sides.runner(n), at(n), 0), kResultsOk);
    }
    // A chip read of runner n at at(n).
    void chipRead(int n) { EXPECT_EQ(sides.read(Kind::Finish, sides.runner(n), at(n)), ResultsStore::ReadStore::Ok); }
};

struct DeskScenario {
    const char* name;
    Start start;
    EditorCommand mode;  // F3, F4, F5
    int place;           // the cursor's place, the rows painted there
    std::function<void(DeskRun&)> act;
    std::vector<int> runners, times;   // the event's afterwards
    const char* said = nullptr;        // what a box said (since the act last checked); null: no refusal
    bool undoes = false;               // the editor puts back with Ctrl+Z (on a workstation, as QVServer's)
    std::vector<unsigned> marks = {};  // the places' marks afterwards, where given
    int changes = -1;                  // the changing requests sent from countChanges() on, where counted
};

// Keys whose box is up while the other desk takes place 1 out; keys pressed after it did,
// the rows painted before.
std::function<void(DeskRun&)> underBoxFirstOut(EditorCommand key) {
    return [key](DeskRun& r) {
        r.underBox([](DeskRun& d) { d.firstOut(); });
        r.editor.command(key);
    };
}
std::function<void(DeskRun&)> afterPaintFirstOut(EditorCommand key) {
    return [key](DeskRun& r) {
        r.firstOut();
        r.editor.command(key);
    };
}
// Ctrl+Enter puts a placeholder in at place 2; the other desk changes the places; Esc takes
// out the placeholder alone, wherever it stands.
std::function<void(DeskRun&)> cancelledInsertion(std::function<void(DeskRun&)> meanwhile) {
    return [meanwhile = std::move(meanwhile)](DeskRun& r) {
        r.editor.command(EditorCommand::Insert);
        ASSERT_TRUE(r.editor.inPlaceEdit().open);
        ASSERT_TRUE(r.other.getFin(2) == -1 || r.other.getTime(2) == -1) << "no placeholder at place 2";
        meanwhile(r);
        r.editor.command(EditorCommand::EditCancelled);
    };
}
// Ctrl+Enter at place 2 among runners who wait for their push-button times; two such times
// come while its box is up and go to the runners who wait, past the placeholder row; then
// `then` (Esc, or a number typed into the row).
std::function<void(DeskRun&)> pushTimesPastAnInsertion(std::function<void(DeskRun&)> then) {
    return [then = std::move(then)](DeskRun& r) {
        r.editor.command(EditorCommand::Insert);
        ASSERT_TRUE(r.editor.inPlaceEdit().open);
        ASSERT_EQ(r.other.getFin(2), -1) << "no placeholder at place 2";
        for (int n : {1, 2}) EXPECT_EQ(r.sides.read(Kind::TimeOnly, 0, at(n)), ResultsStore::ReadStore::Ok);
        then(r);
    };
}
// Ctrl+Enter after the other desk took place 1 out since the paint: nothing goes in.
void insertionAfterAPaint(DeskRun& r) {
    r.firstOut();
    r.editor.command(EditorCommand::Insert);
    EXPECT_FALSE(r.editor.inPlaceEdit().open) << "a placeholder went in at a place that changed";
}
// Alt+Down or Alt+Up after the other desk corrected place 2 since the paint: nothing moves;
// painted again, the key moves the places.
std::function<void(DeskRun&)> moveAfterACorrection(EditorCommand key) {
    return [key](DeskRun& r) {
        ASSERT_EQ(r.other.setFin(2, r.sides.runner(9)), kResultsOk);
        r.editor.command(key);
        r.expectSaid(kChanged);
        EXPECT_EQ(r.runners(), (std::vector<int>{1, 9, 3, 4}));
        EXPECT_EQ(r.times(), (std::vector<int>{at(1), at(2), at(3), at(4)}));
        r.paint();
        r.editor.command(key);
        EXPECT_EQ(r.editor.cursor(), key == EditorCommand::MoveDown ? 2 : 0) << "the cursor did not go with the row";
    };
}
// F2 on place 2 while the other desk puts a place in above it (runner 9 at 10) under its box.
void deleteUnderPlaceAbove(DeskRun& r) {
    r.underBox([](DeskRun& d) { d.placeAbove(9, 10); });
    r.editor.command(EditorCommand::Delete);
}
// F2 on place 2; the other desk puts a place in above it (runner 9) before Ctrl+Z.
void deleteThenPlaceAbove(DeskRun& r) {
    r.editor.command(EditorCommand::Delete);
    r.placeAbove(9, kHour + 50);
    r.undo();
}

const std::vector<DeskScenario>& scenarios() {
    using C = EditorCommand;
    const std::vector<int> all{at(1), at(2), at(3), at(4)}, lastThree{at(2), at(3), at(4)};
    const std::vector<int> placeAboveTimes{10, at(1), at(2), at(3), at(4)};
    // clang-format off
    static const std::vector<DeskScenario> table{
        // ---- An edit whose place the other desk changed: nothing changes, and he is told ----
        {"F5: a line whose box is up while place 1 goes", Start::Chips, C::ModeBoth, 2,
         [](DeskRun& r) {
             // Below place 1's time: a box asks (QVServer) or warns (a workstation).
             const std::string line = r.line(9, "0:00:00.05");
             r.underBox([](DeskRun& d) { d.firstOut(); });
             r.editor.typeLine(line);
             EXPECT_EQ(r.editor.commandLineText(), line) << "the line is kept";
         },
         {2, 3, 4}, lastThree, kChanged, false, {1, 1, 1}},
        {"F5: a line whose box is up while a place comes at the end", Start::Chips, C::ModeBoth, 2,
         [](DeskRun& r) {
             r.underBox([](DeskRun& d) { d.placeAtEnd(5); });
             r.editor.typeLine(r.line(9, "0:00:00.05"));
             EXPECT_EQ(r.editor.commandLineText(), "");
         },
         {1, 9, 2, 3, 4, 5}, {at(1), 5, at(2), at(3), at(4), at(5)}},
        {"F5: F2 while delete? is up", Start::Chips, C::ModeBoth, 2, underBoxFirstOut(C::Delete), {2, 3, 4}, lastThree,
         kChanged, false, {1, 1, 1}},
        {"F4: F2 on a time alone while delete? is up", Start::Chips, C::ModeTimes, 2,
         [](DeskRun& r) {
             ASSERT_EQ(r.other.setTime(at(9)), kResultsOk);  // a time alone at place 5
             r.to(5);
             r.underBox([](DeskRun& d) { d.firstOut(); });
             r.editor.command(EditorCommand::Delete);
             EXPECT_EQ(r.times().back(), at(9)) << "the time alone was deleted unseen";
             EXPECT_TRUE(r.other.deleteTime(4));
         },
         {2, 3, 4}, lastThree, kChanged, false, {1, 1, 1}},
        {"F3: F2 while a place is put in above under its box", Start::Typed, C::ModeBibs, 2, deleteUnderPlaceAbove,
         {9, 1, 2, 3, 4}, placeAboveTimes, kChanged},
        {"F4: F2 while a place is put in above under its box", Start::Typed, C::ModeTimes, 2, deleteUnderPlaceAbove,
         {9, 1, 2, 3, 4}, placeAboveTimes, kChanged},
        {"F5: F2 while a place is put in above under its box", Start::Typed, C::ModeBoth, 2, deleteUnderPlaceAbove,
         {9, 1, 2, 3, 4}, placeAboveTimes, kChanged},
        {"F3: F2 on the place as seen deletes its number", Start::Typed, C::ModeBibs, 2,
         [](DeskRun& r) { r.editor.command(EditorCommand::Delete); }, {1, 3, 4}, all},
        {"F4: F2 on the place as seen deletes its time", Start::Typed, C::ModeTimes, 2,
         [](DeskRun& r) { r.editor.command(EditorCommand::Delete); }, {1, 2, 3, 4}, {at(1), at(3), at(4)}},
        {"F5: F2 on the place as seen deletes it whole", Start::Typed, C::ModeBoth, 2,
         [](DeskRun& r) { r.editor.command(EditorCommand::Delete); }, {1, 3, 4}, {at(1), at(3), at(4)}},
        {"F5: Alt+F2 while its box is up", Start::Chips, C::ModeBoth, 2, underBoxFirstOut(C::EraseFromCursor),
         {2, 3, 4}, lastThree, kChanged, false, {1, 1, 1}},
        {"F5: Alt+F2 while a place comes at the end, then once painted again", Start::Typed, C::ModeBoth, 2,
         [](DeskRun& r) {
             r.underBox([](DeskRun& d) { d.placeAtEnd(9); });
             r.editor.command(EditorCommand::EraseFromCursor);
             r.expectSaid(kChanged);
             EXPECT_EQ(r.runners(), (std::vector<int>{1, 2, 3, 4, 9})) << "a place was erased unseen";
             r.paint();
             r.editor.command(EditorCommand::EraseFromCursor);
         },
         {1}, {at(1)}},
        {"F5: Alt+Down after a paint", Start::Chips, C::ModeBoth, 2, afterPaintFirstOut(C::MoveDown), {2, 3, 4},
         lastThree, kChanged, false, {1, 1, 1}},
        {"F5: Alt+Up after a paint", Start::Chips, C::ModeBoth, 2, afterPaintFirstOut(C::MoveUp), {2, 3, 4},
         lastThree, kChanged, false, {1, 1, 1}},
        {"F5: Alt+Down after a correction, then once painted again", Start::Typed, C::ModeBoth, 2,
         moveAfterACorrection(C::MoveDown), {1, 3, 9, 4}, {at(1), at(3), at(2), at(4)}},
        {"F5: Alt+Up after a correction, then once painted again", Start::Typed, C::ModeBoth, 2,
         moveAfterACorrection(C::MoveUp), {9, 1, 3, 4}, {at(2), at(1), at(3), at(4)}},

        // ---- The insertion's placeholder: put in as seen, taken out alone ----
        {"F5: Ctrl+Enter after a paint", Start::Chips, C::ModeBoth, 2, insertionAfterAPaint, {2, 3, 4}, lastThree,
         kChanged, false, {1, 1, 1}},
        {"F3: Ctrl+Enter after a paint over typed places", Start::Typed, C::ModeBibs, 2, insertionAfterAPaint,
         {2, 3, 4}, lastThree, kChanged},
        {"F5: Ctrl+Enter, then Esc after place 1 went", Start::Chips, C::ModeBoth, 2,
         cancelledInsertion([](DeskRun& r) { r.firstOut(); }), {2, 3, 4}, lastThree, nullptr, false, {1, 1, 1}},
        {"F3: Ctrl+Enter, then Esc after place 1 went", Start::Chips, C::ModeBibs, 2,
         cancelledInsertion([](DeskRun& r) { r.firstOut(); }), {2, 3, 4}, lastThree, nullptr, false, {1, 1, 1}},
        {"F3: Ctrl+Enter, then Esc after place 1 went, over typed places", Start::Typed, C::ModeBibs, 2,
         cancelledInsertion([](DeskRun& r) { r.firstOut(); }), {2, 3, 4}, lastThree, nullptr, false, {0, 0, 0}},
        {"F4: Ctrl+Enter, then Esc after place 1 went, over typed places", Start::Typed, C::ModeTimes, 2,
         cancelledInsertion([](DeskRun& r) { r.firstOut(); }), {2, 3, 4}, lastThree, nullptr, false, {0, 0, 0}},
        {"F3: Ctrl+Enter, then Esc after a place was put in above", Start::Typed, C::ModeBibs, 2,
         cancelledInsertion([](DeskRun& r) { r.placeAbove(9, 10); }), {9, 1, 2, 3, 4}, placeAboveTimes},
        {"F4: Ctrl+Enter, then Esc after a place was put in above", Start::Typed, C::ModeTimes, 2,
         cancelledInsertion([](DeskRun& r) { r.placeAbove(9, 10); }), {9, 1, 2, 3, 4}, placeAboveTimes},
        {"F5: Ctrl+Enter, then Esc after a place was put in above", Start::Typed, C::ModeBoth, 2,
         cancelledInsertion([](DeskRun& r) { r.placeAbove(9, 10); }), {9, 1, 2, 3, 4}, placeAboveTimes},

        // Push-button times that come while the insertion is open go to the runners who wait:
        // Esc leaves each with his own and the next time for runner 3; a number typed into the
        // row goes in there, and the times pair in order with the runners as they stand.
        {"F3: Ctrl+Enter, two push-button times, Esc", Start::BibLines, C::ModeBibs, 2,
         pushTimesPastAnInsertion([](DeskRun& r) { r.editor.command(EditorCommand::EditCancelled); }),
         {1, 2, 3, 4}, {at(1), at(2)}, nullptr, false, {kPlaceBibLine, kPlaceBibLine, kPlaceBibLine, kPlaceBibLine}},
        {"F3: Ctrl+Enter, two push-button times, a number typed into the row", Start::BibLines, C::ModeBibs, 2,
         pushTimesPastAnInsertion([](DeskRun& r) {
             r.editor.setInPlaceText(r.sides.bib(9));
             r.editor.command(EditorCommand::Return);
             r.editor.command(EditorCommand::EditCancelled);
         }),
         {1, 9, 2, 3, 4}, {at(1), at(2)}},

        // ---- Ctrl+Z: back between the neighbours it had, or nothing with what changed ----
        {"F5: Ctrl+Z after a place was put in above", Start::Chips, C::ModeBoth, 2,
         [](DeskRun& r) {
             r.editor.command(EditorCommand::Delete);
             r.placeAbove(9, kHour + 50);
             r.sides.countChanges();
             r.undo();
         },
         {9, 1, 2, 3, 4}, {kHour + 50, at(1), at(2), at(3), at(4)}, nullptr, true, {0, 1, 1, 1, 1}, 1},
        {"F5: Ctrl+Z on the last place after place 1 went and reads came", Start::Chips, C::ModeBoth, 4,
         [](DeskRun& r) {
             r.editor.command(EditorCommand::Delete);
             r.firstOut();
             r.chipRead(5);
             r.chipRead(6);
             r.undo();
         },
         {2, 3, 4, 5, 6}, {at(2), at(3), at(4), at(5), at(6)}, nullptr, true, {1, 1, 1, 1, 1}},
        {"F5: Ctrl+Z after the place before went", Start::Chips, C::ModeBoth, 2,
         [](DeskRun& r) {
             r.editor.command(EditorCommand::Delete);
             r.firstOut();
             r.sides.countChanges();
             r.undo();
         },
         {3, 4}, {at(3), at(4)}, "which came before it, is no longer in the results", true, {1, 1}, 1},
        {"F5: Ctrl+Z after the timer's own Alt+Up beside it", Start::Chips, C::ModeBoth, 3,
         [](DeskRun& r) {
             r.editor.command(EditorCommand::Delete);
             r.to(2);
             r.editor.command(EditorCommand::MoveUp);
             r.undo();
             EXPECT_FALSE(r.boxes.said("desk")) << "another desk was named where there is none";
             EXPECT_FALSE(r.boxes.said("a read")) << "a read was named where there is none";
         },
         {2, 1, 4}, {at(2), at(1), at(4)}, "which came before it, is at place 1 now", true},
        {"F5: Ctrl+Z after the timer's own correction of the time before it", Start::Chips, C::ModeBoth, 3,
         [](DeskRun& r) {
             r.editor.command(EditorCommand::Delete);
             r.to(2);
             r.editor.command(EditorCommand::Edit);
             r.editor.setInPlaceText(r.line(2, "1:00:05"));
             r.editor.command(EditorCommand::Return);
             r.editor.command(EditorCommand::EditCancelled);
             r.undo();
         },
         {1, 2, 4}, {at(1), at(5), at(4)}, "which came before it, is at place 2 now with 01:00:05.00", true},
        {"F3: Ctrl+Z over typed places after a place was put in above", Start::Typed, C::ModeBibs, 2,
         deleteThenPlaceAbove, {9, 1, 2, 3, 4}, {kHour + 50, at(1), at(2), at(3), at(4)}, nullptr, true},
        {"F4: Ctrl+Z over typed places after a place was put in above", Start::Typed, C::ModeTimes, 2,
         deleteThenPlaceAbove, {9, 1, 2, 3, 4}, {kHour + 50, at(1), at(2), at(3), at(4)}, nullptr, true},
        {"F3: Ctrl+Z over typed places after a chip read", Start::Typed, C::ModeBibs, 2,
         [](DeskRun& r) {
             r.editor.command(EditorCommand::Delete);
             r.chipRead(5);
             r.undo();
         },
         {1, 3, 4, 5}, {at(1), at(2), at(3), at(5), at(4)}, "the numbers after it would move down one", true},
        // The time goes back into runner 4's place, which waits since the read went past it.
        {"F4: Ctrl+Z over typed places after a chip read", Start::Typed, C::ModeTimes, 2,
         [](DeskRun& r) {
             r.editor.command(EditorCommand::Delete);
             r.chipRead(5);
             r.undo();
         },
         {1, 2, 3, 4, 5}, {at(1), at(2), at(3), at(4), at(5)}, nullptr, true, {0, 0, 0, 0, 1}},

        // ---- Block commands the event refuses are told ----
        {"F4: @SUB that would make a time negative", Start::Chips, C::ModeTimes, 2,
         [](DeskRun& r) { r.editor.typeLine("@SUB 2:00:00 1 4"); }, {1, 2, 3, 4}, all,
         "would make the time of place 1 ("},
        {"F5: @ADD of a time that would make one negative", Start::Chips, C::ModeBoth, 2,
         [](DeskRun& r) { r.editor.typeLine("@ADD -2:00:00 3 4"); }, {1, 2, 3, 4}, all,
         "would make the time of place 3 ("},
        {"F4: @TIME below 0", Start::Typed, C::ModeTimes, 2,
         [](DeskRun& r) { r.editor.typeLine("@TIME -0:00:05 1 4"); }, {1, 2, 3, 4}, all, "cannot set a time below 0"},

        // ---- A desk's correction keeps the place's marks ----
        // Bib lines of 9, 2 and 3; the other desk corrects 9 to 1 (setFin), then runner 1's own
        // read fills his place: the push-button time that comes for him is used up there, and
        // 2 and 3 get their own.
        {"a bib line's runner corrected by setFin keeps his push-button time", Start::Empty, C::ModeBibs, 1,
         [](DeskRun& r) {
             for (int n : {9, 2, 3})
                 EXPECT_EQ(r.sides.read(Kind::RunnerOnly, r.sides.runner(n), 0), ResultsStore::ReadStore::Ok);
             ASSERT_EQ(r.other.setFin(1, r.sides.runner(1)), kResultsOk);
             EXPECT_EQ(r.sides.read(Kind::Finish, r.sides.runner(1), kHour + 50), ResultsStore::ReadStore::Ok);
             for (int i = 1; i <= 3; ++i) (void)r.sides.read(Kind::TimeOnly, 0, kHour + i * 100);
         },
         {1, 2, 3}, {kHour + 50, kHour + 200, kHour + 300}},
    };
    // clang-format on
    return table;
}

// The 5K holds the scenario's first places and nothing else.
void startFrom(DeskSides& sides, Start start) {
    EventResults& other = sides.otherDesk();
    ASSERT_TRUE(other.setN_bibs(0, true));
    ASSERT_TRUE(other.setN_times(0, true));
    if (start == Start::Empty) return;
    if (start == Start::BibLines) {
        for (int n = 1; n <= 4; ++n)
            ASSERT_EQ(sides.read(ResultsStore::ReadKind::RunnerOnly, sides.runner(n), 0), ResultsStore::ReadStore::Ok);
        return;
    }
    for (int n = 1; n <= 4; ++n)
        ASSERT_EQ(other.insertPlace(n, sides.runner(n), at(n), start == Start::Chips ? kPlaceTogether : 0u),
                  kResultsOk);
}

}  // namespace

void runDeskScenarios(DeskSides& sides, DeskBoxes& boxes) {
    for (const DeskScenario& s : scenarios()) {
        SCOPED_TRACE(s.name);
        boxes.whileUp = nullptr;
        ASSERT_NO_FATAL_FAILURE(startFrom(sides, s.start));
        ResultsEditorModel editor(sides.editorEvent(), 0, EditorCallbacks{}, sides.editorProfile(s.undoes));
        ASSERT_TRUE(editor.setup());
        editor.setVisibleRows(40);
        editor.command(s.mode);
        DeskRun run(sides, boxes, editor);
        run.to(s.place);
        EXPECT_EQ(editor.cursor(), std::max(s.place - 1, 0));
        boxes.reset();
        s.act(run);
        boxes.whileUp = nullptr;

        EXPECT_EQ(run.runners(), s.runners);
        EXPECT_EQ(run.times(), s.times);
        const std::vector<ui::HeadlessUi::ShownBox> shown = boxes.boxes();
        const long refusals = std::count_if(shown.begin(), shown.end(), [](const ui::HeadlessUi::ShownBox& b) {
            return std::any_of(std::begin(kRefusals), std::end(kRefusals),
                               [&](const char* words) { return b.text.find(words) != std::string::npos; });
        });
        if (s.said) {
            EXPECT_TRUE(boxes.said(s.said)) << "nothing said \"" << s.said << "\"";
            EXPECT_EQ(refusals, 1) << "one refusal, said once";
        } else {
            EXPECT_EQ(refusals, 0) << "a refusal was said: " << (shown.empty() ? "" : shown.back().text);
        }
        if (run.undone) {
            EXPECT_EQ(shown.size(), s.said ? 1u : 0u) << "Ctrl+Z's boxes";
        }
        for (size_t p = 0; p < s.marks.size(); ++p)
            EXPECT_EQ(run.other.placeFlags(static_cast<int>(p) + 1), static_cast<int>(s.marks[p])) << "place " << p + 1;
        if (s.changes >= 0) {
            if (const std::optional<int> sent = sides.changesSent()) {
                EXPECT_EQ(*sent, s.changes) << "requests that change places";
            }
        }
        boxes.reset();
    }
}

}  // namespace qvtest
