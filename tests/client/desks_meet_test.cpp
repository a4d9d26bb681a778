// Two desks on one event of the real server (in a process of its own): the workstation's
// results editor edits places while another workstation changes them, between the editor's
// requests and while one of its boxes is up. Each edit goes by what the timer saw when the key
// was pressed: where the place changed since, nothing is changed and the timer is told.

#include "client/core/client_race.h"
#include "client/core/remote_event.h"
#include "client/core/tcp_client.h"
#include "core/internal_clock.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/race_events.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store.h"
#include "support/scripted_server_helpers.h"
#include "support/served_desks.h"
#include "support/served_race_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The editor's boxes: each runs `whileUp` (once) before it is answered as scripted.
class BoxesWithADeskBehind : public ui::HeadlessUi {
public:
    std::function<void()> whileUp;
    ui::BoxAnswer showMessageBox(ui::BoxKind kind, const std::string& caption, const std::string& text) override {
        if (whileUp) std::exchange(whileUp, nullptr)();
        return ui::HeadlessUi::showMessageBox(kind, caption, text);
    }
};

constexpr const char* kChanged = "has changed since it was shown (another desk or a read changed it)";

class DesksMeet : public qvtest::ServedDesks {
protected:
    void SetUp() override {
        saved_ = Settings;
        Settings.autoRefresh = false;
        Settings.notFoundAdded = false;
        Settings.popupForDuplicates = false;
        Settings.editResultsMode = EDIT_RESULTS_NONE;
        ui::installUiHost(&boxes);
        ASSERT_NO_FATAL_FAILURE(openDesks());
        fins = list(true);
        times = list(false);
        ASSERT_EQ(fins.size(), 3u);
        ASSERT_EQ(times.size(), 3u);
    }
    void TearDown() override {
        internalTimer = 0;
        model.reset();
        race.close();
        ui::installUiHost(&ui::HeadlessUi::instance());
        Settings = saved_;
    }

    // The editor of the 5K as the workstation opens it, in a mode, on a place, its rows painted.
    ResultsEditorModel& open(EditorCommand mode, int place, EventResults* event = nullptr) {
        model = std::make_unique<ResultsEditorModel>(event ? *event : *fiveK, 0, EditorCallbacks{},
                                                     workstationEditorProfile());
        EXPECT_TRUE(model->setup());
        model->setVisibleRows(30);
        model->command(mode);
        model->typeLine("#" + std::to_string(place));
        EXPECT_EQ(model->cursor(), place - 1);
        paint();
        boxes.reset();
        return *model;
    }
    void paint() { model->rows(model->top(), 30, 80); }

    // The server's lists as the other desk reads them.
    std::vector<int> list(bool runners) {
        const int n = runners ? otherFiveK->getN_bibs() : otherFiveK->getN_times();
        return (runners ? otherFiveK->getFinsInNewlyAllocatedArray(0, n) : otherFiveK->getTimesInNewlyAllocatedArray(0, n))
            .value_or(std::vector<int>{-99});
    }
    // The server's lists back to the fixture's.
    void restore() {
        ASSERT_TRUE(otherFiveK->setN_bibs(0, true));
        ASSERT_TRUE(otherFiveK->setN_times(0, true));
        for (size_t i = 0; i < fins.size(); ++i)
            ASSERT_EQ(otherFiveK->insertPlace(static_cast<int>(i) + 1, fins[i], times[i], 0), kResultsOk);
    }
    bool saidChanged() {
        for (const auto& box : boxes.boxes())
            if (box.text.find(kChanged) != std::string::npos) return true;
        return false;
    }
    static std::vector<int> with(std::vector<int> v, size_t at, int value) {
        v.insert(v.begin() + static_cast<long>(at), value);
        return v;
    }

    BoxesWithADeskBehind boxes;
    std::unique_ptr<ResultsEditorModel> model;
    std::vector<int> fins, times;  // the fixture's 5K
    ProgramSettings saved_;
};

// A line typed at place 2 in F5 goes where the timer saw place 2 when he pressed Enter. A box
// about the line ("time below the previous one") is up while the other desk takes out place 1:
// the line is refused with a word and kept, and nothing is stored elsewhere. A change that
// leaves place 2 as it was lets the line in there.
TEST_F(DesksMeet, AnF5LineWhosePlaceAnotherDeskChangedUnderItsBoxIsRefusedAndKept) {
    ResultsEditorModel& m = open(EditorCommand::ModeBoth, 2);
    const std::string line = "103 0:00:00.05";  // below place 1's time: a box asks
    boxes.whileUp = [&] { EXPECT_EQ(otherFiveK->deletePlace(1, fins[0]), kResultsOk); };
    boxes.scriptAnswer(ui::BoxAnswer::Ok);
    m.typeLine(line);
    EXPECT_FALSE(boxes.boxes().empty());
    EXPECT_TRUE(saidChanged()) << "the line was refused without a word";
    EXPECT_EQ(m.commandLineText(), line) << "the line is kept";
    EXPECT_EQ(list(true), (std::vector<int>{fins[1], fins[2]}));
    EXPECT_EQ(list(false), (std::vector<int>{times[1], times[2]}));

    // The other desk adds a place at the end while the box is up (the bandit record's: the
    // race's record 4 is deleted): place 2 is as seen.
    restore();
    m.setCommandLineText("");
    m.typeLine("#2");
    paint();
    boxes.reset();
    boxes.whileUp = [&] { EXPECT_EQ(otherFiveK->insertPlace(4, 0, times[2] + 100, 0), kResultsOk); };
    boxes.scriptAnswer(ui::BoxAnswer::Ok);
    m.typeLine(line);
    EXPECT_FALSE(saidChanged());
    EXPECT_EQ(list(true), with({fins[0], fins[1], fins[2], 0}, 1, 3));
    EXPECT_EQ(list(false), with({times[0], times[1], times[2], times[2] + 100}, 1, 5));
}

// Ctrl+Enter puts a placeholder in at place 2; the other desk then puts a place in before it,
// so the placeholder stands at place 3. Esc takes out the placeholder alone, in every mode, and
// leaves no -1 on the server.
TEST_F(DesksMeet, AnInsertionCancelledAfterAnotherDeskMovedItTakesOutOnlyItsPlaceholder) {
    struct Case {
        const char* name;
        EditorCommand mode;
    };
    static const Case kCases[] = {
        {"numbers", EditorCommand::ModeBibs}, {"times", EditorCommand::ModeTimes}, {"both", EditorCommand::ModeBoth}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        restore();
        ResultsEditorModel& m = open(c.mode, 2);
        m.command(EditorCommand::Insert);
        ASSERT_TRUE(m.inPlaceEdit().open);
        ASSERT_TRUE(otherFiveK->getFin(2) == -1 || otherFiveK->getTime(2) == -1) << "no placeholder at place 2";
        ASSERT_EQ(otherFiveK->insertPlace(1, 3, 10, 0), kResultsOk);
        m.command(EditorCommand::EditCancelled);
        EXPECT_EQ(list(true), with(fins, 0, 3));
        EXPECT_EQ(list(false), with(times, 0, 10));
        model.reset();
    }
}

// F2 names what the timer saw at the place when he pressed it: the other desk puts a place in
// before it while "delete?" is up, and Yes deletes nothing, with a word. Unchanged, the place
// seen goes (the mode's halves of it).
TEST_F(DesksMeet, F2WhilePlacesMoveUnderItsBoxDeletesOnlyThePlaceSeen) {
    struct Case {
        const char* name;
        EditorCommand mode;
        std::vector<int> fins, times;  // after a delete of place 2 of the fixture's
    };
    const Case cases[] = {
        {"numbers", EditorCommand::ModeBibs, {fins[0], fins[2]}, times},
        {"times", EditorCommand::ModeTimes, fins, {times[0], times[2]}},
        {"both", EditorCommand::ModeBoth, {fins[0], fins[2]}, {times[0], times[2]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restore();
        ResultsEditorModel& m = open(c.mode, 2);
        boxes.whileUp = [&] { EXPECT_EQ(otherFiveK->insertPlace(1, 3, 10, 0), kResultsOk); };
        boxes.scriptAnswer(ui::BoxAnswer::Yes);
        m.command(EditorCommand::Delete);
        EXPECT_TRUE(saidChanged());
        EXPECT_EQ(list(true), with(fins, 0, 3));
        EXPECT_EQ(list(false), with(times, 0, 10));

        restore();
        paint();
        boxes.reset();
        boxes.scriptAnswer(ui::BoxAnswer::Yes);
        m.command(EditorCommand::Delete);
        EXPECT_FALSE(saidChanged());
        EXPECT_EQ(list(true), c.fins);
        EXPECT_EQ(list(false), c.times);
        model.reset();
    }
}

// A put-back (Ctrl+Z after F2 in F5, as QVServer's editor makes it; the workstation's editor
// keeps no deleted entry) over a workstation's link is one request the server resolves: the
// other desk put a place in above it meanwhile, so it goes back one place further down, with
// its together mark. Where the other desk took out the place before it, nothing goes back,
// with a word.
TEST_F(DesksMeet, APutBackOverTheLinkGoesBetweenTheDeletedPlacesNeighboursOnTheServer) {
    struct Case {
        const char* name;
        std::function<void()> otherDesk;
        std::vector<int> fins, times;  // after Ctrl+Z
        bool told;
    };
    const Case cases[] = {
        {"a place put in above", [&] { EXPECT_EQ(otherFiveK->insertPlace(1, 3, 10, 0), kResultsOk); },
         with(fins, 0, 3), with(times, 0, 10), false},
        {"the place before taken out", [&] { EXPECT_EQ(otherFiveK->deletePlace(1, fins[0]), kResultsOk); },
         {fins[2]}, {times[2]}, true},
    };
    qvtest::Relay relay(server.port());
    const std::unique_ptr<TCPClient> relayed = qvtest::plainLogOn(relay.port());
    RemoteEvent event(*relayed, "5K");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restore();
        ASSERT_EQ(otherFiveK->setPlace(2, fins[1], times[1], kPlaceTogether), kResultsOk);
        model = std::make_unique<ResultsEditorModel>(event, 0);
        ResultsEditorModel& m = *model;
        ASSERT_TRUE(m.setup());
        m.setVisibleRows(30);
        m.command(EditorCommand::ModeBoth);
        m.typeLine("#2");
        paint();
        boxes.reset();
        boxes.scriptAnswer(ui::BoxAnswer::Yes);
        m.command(EditorCommand::Delete);
        ASSERT_EQ(list(true), (std::vector<int>{fins[0], fins[2]}));
        c.otherDesk();
        boxes.reset();
        const size_t before = relay.sent().size();
        m.command(EditorCommand::UndoDelete);
        const std::string sent = relay.sent().substr(before);
        size_t changes = 0;
        for (const char* op : {"|editPlaces|", "|insertPlace|", "|insertFin|", "|insertTime|", "|setFin", "|setTime"})
            for (size_t at = sent.find(op); at != std::string::npos; at = sent.find(op, at + 1)) ++changes;
        EXPECT_EQ(changes, 1u) << sent;
        EXPECT_EQ(saidChanged(), c.told);
        EXPECT_EQ(list(true), c.fins);
        EXPECT_EQ(list(false), c.times);
        if (!c.told) {
            EXPECT_EQ(otherFiveK->placeFlags(3), static_cast<int>(kPlaceTogether));
        }
        model.reset();
    }
}

// Alt+Down and Alt+Up exchange the places the rows showed: a change by the other desk between
// the paint and the key moves nothing, with a word; painted again, the key moves them.
TEST_F(DesksMeet, AMoveOfRowsAnotherDeskChangedSinceTheyWerePaintedIsRefused) {
    for (EditorCommand key : {EditorCommand::MoveDown, EditorCommand::MoveUp}) {
        SCOPED_TRACE(key == EditorCommand::MoveDown ? "down" : "up");
        restore();
        ResultsEditorModel& m = open(EditorCommand::ModeBoth, 2);
        ASSERT_TRUE(otherFiveK->setFin(2, 0) == kResultsOk);
        m.command(key);
        EXPECT_TRUE(saidChanged());
        EXPECT_EQ(list(true), (std::vector<int>{fins[0], 0, fins[2]}));
        EXPECT_EQ(list(false), times);

        paint();
        boxes.reset();
        m.command(key);
        EXPECT_FALSE(saidChanged());
        const bool down = key == EditorCommand::MoveDown;
        const std::vector<int> movedFins = down ? std::vector<int>{fins[0], fins[2], 0} : std::vector<int>{0, fins[0], fins[2]};
        const std::vector<int> movedTimes = down ? std::vector<int>{times[0], times[2], times[1]}
                                                 : std::vector<int>{times[1], times[0], times[2]};
        EXPECT_EQ(list(true), movedFins);
        EXPECT_EQ(list(false), movedTimes);
        EXPECT_EQ(m.cursor(), down ? 2 : 0);
        model.reset();
    }
}

// Alt+F2 erases what the rows showed: a place the other desk adds while its box is up is not
// erased unseen (nothing is, with a word).
TEST_F(DesksMeet, AnEraseUnderWhoseBoxAnotherDeskAddedAPlaceErasesNothing) {
    ResultsEditorModel& m = open(EditorCommand::ModeBoth, 2);
    boxes.whileUp = [&] { EXPECT_EQ(otherFiveK->insertPlace(4, 0, times[2] + 100, 0), kResultsOk); };
    boxes.scriptAnswer(ui::BoxAnswer::Yes);
    m.command(EditorCommand::EraseFromCursor);
    EXPECT_TRUE(saidChanged());
    EXPECT_EQ(list(true), (std::vector<int>{fins[0], fins[1], fins[2], 0}));

    paint();
    boxes.reset();
    boxes.scriptAnswer(ui::BoxAnswer::Yes);
    m.command(EditorCommand::EraseFromCursor);
    EXPECT_FALSE(saidChanged());
    EXPECT_EQ(list(true), (std::vector<int>{fins[0]}));
    EXPECT_EQ(list(false), (std::vector<int>{times[0]}));
}

// A select-timing event with the internal timer running: a bib typed at place 2 goes with the
// timer's time as one entry, one request, and both land at place 2.
TEST_F(DesksMeet, ASelectTimingBibAndItsStampedTimeAreOneEntryAtTheLinesPlace) {
    qvtest::Relay relay(server.port());
    const std::unique_ptr<TCPClient> relayed = qvtest::plainLogOn(relay.port());
    RemoteEvent event(*relayed, "5K");
    ResultsEditorModel& m = open(EditorCommand::ModeBibs, 2, &event);
    m.command(EditorCommand::SelectTiming);
    ASSERT_TRUE(event.selectTiming());
    internalTimer = tickCountMs() - 5000;  // started five seconds ago
    m.typeLine("#2");
    paint();
    const size_t before = relay.sent().size();
    m.typeLine("103");
    internalTimer = 0;
    const std::string sent = relay.sent().substr(before);
    size_t changes = 0;
    for (const char* op : {"|storeEntry|", "|setTime", "|insertTime|", "|setFin", "|insertFin|", "|insertPlace|"})
        for (size_t at = sent.find(op); at != std::string::npos; at = sent.find(op, at + 1)) ++changes;
    EXPECT_EQ(changes, 1u) << sent;
    ASSERT_EQ(otherFiveK->getN_bibs(), 4);
    ASSERT_EQ(otherFiveK->getN_times(), 4);
    EXPECT_EQ(otherFiveK->getFin(2), 3);
    EXPECT_GE(otherFiveK->getTime(2), 500);
    EXPECT_LT(otherFiveK->getTime(2), 6000);
    EXPECT_EQ(otherFiveK->getFin(3), fins[1]);
    EXPECT_EQ(otherFiveK->getTime(3), times[1]);
    model.reset();
}

}  // namespace
