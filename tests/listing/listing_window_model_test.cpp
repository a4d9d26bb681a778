// The Listing window's model over a real race folder: the order and colours of the listing
// files, the commands that rename them on disk, the cursor and selection, the grid, and the
// scheduled listings that the main loop runs on its timer, and what a listing file says about
// its Pellmark sub-event markers.

#include "listing_race_helpers.h"

#include "core/main_loop.h"
#include "core/program_parts.h"
#include "core/race_state.h"
#include "listing/listing_comment.h"
#include "listing/listing_window_model.h"
#include "listing/pellmark_sub_events.h"
#include "listing/prt_ctl.h"
#include "listing/scheduled_listings.h"
#include "racedb/results_store.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qvtest {
namespace {

// Reads the folder itself and not the model, so the tests see what was really renamed or deleted.
// Directory order is unspecified, hence the sort; it compares bytes, so capitals come before small
// letters.
std::vector<std::string> listingFiles(const ListingRace& race) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(race.path(""))) {
        std::string name = entry.path().filename().string();
        if (name.find(".lst") != std::string::npos) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The names in the model's own order and without digit, colour letter or extension: "c.1.lst" is
// shown as "c".
std::vector<std::string> shownNames(const ListingWindowModel& model) {
    std::vector<std::string> names;
    for (const ListingItem& item : model.items()) names.push_back(item.getName());
    return names;
}

TEST(ListingWindowModel, FilesAreSortedByDigitThenNameAndColouredByLetter) {
    ListingRace race;
    for (const char* file : {"b.lst", "A.2.lst", "c.1.lst", "a.lst", "Red.R.lst", "Gray.X.lst", "notes.txt"})
        writeFile(race.path(file), "* " + std::string(file) + "\n");
    ListingWindowModel model;  // starts where the last window left its cursor
    model.reload();
    // Makes item 0 the current one, which the highlighted row of the colour table below relies on.
    model.moveTo(0);
    // The digit decides first: c has 1, A has 2, and the files without a digit come after them.
    // Among those, case is ignored; a comparison of bytes would put Gray and Red ahead of a and b.
    EXPECT_EQ(shownNames(model), (std::vector<std::string>{"c", "A", "a", "b", "Gray", "Red"}));
    struct Cell {
        int index;
        unsigned char background[3];
        unsigned char text[3];
    } cells[] = {
        {1, {0, 0, 255}, {255, 255, 255}},      // A: no letter, blue
        {4, {192, 192, 192}, {128, 128, 128}},  // Gray: inactive
        {5, {255, 0, 0}, {255, 255, 255}},      // Red
        {0, {255, 255, 0}, {0, 0, 255}},        // the current item, highlighted
    };
    for (const Cell& c : cells) {
        ListingColours colours = model.cellColours(c.index, false);
        EXPECT_TRUE(std::equal(colours.background, colours.background + 3, c.background)) << c.index;
        EXPECT_TRUE(std::equal(colours.text, colours.text + 3, c.text)) << c.index;
    }
    // The second argument asks for the flashing state, which swaps the two colours: the red item
    // with white text becomes red text on white.
    ListingColours flashing = model.cellColours(5, true);
    EXPECT_EQ(flashing.background[0], 255) << "inverted: white background";
    EXPECT_EQ(flashing.text[0], 255) << "inverted: red text";
    // The comment is the rest of the first line after its "*", and the space that follows the star
    // is kept.
    EXPECT_EQ(getListingComment("b.lst"), " b.lst");
}

// A workstation's window reads the names and comments its source gives (the server's): they
// are ordered and coloured as a race folder's; a list that could not be had keeps the one shown.
TEST(ListingWindowModel, TheNamesOfASourceAreOrderedAndAFailedReadKeepsTheList) {
    // An optional list, so a read that failed (no value) differs from a source that has no files
    // (an empty list).
    std::optional<std::vector<std::string>> served =
        std::vector<std::string>{"a.lst", "b.1.lst", "c.1.r.lst", "d.x.lst", "e.l.lst"};
    ListingWindowModel model;
    ListingFileSource source;
    // Captures the variable by reference, so resetting it later makes the next read fail without
    // setting a new source.
    source.names = [&] { return served; };
    source.comment = [](const std::string& file) { return "about " + file; };
    model.setSource(source);
    // The names are fetched on reload, so the source must be set before it. No race folder is
    // opened in this test, so the items can come from nowhere but the source.
    model.reload();
    // b and c carry the digit 1 and come first, then a, d and e by name. In "c.1.r.lst" digit and
    // letter are both taken off the shown name.
    EXPECT_EQ(shownNames(model), (std::vector<std::string>{"b", "c", "a", "d", "e"}));
    struct Colour {
        const char* name;
        char letter;
    };
    // "l" is not a colour letter, so e has the blank colour, just like a, which has no letter at
    // all. The result is lowered before comparing, so the test accepts either case.
    for (const Colour& c : {Colour{"a", ' '}, Colour{"c", 'r'}, Colour{"d", 'x'}, Colour{"e", ' '}}) {
        SCOPED_TRACE(c.name);
        auto item = std::find_if(model.items().begin(), model.items().end(),
                                 [&](const ListingItem& i) { return i.getName() == c.name; });
        // Stops here when the name is missing, because the iterator is dereferenced next.
        ASSERT_NE(item, model.items().end());
        EXPECT_EQ(std::tolower(static_cast<unsigned char>(item->getColor())), c.letter);
    }
    EXPECT_EQ(model.comment("b.1.lst"), "about b.1.lst");
    served.reset();
    model.reload();
    // The failed read neither empties the list nor shortens it: the five items of the first read
    // are still there.
    EXPECT_EQ(model.items().size(), 5u);
}

TEST(ListingWindowModel, ColourAndPriorityCommandsRenameTheFiles) {
    // The steps build on each other: each starts from the files the one before it left, so their
    // order cannot be changed freely. The lambdas capture nothing, which lets them convert to
    // plain function pointers.
    struct Step {
        const char* name;
        void (*act)(ListingWindowModel&);
        std::vector<std::string> files;
    } steps[] = {
        {"priority 3", [](ListingWindowModel& m) { m.setSortDigit('3'); }, {"Results.3.G.lst", "Zed.0.R.lst"}},
        {"priority none", [](ListingWindowModel& m) { m.setSortDigit(' '); }, {"Results.G.lst", "Zed.0.R.lst"}},
        {"blue", [](ListingWindowModel& m) { m.setColor(' '); }, {"Results.B.lst", "Zed.0.R.lst"}},
        {"inactive", [](ListingWindowModel& m) { m.toggleInactive(); }, {"Results.X.lst", "Zed.0.R.lst"}},
        {"active", [](ListingWindowModel& m) { m.toggleInactive(); }, {"Results.B.lst", "Zed.0.R.lst"}},
        {"rename", [](ListingWindowModel& m) { m.rename("Final"); }, {"Final.B.lst", "Zed.0.R.lst"}},
    };
    ListingRace race;
    writeFile(race.path("Results.G.lst"), "");
    writeFile(race.path("Zed.0.R.lst"), "");
    ListingWindowModel model;
    model.reload();
    // Zed has the digit 0 and comes first, although R sorts before Z, and Results has no digit.
    // This puts Results at index 1, where the steps act.
    ASSERT_EQ(shownNames(model), (std::vector<std::string>{"Zed", "Results"})) << "digit 0 sorts before 1";
    model.moveTo(1);
    for (const Step& step : steps) {
        step.act(model);
        // Reads the renamed files back from disk. The next step acts on the current item, so the
        // cursor has to stay on the same listing although its file name has changed.
        model.reload();
        // A blank means different things to the two setters: as the digit it removes the digit
        // from the name, while as the colour it writes the letter B. The Zed file appears in each
        // expected list to show that it is left alone.
        EXPECT_EQ(listingFiles(race), step.files) << step.name;
    }
    // A digit 0 is written without a digit at the next change.
    model.moveTo(0);
    // The colour is given as a small letter and written as a capital, and the 0 disappears from
    // the name in the same rename.
    model.setColor('g');
    EXPECT_EQ(listingFiles(race), (std::vector<std::string>{"Final.B.lst", "Zed.G.lst"}));
}

TEST(ListingWindowModel, ShiftClickColoursARangeAndTheNextReadKeepsOnlyTheCursor) {
    ListingRace race;
    // Makes a to h at indexes 0 to 7.
    for (char c = 'a'; c <= 'h'; ++c) writeFile(race.path(std::string(1, c) + ".lst"), "");
    ListingWindowModel model;
    model.reload();
    model.click(3, false, false);
    // The third argument is the shift key: the range runs from the earlier click at 3 to 7, both
    // ends included, so d to h are coloured and a to c keep their names.
    model.click(7, false, true);
    model.setColor('r');
    EXPECT_EQ(listingFiles(race), (std::vector<std::string>{"a.lst", "b.lst", "c.lst", "d.R.lst", "e.R.lst", "f.R.lst",
                                                            "g.R.lst", "h.R.lst"}));
    // With multiple selection off, the next reload drops the range and leaves the cursor's item
    // highlighted.
    model.multiSelect = false;
    model.reload();
    int highlighted = 0;
    for (const ListingItem& item : model.items()) highlighted += item.isHighlighted();
    EXPECT_EQ(highlighted, 1);
    // The cursor stands where the shift click ended, and it is found again although h.lst has
    // become h.R.lst.
    EXPECT_EQ(model.current()->getName(), "h");
}

TEST(ListingWindowModel, TypeAheadFindsTheNextNameAndWraps) {
    ListingRace race;
    for (const char* file : {"Awards.lst", "results.lst", "Relay.lst", "Start.lst"}) writeFile(race.path(file), "");
    ListingWindowModel model;
    model.reload();
    // The order is Awards, Relay, results, Start, and typing begins from Awards. The first r goes
    // to index 1 and the next to index 2; the third passes Start and comes round to index 1 again.
    // The case of the typed letter and of the name makes no difference.
    model.moveTo(0);
    EXPECT_TRUE(model.typeAhead('r'));
    EXPECT_EQ(model.current()->getName(), "Relay");
    EXPECT_TRUE(model.typeAhead('R'));
    EXPECT_EQ(model.current()->getName(), "results");
    EXPECT_TRUE(model.typeAhead('r'));
    EXPECT_EQ(model.current()->getName(), "Relay") << "wrapped round";
    // A letter that starts no name returns false and leaves the cursor where it was.
    EXPECT_FALSE(model.typeAhead('q'));
    EXPECT_EQ(model.current()->getName(), "Relay");
}

TEST(ListingWindowModel, GridTakesARowForTheScrollBarWhenColumnsDoNotFit) {
    ListingRace race;
    for (int i = 0; i < 30; ++i) writeFile(race.path("L" + std::to_string(100 + i) + ".lst"), "");
    ListingWindowModel model;
    model.reload();
    // 30 names in 12 rows need 3 columns, and 3 cells of width 11 take 33 of the 80 available, so
    // no scroll bar is needed.
    ListingWindowModel::Grid wide = model.grid(12, 80);
    EXPECT_EQ(wide.cellWidth, 11);
    EXPECT_FALSE(wide.scrollBar);
    EXPECT_EQ(wide.rowsPerColumn, 12);
    EXPECT_EQ(wide.columnsNeeded, 3);
    // The same 33 no longer fit in a width of 30, so the scroll bar takes one of the 12 rows and
    // 11 are left for names.
    ListingWindowModel::Grid narrow = model.grid(12, 30);
    EXPECT_TRUE(narrow.scrollBar);
    EXPECT_EQ(narrow.rowsPerColumn, 11);
}

TEST(ListingWindowModel, DeletingAListingTakesItOffTheRolesLists) {
    ListingRace race;
    writeFile(race.path("Results.R.lst"), "");
    writeFile(race.path("Other.lst"), "");
    writeFile(race.path("QVRoles.xml"), "<roles>\n\t<role name=\"Timers\">\n\t</role>\n</roles>\n");
    // The role's list is named after the role and holds the shown names, "Results" and not
    // "Results.R.lst", so a deletion has to look for the name without its colour letter and
    // extension.
    writeFile(race.path("Timers.ini"), "Other\nResults\n");
    std::filesystem::create_directories(race.path("Roles"));
    // The order is reversed here, so the deleted name is the last entry of one list and the first
    // of the other.
    writeFile(race.path("Roles/Timers.ini"), "Results\nOther\n");
    ListingWindowModel model;
    model.reload();
    model.moveTo(1);
    ASSERT_EQ(model.current()->getName(), "Results");
    EXPECT_TRUE(model.deleteCurrent());
    EXPECT_EQ(listingFiles(race), (std::vector<std::string>{"Other.lst"}));
    EXPECT_EQ(readFile(race.path("Timers.ini")), "Other\n");
    EXPECT_EQ(readFile(race.path("Roles/Timers.ini")), "Other\n") << "the list in the lists' folder";
}

// The scheduled listings on the main loop's timer, with a clock of the test's own.
class ScheduledRuns : public ::testing::Test {
protected:
    // The scheduled listings are a single shared object, so the fixture clears them and puts in
    // its own clock and run function. Both capture this fixture and must be gone before it is
    // destroyed, which TearDown sees to.
    void SetUp() override {
        ScheduledListings& s = scheduledListings();
        s.clear();
        s.clock = [this] { return now; };
        // Prints nothing and writes down what was asked for. A timed entry comes without a record
        // and leaves just its file name; an incremental one gives, for example, "Results.lst|event
        // 10K|from 0|carried 0".
        s.run = [this](const std::string& file, std::unique_ptr<PrtCtl> record) {
            runs.push_back(file + (record ? "|event " + record->selectEvent->name + "|from " +
                                                std::to_string(record->placesPrinted) + "|carried " +
                                                std::to_string(record->placesDone)
                                          : std::string()));
            // The result is the count of places done that the next incremental run gets back: 0 +
            // 5 = 5 is why the second run later shows "carried 5".
            return record ? record->placesDone + 5 : 0;
        };
        raceState().raceOpen = true;
        programPartsSlot().install(&parts_);
    }
    // The parts are taken out of the slot first, so the loop no longer holds a pointer to a member
    // of this fixture. Assigning a new object then drops the clock and run functions along with
    // any entries left.
    void TearDown() override {
        programPartsSlot().install(nullptr);
        raceState().raceOpen = false;
        scheduledListings() = ScheduledListings{};
    }
    // Ticks the loop until its next pass over the scheduled listings (every 50 ticks).
    void nextPass() {
        // Ticks until the tick just made had a number divisible by 50. From a count of 0 one tick
        // is enough; from 1 it takes 50 more, up to a count of 51. The limit of 60 ends the loop
        // if the pass is never reached.
        const long start = mainLoop().tickCount();
        do {
            ASSERT_TRUE(mainLoop().tick(TickTime{10, 0, static_cast<int>(mainLoop().tickCount() % 60)}));
        } while ((mainLoop().tickCount() - 1) % 50 != 0 && mainLoop().tickCount() - start < 60);
        // The runs go to the worker; the next check takes back their counts.
        ASSERT_TRUE(scheduledListings().waitForRuns(std::chrono::seconds(10)));
    }

    // The time that the schedule sees, in seconds. It moves only when a test sets it, so an
    // interval of 30 passes without waiting.
    int64_t now = 1000;
    // Appended to by the run function and read by the tests after nextPass has waited for the runs
    // to finish.
    std::vector<std::string> runs;
    // The program's scheduled listings on the loop.
    struct Parts : ProgramParts {
        // The leading "::" is needed: without it the name would mean this member function itself
        // and not the global one.
        void scheduledListings() override { ::scheduledListings().runDue(); }
    } parts_;
};

TEST_F(ScheduledRuns, ATimedEntryRunsWhenItsIntervalHasPassed) {
    ListingRace race;
    ScheduledListings& s = scheduledListings();
    // Toggling returns true when it puts the file on the list and false when it takes it off, as
    // the end of this test shows.
    ASSERT_TRUE(s.toggleTimedRun("Results.lst"));
    s.setInterval(30);
    nextPass();
    EXPECT_TRUE(runs.empty()) << "not due before 1030";
    // One second past the due time of 1030. The next due time is counted from this run, 1031 + 30
    // = 1061, so a further pass at the same time runs nothing.
    now = 1031;
    nextPass();
    EXPECT_EQ(runs, (std::vector<std::string>{"Results.lst"}));
    nextPass();
    EXPECT_EQ(runs.size(), 1u) << "next due at 1061";
    EXPECT_TRUE(s.scheduled("Results.lst"));
    EXPECT_FALSE(s.toggleTimedRun("Results.lst"));
    EXPECT_FALSE(s.scheduled("Results.lst")) << "the second Auto run takes it out";
}

TEST_F(ScheduledRuns, AnIncrementalRunPrintsOnlyNewFinishers) {
    ListingRace race;
    ScheduledListings& s = scheduledListings();
    ASSERT_TRUE(s.toggleIncrementalRun("Results.lst"));
    EventResults* event = findResdefByName("10K");
    ASSERT_NE(event, nullptr);
    // Ties the entry just added to one event, so the event must be found and the toggle made
    // before this call.
    s.setEvent(*event);
    nextPass();
    EXPECT_EQ(runs, (std::vector<std::string>{"Results.lst|event 10K|from 0|carried 0"}));
    nextPass();
    EXPECT_EQ(runs.size(), 1u) << "no new finisher";
    // The clock stays at 1000 throughout this test: a change in the event's results, not the
    // passing of time, brings on the second run.
    event->setTime(260000);
    event->setFin(3);
    nextPass();
    EXPECT_EQ(runs.back(), "Results.lst|event 10K|from 3|carried 5");
}

TEST_F(ScheduledRuns, AllEventsThenIncrementalRunEmptiesTheList) {
    ListingRace race;
    ScheduledListings& s = scheduledListings();
    s.toggleTimedRun("Timed.lst");
    ASSERT_TRUE(s.toggleIncrementalRun("Results.lst"));
    s.setAllEvents();
    // Four entries are the timed one plus three, one for each event of the test race: the single
    // incremental entry is replaced by these, not kept beside them.
    EXPECT_EQ(s.entries().size(), 4u) << "the timed run and one incremental run per event";
    // While incremental runs are on the list, toggling turns them off even for a different file.
    // It returns false, and the timed entry goes as well.
    EXPECT_FALSE(s.toggleIncrementalRun("Other.lst"));
    EXPECT_TRUE(s.empty());
}

TEST(PellmarkSubEvents, MarkersOfTheListingFiles) {
    TempDir dir;
    // A module that a header can name; its marker counts for the listing that brings it in.
    writeFile(dir.path() / "awards.qvm", "HEADER\n##42##\n");
    struct Case {
        const char* name;
        const char* text;
        // What the three functions should answer for the row. They are independent: a marker
        // brought in from a module sets the header flag without making the file a marked report.
        bool markedReport, headerMarker, uploadFirst;
    } cases[] = {
        {"report with marker", "External Report To  Pellmark\nHEADER\n##12##\n.end\n", true, true, false},
        {"report without marker", "EXTERNAL REPORT TO  pellmark\nHEADER\nResults\n.end\n", false, false, false},
        {"marker after the header", "HEADER\nResults\n.end of header\n##12##\n", false, false, false},
        {"marker in a module", "HEADER\nawards.qvm\n.end of header\n", false, true, false},
        {"upload before the marker", "UPLOAD TO           pellmark\nHEADER\n##7##\n", false, true, true},
        {"marker before the upload", "HEADER\n##7##\n.end\nUPLOAD TO           pellmark\n", false, true, false},
        {"short marker line", "##1#\nupload\n", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir.path() / "case.lst").string();
        // Written over for each row in the folder that also holds awards.qvm, so the row naming
        // that module finds it beside the listing. In the last row "##1#" lacks its closing pair
        // and is no marker, while a lower-case "upload" with no value still counts as an upload.
        writeFile(path, c.text);
        EXPECT_EQ(isPellmarkMarkedReport(path), c.markedReport);
        EXPECT_EQ(headerHasNumberMarker(path), c.headerMarker);
        EXPECT_EQ(hasUploadBeforeMarker(path), c.uploadFirst);
    }
    // A file that does not exist gives a plain false, not an error.
    EXPECT_FALSE(headerHasNumberMarker((dir.path() / "missing.lst").string()));
}

TEST(PellmarkSubEvents, TheChosenRaceOrTheFirstBecomesTheSubEvent) {
    TempDir dir;
    const std::string folder = dir.path().string() + "/";
    // Asked before the race list is written, so a missing file gives an empty list. The folder is
    // passed with its trailing slash.
    EXPECT_TRUE(pellmarkResultsRaces(folder).empty()) << "no race list, no question";
    writeFile(
        dir.path() / "PellmarkResultSets.txt",
        R"({"data": [{"name": "Marathon", "resultsRaceId": 111}, {"name": "Half"}, {"name": "10K", "resultsRaceId": 333}]})");
    const std::vector<PellmarkResultsRace> races = pellmarkResultsRaces(folder);
    // Stops here unless there are three, since races[1] is read next. A race without an id is kept
    // with an empty one, so the indexes still match the order in the file.
    ASSERT_EQ(races.size(), 3u);
    EXPECT_EQ(races[1].name, "Half");
    EXPECT_EQ(races[1].id, "");
    PellmarkSubEvents chosen;
    chosen.choose(races, 2);
    chosen.choose(races, -1);  // none selected: the first
    chosen.choose(races, 1);   // a race without an id
    // Each choice adds one id: index 2 gives 333, -1 falls back to the first race with 111, and
    // Half, having no id, gives 0. The last id follows the latest choice, so it ends as 0.
    EXPECT_EQ(chosen.ids, (std::vector<int>{333, 111, 0}));
    EXPECT_EQ(chosen.last, 0);
}

}  // namespace
}  // namespace qvtest
