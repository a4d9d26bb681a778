// Places whose runner and time came from one read, through QVServer's results editor: no change
// of one list parts them, a place that waits for a time goes whole and sorts last, and every
// change reaches the files by F10, the auto save and the race's close, places and all.
#include "core/main_loop.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/places_file.h"
#include "racedb/result_files.h"
#include "racedb/results_editor_model.h"
#include "racedb/results_store.h"
#include "results_test_race.h"
#include "support/replace_imports.h"
#include "support/result_file_values.h"
#include "support/small_disk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

// A named namespace: the folder's test files are compiled together.
namespace place_edits {

using qvtest::finishOrder;
using qvtest::times;
using ui::BoxAnswer;
using Kind = ResultsStore::ReadKind;

constexpr int kHour = 360000;

class PlaceEdits : public qvtest::OpenRaceTest {
protected:
    void SetUp() override {
        OpenRaceTest::SetUp();
        db.addRecords(60);
        saved_ = Settings;
        Settings.fractionalTimes = true;
        Settings.autoRefresh = false;
        Settings.warnOnDelete = false;
        Settings.saveAllResults = false;
        Settings.editResultsMode = EDIT_RESULTS_NONE;
        cellEditorOpen = false;
        event = addEvent("5K", 200);
    }
    void TearDown() override {
        Settings = saved_;
        cellEditorOpen = false;
        OpenRaceTest::TearDown();
    }

    void chip(int runner, int t) { ASSERT_EQ(event->storeRead(Kind::Finish, runner, t), ResultsStore::ReadStore::Ok); }
    std::unique_ptr<ResultsEditorModel> open(int mode) {
        auto m = std::make_unique<ResultsEditorModel>(*event, 0);
        EXPECT_TRUE(m->setup());
        m->setVisibleRows(20);
        m->command(mode == kEditBibs    ? EditorCommand::ModeBibs
                   : mode == kEditTimes ? EditorCommand::ModeTimes
                                        : EditorCommand::ModeBoth);
        return m;
    }
    // Chip reads of runners 1, 2, 3, the bib 50 typed on the end row, chip reads of 4, 5, 6:
    // place 4 waits for a time.
    void readsPastATypedPlace(ResultsEditorModel& m) {
        for (int r = 1; r <= 3; ++r) chip(r, kHour + r * 100);
        m.command(EditorCommand::Last);
        m.typeLine("50");
        for (int r = 4; r <= 6; ++r) chip(r, kHour + r * 100);
    }
    std::string lastBox() {
        const auto shown = ui::HeadlessUi::instance().boxes();
        return shown.empty() ? std::string() : shown.back().text;
    }
    std::vector<int> fileValues(const char* name, size_t size) {
        return qvtest::resultFileValues(dir.folder() + name, size);
    }

    EventResults* event = nullptr;
    ProgramSettings saved_;
};

const std::vector<int> kChipFins{1, 2, 3, 4, 5, 6};
const std::vector<int> kChipTimes{kHour + 100, kHour + 200, kHour + 300, kHour + 400, kHour + 500, kHour + 600};

// The timer types a bib on the end row, reads go past it, and he takes it out again: F2 on that
// place takes the whole place in the mode the editor opens in (numbers) as in F5, so every later
// chip finisher keeps his own read's time, in memory and in the files; Ctrl+Z puts it back.
TEST_F(PlaceEdits, DeletingTheNumberOfAPlaceThatWaitsForATimeDeletesThePlace) {
    for (int mode : {kEditBibs, kEditBoth}) {
        SCOPED_TRACE(mode);
        free_events();
        event = addEvent("5K", 200);
        auto m = open(kEditBibs);
        readsPastATypedPlace(*m);
        ASSERT_EQ(finishOrder(*event), (std::vector<int>{1, 2, 3, 50, 4, 5, 6}));
        m->command(mode == kEditBibs ? EditorCommand::ModeBibs : EditorCommand::ModeBoth);
        m->scrollTo(3);
        m->command(EditorCommand::Delete);
        EXPECT_EQ(finishOrder(*event), kChipFins);
        EXPECT_EQ(times(*event), kChipTimes);
        EXPECT_EQ(m->waitsLine(), "");
        m->command(EditorCommand::Save);
        EXPECT_EQ(fileValues("5K.FN2", 2), kChipFins);
        EXPECT_EQ(fileValues("5K.TM4", 4), kChipTimes);
        m->command(EditorCommand::UndoDelete);
        EXPECT_EQ(finishOrder(*event), (std::vector<int>{1, 2, 3, 50, 4, 5, 6}));
        EXPECT_EQ(event->getTime(4), 0) << "the place came back waiting";
        EXPECT_EQ(event->getTime(5), kHour + 400);
    }
}

// Alt+T with a place that waits for a time: it goes after every timed place (never first, as
// time 0 would), and the files hold that order once saved.
TEST_F(PlaceEdits, SortByTimePutsAPlaceThatWaitsAfterEveryTimedPlace) {
    auto m = open(kEditBibs);
    chip(3, kHour + 300);
    chip(1, kHour + 100);
    m->command(EditorCommand::Last);
    m->typeLine("50");
    chip(2, kHour + 200);
    m->command(EditorCommand::SortByTime);
    EXPECT_EQ(finishOrder(*event), (std::vector<int>{1, 2, 3, 50}));
    EXPECT_EQ(times(*event), (std::vector<int>{kHour + 100, kHour + 200, kHour + 300, 0}));
    m->command(EditorCommand::Save);
    EXPECT_EQ(fileValues("5K.FN2", 2), (std::vector<int>{1, 2, 3, 50}));
}

// What a sort shows is what the auto save and the race's close write: the sort marks the event
// changed, so the files do not keep the old order.
TEST_F(PlaceEdits, ASortIsWrittenByTheAutoSaveAndTheClose) {
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "auto save");
        free_events();
        event = addEvent("5K", 200);
        qvtest::appendResults(*event, {{3, kHour + 300}, {1, kHour + 100}, {2, kHour + 200}});
        ASSERT_TRUE(saveRaceResults());
        auto m = open(kEditBibs);
        m->command(EditorCommand::SortByTime);
        ASSERT_EQ(finishOrder(*event), (std::vector<int>{1, 2, 3}));
        m->closing();
        ASSERT_TRUE(close ? saveRaceResults() : saveAllResults(eventList));
        EXPECT_EQ(fileValues("5K.FN2", 2), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(fileValues("5K.TM4", 4), (std::vector<int>{kHour + 100, kHour + 200, kHour + 300}));
    }
}

// Each change of one list that would part a chip read's runner from its time, in the mode that
// makes it, is refused with a word naming the place and F5, or (a number put in front of them)
// makes a place of its own that waits; in F5 the same keys move whole places.
TEST_F(PlaceEdits, NoChangeOfOneListPartsARunnerFromHisReadsTime) {
    struct Case {
        const char* name;
        int mode;
        int row;
        EditorCommand command;  // Return: types `line`
        std::string line;
        std::vector<int> fins, timesAfter;
        const char* word;  // in the last box; empty: none
    };
    const int a = kHour + 100, b = kHour + 200, c = kHour + 300;
    const std::vector<Case> cases = {
        {"F3 delete of a chip place's number",
         kEditBibs,
         1,
         EditorCommand::Delete,
         "",
         {1, 2, 3},
         {a, b, c},
         "Place 2 (2) holds its runner with the time of his own read"},
        {"F4 delete of a chip place's time",
         kEditTimes,
         0,
         EditorCommand::Delete,
         "",
         {1, 2, 3},
         {a, b, c},
         "F5 (Nos & Times)"},
        {"F3 number typed in front of chip places",
         kEditBibs,
         1,
         EditorCommand::Return,
         "50",
         {1, 50, 2, 3},
         {a, 0, b, c},
         ""},
        {"F4 time typed in front of chip places",
         kEditTimes,
         1,
         EditorCommand::Return,
         "1:00:01.50",
         {1, 2, 3},
         {a, b, c},
         "Inserting a time alone"},
        {"F3 Alt+Down", kEditBibs, 0, EditorCommand::MoveDown, "", {1, 2, 3}, {a, b, c}, "Moving this number alone"},
        {"F4 Alt+Up", kEditTimes, 1, EditorCommand::MoveUp, "", {1, 2, 3}, {a, b, c}, "Moving this time alone"},
        {"F3 Alt+F2",
         kEditBibs,
         1,
         EditorCommand::EraseFromCursor,
         "",
         {1, 2, 3},
         {a, b, c},
         "Erasing the numbers alone"},
        {"F3 @REV", kEditBibs, 0, EditorCommand::Return, "@REV 1 3", {1, 2, 3}, {a, b, c}, "@REV"},
        {"F3 @DEL", kEditBibs, 0, EditorCommand::Return, "@DEL 2", {1, 2, 3}, {a, b, c}, "@DEL"},
        {"F5 delete", kEditBoth, 1, EditorCommand::Delete, "", {1, 3}, {a, c}, ""},
        {"F5 Alt+Down", kEditBoth, 0, EditorCommand::MoveDown, "", {2, 1, 3}, {b, a, c}, ""},
        {"F5 Alt+F2", kEditBoth, 1, EditorCommand::EraseFromCursor, "", {1}, {a}, ""},
        {"F5 @DEL", kEditBoth, 0, EditorCommand::Return, "@DEL 2", {1, 3}, {a, c}, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        free_events();
        event = addEvent("5K", 200);
        chip(1, a);
        chip(2, b);
        chip(3, c);
        ui::HeadlessUi::instance().reset();
        ui::HeadlessUi::instance().scriptAnswer(BoxAnswer::Yes);
        auto m = open(k.mode);
        m->scrollTo(k.row);
        if (k.command == EditorCommand::Return) m->typeLine(k.line);
        else m->command(k.command);
        EXPECT_EQ(finishOrder(*event), k.fins);
        EXPECT_EQ(times(*event), k.timesAfter);
        if (*k.word) {
            EXPECT_NE(lastBox().find(k.word), std::string::npos) << lastBox();
            EXPECT_NE(lastBox().find("F5 (Nos & Times)"), std::string::npos) << lastBox();
        }
        // Each chip finisher still has his own read's time.
        for (int r = 1; r <= 3; ++r)
            if (const int place = event->findFin(r); place > 0) {
                EXPECT_EQ(event->getTime(place), kHour + r * 100) << r;
            }
    }
}

// A push button and a bib line (numbers typed, times pressed) pair in order as before, and the
// corrections of numbers mode re-pair the later numbers with the times.
TEST_F(PlaceEdits, NumbersAndTimesFromTwoSourcesStillPairInOrder) {
    for (int r = 1; r <= 4; ++r) ASSERT_EQ(event->storeRead(Kind::RunnerOnly, r, 0), ResultsStore::ReadStore::Ok);
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(event->storeRead(Kind::TimeOnly, 0, kHour + i * 100), ResultsStore::ReadStore::Ok);
    auto m = open(kEditBibs);
    m->scrollTo(1);
    m->command(EditorCommand::Delete);  // runner 2 was no finisher: 3 and 4 move up a time
    EXPECT_EQ(finishOrder(*event), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(times(*event), (std::vector<int>{kHour + 100, kHour + 200, kHour + 300}));
    m->scrollTo(1);
    m->typeLine("9");  // a number missed: the later ones move down a time again
    EXPECT_EQ(finishOrder(*event), (std::vector<int>{1, 9, 3, 4}));
    EXPECT_EQ(event->getN_times(), 3);
}

// The places are kept in a file of their own beside the result files: a save and reopening
// bring them back, so a chip place stays one; flags written with other result files (an
// older program saved them since) are not used, and the event pairs by place as it always did.
TEST_F(PlaceEdits, PlacesComeBackFromTheirFileOnlyBesideTheFilesTheyWereWrittenWith) {
    auto m = open(kEditBibs);
    readsPastATypedPlace(*m);
    m->command(EditorCommand::Save);
    m->closing();
    m.reset();
    const std::string placesFile = dir.folder() + "5K.PLC";
    ASSERT_TRUE(std::filesystem::exists(placesFile));

    free_events();
    event = addEvent("5K", 200);
    readres(localEvent(*event), raceFolder);
    EXPECT_EQ(event->placeFlags(1), static_cast<int>(kPlaceTogether));
    EXPECT_EQ(event->placeFlags(4), static_cast<int>(kPlaceBibLine))
        << "the typed place waits, paired in order as a bib line";
    EXPECT_FALSE(event->deleteFin(5)) << "the chip place's number went alone after reopening";
    EXPECT_EQ(event->getN_bibs(), 7);

    // Another program writes the times: the places file names other lists.
    qvtest::writeFile(dir.folder() + "5K.TM4",
                      std::string(reinterpret_cast<const char*>(kChipTimes.data()), 7 * 4 - 4));
    free_events();
    event = addEvent("5K", 200);
    readres(localEvent(*event), raceFolder);
    EXPECT_EQ(event->firstTogether(1), 0);
    EXPECT_TRUE(event->deleteFin(5)) << "the two lists pair by place, as before";

    // The read journal's results, when the files cannot be written, keep the places too.
    free_events();
    event = addEvent("5K", 200);
    chip(1, kHour + 100);
    const std::string snapshot = resultsSnapshot();
    free_events();
    event = addEvent("5K", 200);
    EXPECT_EQ(takeResultsSnapshot(snapshot), 1);
    EXPECT_EQ(event->placeFlags(1), static_cast<int>(kPlaceTogether));
}

// The line of the places that wait for a time says where each is: the first, and the last
// when there are more.
TEST_F(PlaceEdits, TheWaitsLineSaysWhereThePlacesThatWaitAre) {
    auto m = open(kEditBibs);
    chip(1, kHour + 100);
    m->command(EditorCommand::Last);
    m->typeLine("50");
    chip(2, kHour + 200);
    EXPECT_EQ(m->waitsLine(), "Place 2 (50) waits for a time: 1 read went past it");
    m->command(EditorCommand::Last);
    m->typeLine("51");
    chip(3, kHour + 300);
    EXPECT_EQ(m->waitsLine(), "Places 2 (50) and 4 (51) wait for a time: 2 reads went past them");
    m->command(EditorCommand::Last);
    m->typeLine("52");
    chip(4, kHour + 400);
    EXPECT_EQ(m->waitsLine(), "Places 2 (50) to 6 (52), 3 in all, wait for a time: 3 reads went past the first");
    const std::optional<ResultsStore::TimeWaits> w = event->timeWaits();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->timed, 4) << "a waiting place counts as no time";
}

// A bib-line place corrected while it waits for its push-button time keeps its marks, and a
// bib typed alone in numbers mode pairs in order as a bib line's: when that runner's own chip
// read then fills his place, the push-button time that comes for him is used up there, and
// each later bib line still gets its own push-button time.
TEST_F(PlaceEdits, ACorrectedBibLinePlaceStillTakesItsOwnPushButtonTime) {
    struct Case {
        const char* name;
        // Places 1, 2, 3 waiting for their times, runner 1 at place 1 (the one corrected).
        std::function<void(EventResults&, ResultsEditorModel&)> make;
    };
    auto bibLines = [](EventResults& e, std::vector<int> runners) {
        for (int r : runners) ASSERT_EQ(e.storeRead(Kind::RunnerOnly, r, 0), ResultsStore::ReadStore::Ok);
    };
    const Case cases[] = {
        {"Ctrl+E in numbers mode",
         [&](EventResults& e, ResultsEditorModel& m) {
             bibLines(e, {9, 2, 3});
             m.scrollTo(0);
             m.command(EditorCommand::Edit);
             m.setInPlaceText("1");
             m.command(EditorCommand::Return);
             m.command(EditorCommand::EditCancelled);
         }},
        {"@SWAP",
         [&](EventResults& e, ResultsEditorModel& m) {
             bibLines(e, {2, 1, 3});
             m.command(EditorCommand::Last);
             m.typeLine("@SWAP 1 2");
         }},
        {"F2 and the right bib typed",
         [&](EventResults& e, ResultsEditorModel& m) {
             bibLines(e, {9, 2, 3});
             m.scrollTo(0);
             m.command(EditorCommand::Delete);
             m.scrollTo(0);
             m.typeLine("1");
         }},
        {"a bib typed in numbers mode",
         [&](EventResults& e, ResultsEditorModel& m) {
             m.command(EditorCommand::Last);
             m.typeLine("1");
             bibLines(e, {2, 3});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        free_events();
        event = addEvent("5K", 200);
        auto m = open(kEditBibs);
        c.make(*event, *m);
        ASSERT_EQ(finishOrder(*event), (std::vector<int>{1, 2, 3}));
        chip(1, kHour + 50);
        EXPECT_EQ(event->storeRead(Kind::TimeOnly, 0, kHour + 100), ResultsStore::ReadStore::Unused)
            << "runner 1's push-button time went on to another runner";
        for (int i = 2; i <= 3; ++i)
            EXPECT_EQ(event->storeRead(Kind::TimeOnly, 0, kHour + i * 100), ResultsStore::ReadStore::Ok);
        EXPECT_EQ(times(*event), (std::vector<int>{kHour + 50, kHour + 200, kHour + 300}));
    }
}

// A time without its runner, a push button's or one typed on another desk's end row, goes to
// the first runner that waits for a time: never to the placeholder row of an insertion open
// before him (both find the place by the one search).
TEST_F(PlaceEdits, ALoneTimeSkipsAnOpenInsertionsPlaceholder) {
    for (bool pushButton : {true, false}) {
        SCOPED_TRACE(pushButton ? "push button" : "typed on the end row");
        free_events();
        event = addEvent("5K", 200);
        auto m = open(kEditBibs);
        chip(1, kHour + 100);
        m->command(EditorCommand::Last);
        m->typeLine("50");
        m->scrollTo(1);
        m->command(EditorCommand::Insert);
        ASSERT_EQ(finishOrder(*event), (std::vector<int>{1, -1, 50}));
        if (pushButton) {
            EXPECT_EQ(event->storeRead(Kind::TimeOnly, 0, kHour + 200), ResultsStore::ReadStore::Ok);
        } else {
            ResultsStore::EditorEntry typed;
            typed.time = kHour + 200;
            const ResultsStore::EntryStored stored = event->storeEntry(typed);
            EXPECT_EQ(stored.status, ResultsStore::EntryStatus::Ok);
            EXPECT_EQ(stored.place, 3);
        }
        EXPECT_EQ(finishOrder(*event), (std::vector<int>{1, -1, 50}));
        EXPECT_EQ(event->getTime(3), kHour + 200) << "runner 50 did not get the time";
    }
}

// In a start event a 0 start is a start at the gun: a push-button time or a time typed on the
// end row never replaces it but goes to the runner who has no start yet, and the waits line
// does not count it. In any other event 0 is no time, and that place takes the time.
TEST_F(PlaceEdits, AZeroStartInAStartEventIsAStartNoTimeReplaces) {
    for (bool start : {true, false}) {
        SCOPED_TRACE(start ? "start event" : "finish event");
        free_events();
        event = addEvent("5K", 200);
        event->type = start ? kEventStart : kEventFinish;
        qvtest::appendResults(*event, {{1, 0}, {2, 0}, {3, kHour}});
        auto m = open(kEditBibs);
        m->command(EditorCommand::Last);
        m->typeLine("4");  // no start yet
        const std::optional<ResultsStore::TimeWaits> w = event->timeWaits();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->places, start ? 1 : 3);
        EXPECT_EQ(w->first, start ? 4 : 1);
        EXPECT_EQ(m->waitsLine(),
                  start ? "" : "Places 1 (1) to 4 (4), 3 in all, wait for a time: 1 read went past the first");
        // The rows show a 0 start as a start, and the runner without one waiting.
        const std::vector<EditorRow> rows = m->rows(0, 4, 80);
        ASSERT_EQ(rows.size(), 4u);
        const std::string waiting = editorWaitingTimeText(Settings.fractionalTimes);
        EXPECT_EQ(rows[0].timeText == waiting, !start) << rows[0].timeText;
        EXPECT_EQ(rows[3].timeText, waiting);
        ASSERT_EQ(event->storeRead(Kind::TimeOnly, 0, kHour + 100), ResultsStore::ReadStore::Ok);
        m->command(EditorCommand::ModeTimes);
        m->command(EditorCommand::Last);
        m->typeLine("1:00:02.00");
        EXPECT_EQ(finishOrder(*event), (std::vector<int>{1, 2, 3, 4}));
        const std::vector<int> expected = start ? std::vector<int>{0, 0, kHour, kHour + 100, kHour + 200}
                                                : std::vector<int>{kHour + 100, kHour + 200, kHour};
        EXPECT_EQ(times(*event), expected);
    }
}

// A save whose .PLC cannot be written (a full disk) leaves the earlier one whole: read back
// beside the result files it was written with, it still gives their places; once there is
// room again, the next save writes it.
TEST_F(PlaceEdits, ASaveThatCannotWriteThePlacesFileLeavesTheEarlierOneWhole) {
    auto m = open(kEditBibs);
    readsPastATypedPlace(*m);
    m->command(EditorCommand::Save);
    const std::filesystem::path placesFile = dir.path() / "5K.PLC";
    const std::string written = qvtest::readFile(placesFile);
    ASSERT_TRUE(parsePlacesFile(written));
    qvtest::SmallDisk disk(dir.path(), 1024 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    chip(7, kHour + 700);
    m->typeLine("51");
    ASSERT_TRUE(disk.fill());
    m->command(EditorCommand::Save);
    EXPECT_FALSE(saveAllResults(eventList));
    EXPECT_EQ(qvtest::readFile(placesFile), written) << "the earlier places file was not left whole";
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find("5K.PLC."), std::string::npos)
            << "a part of a places file stayed behind: " << entry.path();
    {
        // Beside the files it was written with, it still gives their places.
        LocalEventResults files("5K", 200);
        readres(files, raceFolder);
        EXPECT_EQ(files.getN_bibs(), 7);
        EXPECT_EQ(files.placeFlags(1), static_cast<int>(kPlaceTogether));
        EXPECT_EQ(files.placeFlags(4), static_cast<int>(kPlaceBibLine));
    }
    disk.release();
    m->command(EditorCommand::Save);
    EXPECT_NE(qvtest::readFile(placesFile), written);
    LocalEventResults files("5K", 200);
    readres(files, raceFolder);
    EXPECT_EQ(files.getN_bibs(), 9);
    EXPECT_EQ(files.placeFlags(8), static_cast<int>(kPlaceTogether));
    EXPECT_EQ(files.placeFlags(9), static_cast<int>(kPlaceBibLine));
}

// A save while an insertion is open (Ctrl+Enter, nothing typed yet) writes the places as Esc
// leaves them, on every road a save takes: the one event's save (a workstation's F10, the
// request), each list alone, the save of every event (the automatic save and the close take it
// too) and the read journal's snapshot. No placeholder (-1, 65535 in the .FN2) reaches a file,
// no runner moves off his time there, and the .PLC names the lists written, with their marks.
TEST_F(PlaceEdits, ASaveWhileAnInsertionIsOpenWritesThePlacesAsEscLeavesThem) {
    struct Case {
        const char* name;
        int mode;
        int place;  // where Ctrl+Enter is pressed
    };
    // Chip places 1 and 2, then bib lines 10, 11, 12 paired with push-button times.
    const Case cases[] = {
        {"a number before a chip place", kEditBibs, 2},
        {"a number among bib lines", kEditBibs, 4},
        {"a number on the end row", kEditBibs, 6},
        {"a time among push-button times", kEditTimes, 4},
        {"a time on the end row", kEditTimes, 6},
        {"a whole place before a chip place", kEditBoth, 2},
        {"a whole place among bib lines", kEditBoth, 4},
    };
    struct Road {
        const char* name;
        std::function<void()> save;
    };
    const Road roads[] = {
        {"one event", [this] { EXPECT_FALSE(event->save()); }},
        {"numbers, then times",
         [this] {
             EXPECT_FALSE(event->saveBibs());
             EXPECT_FALSE(event->saveTimes());
         }},
        {"every event", [] { EXPECT_TRUE(saveAllResults(eventList)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        free_events();
        event = addEvent("5K", 200);
        chip(1, kHour + 100);
        chip(2, kHour + 200);
        for (int r : {10, 11, 12}) ASSERT_EQ(event->storeRead(Kind::RunnerOnly, r, 0), ResultsStore::ReadStore::Ok);
        for (int t : {300, 400, 500}) ASSERT_EQ(event->storeRead(Kind::TimeOnly, 0, kHour + t), ResultsStore::ReadStore::Ok);
        const std::vector<int> fins = finishOrder(*event), timesBefore = times(*event);
        std::vector<unsigned char> marks;
        for (int p = 1; p <= 5; ++p) marks.push_back(static_cast<unsigned char>(event->placeFlags(p)));
        auto m = open(c.mode);
        m->scrollTo(c.place - 1);
        m->command(EditorCommand::Insert);
        ASSERT_GT(m->pendingInsertion(), 0) << lastBox();
        const std::vector<int> shown = c.mode == kEditTimes ? times(*event) : finishOrder(*event);
        ASSERT_NE(std::find(shown.begin(), shown.end(), -1), shown.end()) << "no placeholder";

        for (const Road& road : roads) {
            SCOPED_TRACE(road.name);
            for (const char* extension : {"FN2", "TM4", "PLC"}) std::filesystem::remove(dir.folder() + "5K." + extension);
            {
                auto lock = event->hold();
                event->changed |= kResultsChanged;
            }
            road.save();
            EXPECT_EQ(fileValues("5K.FN2", 2), fins);
            EXPECT_EQ(fileValues("5K.TM4", 4), timesBefore);
            const std::optional<PlacesFile> places = parsePlacesFile(qvtest::readFile(dir.folder() + "5K.PLC"));
            ASSERT_TRUE(places);
            EXPECT_TRUE(placesFileMatches(*places, fins, timesBefore)) << "the .PLC names other lists";
            EXPECT_EQ(places->flags, marks);
        }
        // The journal's snapshot holds the places as the files do.
        const std::string snapshot = resultsSnapshot();
        m->command(EditorCommand::EditCancelled);
        EXPECT_EQ(finishOrder(*event), fins) << "Esc";
        EXPECT_EQ(times(*event), timesBefore) << "Esc";
        m.reset();
        ASSERT_EQ(event->insertPlace(1, 20, kHour, kPlaceTogether), kResultsOk);
        EXPECT_EQ(takeResultsSnapshot(snapshot), 1);
        EXPECT_EQ(finishOrder(*event), fins);
        EXPECT_EQ(times(*event), timesBefore);
        for (int p = 1; p <= 5; ++p) EXPECT_EQ(event->placeFlags(p), marks[static_cast<size_t>(p - 1)]) << p;
    }
}

// A .PLC read beside the files it was written with, once a runner of them is deleted: his place
// reads as the bandit record and loses its marks; every other place keeps its own.
TEST_F(PlaceEdits, ARunnerDeletedSinceTheSaveCostsOnlyHisPlacesMarks) {
    auto m = open(kEditBibs);
    readsPastATypedPlace(*m);
    m->closing();
    m.reset();
    ASSERT_FALSE(event->save());
    db.setLive(2, false);
    LocalEventResults files("5K", 200);
    readres(files, raceFolder);
    EXPECT_EQ(finishOrder(files), (std::vector<int>{1, 0, 3, 50, 4, 5, 6}));
    const std::vector<int> flags = {kPlaceTogether, 0, kPlaceTogether, kPlaceBibLine, kPlaceTogether, kPlaceTogether,
                                    kPlaceTogether};
    for (int p = 1; p <= 7; ++p) EXPECT_EQ(files.placeFlags(p), flags[static_cast<size_t>(p - 1)]) << "place " << p;
}

// Import Numbers or Import Times with Replace (Alt+F9 is Import Numbers > Replace) over an event
// with a chip place: refused as Alt+F2 is, with the place named, before the file is asked for or
// read (no question about its unknown number), and nothing changes. Without one, the list
// imported is replaced and the other kept whole.
TEST_F(PlaceEdits, AReplaceImportOfOneListIsRefusedWhereItWouldPartAChipPlace) {
    const std::string numbers = dir.folder() + "numbers.txt", timesFile = dir.folder() + "times.txt";
    qvtest::writeFile(numbers, "20\r\n999\r\n21\r\n");
    qvtest::writeFile(timesFile, "1:10:00\r\n1:10:01\r\n");
    int asked = 0;
    std::string chosen;
    EditorCallbacks callbacks;
    callbacks.chooseFile = [&](EditorFileKind, bool, const std::string&) {
        ++asked;
        return std::optional<std::string>(chosen);
    };
    for (const qvtest::ReplaceImport& c : qvtest::replaceImports()) {
        SCOPED_TRACE(c.name);
        free_events();
        event = addEvent("5K", 200);
        for (int r : {10, 11}) ASSERT_EQ(event->storeRead(Kind::RunnerOnly, r, 0), ResultsStore::ReadStore::Ok);
        ASSERT_EQ(event->storeRead(Kind::TimeOnly, 0, kHour + 100), ResultsStore::ReadStore::Ok);
        chip(3, kHour + 300);
        const std::vector<int> fins = finishOrder(*event), timesBefore = times(*event);
        ResultsEditorModel m(*event, 0, callbacks);
        ASSERT_TRUE(m.setup());
        chosen = c.file == EditorFileKind::Numbers ? numbers : timesFile;
        asked = 0;
        ui::HeadlessUi::instance().reset();
        qvtest::runReplaceImport(m, c);
        EXPECT_EQ(asked, 0) << "the file was asked for";
        ASSERT_EQ(ui::HeadlessUi::instance().boxes().size(), 1u) << lastBox();
        EXPECT_NE(lastBox().find("Place 3"), std::string::npos) << lastBox();
        EXPECT_NE(lastBox().find(c.refusal), std::string::npos) << lastBox();
        EXPECT_EQ(finishOrder(*event), fins);
        EXPECT_EQ(times(*event), timesBefore);
        EXPECT_EQ(event->placeFlags(3), static_cast<int>(kPlaceTogether));
    }

    // Bib lines and push-button times only: the numbers go, every time stays.
    free_events();
    event = addEvent("5K", 200);
    for (int r : {10, 11, 12}) ASSERT_EQ(event->storeRead(Kind::RunnerOnly, r, 0), ResultsStore::ReadStore::Ok);
    for (int t : {100, 200}) ASSERT_EQ(event->storeRead(Kind::TimeOnly, 0, kHour + t), ResultsStore::ReadStore::Ok);
    ResultsEditorModel m(*event, 0, callbacks);
    ASSERT_TRUE(m.setup());
    chosen = numbers;
    ui::HeadlessUi::instance().reset();
    ui::HeadlessUi::instance().scriptAnswer(BoxAnswer::No);  // 999: not added
    ui::HeadlessUi::instance().scriptAnswer(BoxAnswer::No);
    m.command(EditorCommand::ImportNumbersReplace);
    EXPECT_EQ(finishOrder(*event), (std::vector<int>{20, 21}));
    EXPECT_EQ(times(*event), (std::vector<int>{kHour + 100, kHour + 200}));

    // A chip read while the question about 999 is up (reads are stored under a box): the list
    // is not emptied then either, and the import stops with the word.
    class ReadUnderTheBox : public ui::HeadlessUi {
    public:
        std::function<void()> whileUp;
        BoxAnswer showMessageBox(ui::BoxKind kind, const std::string& caption, const std::string& text) override {
            if (whileUp) std::exchange(whileUp, nullptr)();
            return HeadlessUi::showMessageBox(kind, caption, text);
        }
    } boxes;
    ui::installUiHost(&boxes);
    boxes.whileUp = [&] { chip(5, kHour + 500); };
    boxes.scriptAnswer(BoxAnswer::No);
    boxes.scriptAnswer(BoxAnswer::No);
    m.command(EditorCommand::ImportNumbersReplace);
    ui::installUiHost(&ui::HeadlessUi::instance());
    EXPECT_EQ(finishOrder(*event), (std::vector<int>{20, 21, 5}));
    EXPECT_EQ(times(*event), (std::vector<int>{kHour + 100, kHour + 200, kHour + 500}));
    ASSERT_FALSE(boxes.boxes().empty());
    EXPECT_NE(boxes.boxes().back().text.find("Replacing the numbers with an import would part them"), std::string::npos)
        << boxes.boxes().back().text;
}

}  // namespace place_edits
