// The engine side of the main window's results commands: the events as the numbered pop-ups
// list them, and Initialize results of one event (its result files emptied, its gun-time
// file removed, every other event and file left alone).

#include "racedb/event_choices.h"
#include "racedb/race_events.h"
#include "racedb/results_reset.h"
#include "racedb/results_store.h"
#include "results_test_race.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using qvtest::appendResults;
using qvtest::finishOrder;
using qvtest::readFile;
using qvtest::times;

class ResultsMenuCommands : public qvtest::OpenRaceTest {};

TEST_F(ResultsMenuCommands, SelectEventsShowTheirNameAndAreCountedOnlyByPosition) {
    addEvent("A")->select = 1;
    addEvent("B");
    addEvent("C");
    const std::vector<EventChoice> choices = resultsEventChoices(raceEvents().all());
    // Position counts each event in the list, while number skips select events and gives them 0. A
    // is a select event here, so C sits at position 3 but carries number 2, and A's text shows a
    // label where the others show their number.
    struct Case {
        const char* text;
        int position, number;
        const char* name;
    } const expected[] = {
        {"    A          <-Select Event", 1, 0, "A"},
        {" 1  B", 2, 1, "B"},
        {" 2  C", 3, 2, "C"},
    };
    ASSERT_EQ(choices.size(), std::size(expected));
    for (size_t i = 0; i < choices.size(); ++i) {
        EXPECT_EQ(choices[i].text, expected[i].text) << i;
        EXPECT_EQ(choices[i].position, expected[i].position) << i;
        EXPECT_EQ(choices[i].number, expected[i].number) << i;
        // The assertion ends the test on a null event, because the next check reads its name
        // through the pointer.
        ASSERT_NE(eventAtPosition(raceEvents().all(), choices[i].position), nullptr) << i;
        EXPECT_EQ(eventAtPosition(raceEvents().all(), choices[i].position)->name, expected[i].name) << i;
    }
    EXPECT_EQ(eventAtPosition(raceEvents().all(), 3)->name, "C");
    EXPECT_EQ(eventAtPosition(raceEvents().all(), 0), nullptr);
    EXPECT_EQ(eventAtPosition(raceEvents().all(), 4), nullptr);

    // The editor's pick counts the open editors up to the event, for its cascade slot.
    eventList->setFlag(kEditorOpen, true);
    eventAtPosition(raceEvents().all(), 3)->setFlag(kEditorOpen, true);
    // The editors of A and C are open now, at positions 1 and 3. A pick at position 2 counts just
    // A's, giving 1, and a pick at position 3 counts C's own as well, giving 2.
    const ResultsEditorPick second = resultsEditorPick(raceEvents().all(), 2);
    EXPECT_EQ(second.event, eventAtPosition(raceEvents().all(), 2));
    EXPECT_EQ(second.editorsOpen, 1);
    EXPECT_EQ(resultsEditorPick(raceEvents().all(), 3).editorsOpen, 2);
    EXPECT_EQ(resultsEditorPick(raceEvents().all(), 4).event, nullptr);
}

TEST_F(ResultsMenuCommands, InitializeEmptiesOneEventAndRemovesOnlyItsGunTimeFile) {
    db.addRecords(50);
    EventResults* five = addEvent("5K");
    EventResults* ten = addEvent("10K");
    appendResults(*five, {{3, 100}, {4, 200}, {5, 300}});
    appendResults(*ten, {{7, 400}, {8, 500}});
    // Three gun-time files stand side by side: one for the event to be initialized, one for
    // another event and one without an event name. Just the first may disappear.
    std::ofstream(dir / "5K.guntime.ini") << "[GunTimes]\n";
    std::ofstream(dir / "10K.guntime.ini") << "[GunTimes]\n";
    std::ofstream(dir / "guntime.ini") << "[GunTimes]\n";

    ASSERT_TRUE(initializeResults(*five, raceFolder));
    EXPECT_TRUE(finishOrder(*five).empty());
    EXPECT_TRUE(times(*five).empty());
    {
        auto lock = five->hold();
        const std::vector<int>& stored = localEvent(*five).placeList().times();
        // Slots 1 to 3 are places 1 to 3, which held 100, 200 and 300. The list is read directly
        // because times() would look empty as soon as the count fell to 0.
        EXPECT_EQ(std::count(stored.begin() + 1, stored.begin() + 4, 0), 3)
            << "the old times are cleared, not only uncounted";
    }
    // readFile gives an empty text here, so the old places and times can't come back at the next
    // load.
    EXPECT_EQ(readFile((dir / "5K.FN2").string()), "");
    EXPECT_EQ(readFile((dir / "5K.TM4").string()), "");
    EXPECT_FALSE(fs::exists(dir / "5K.guntime.ini"));
    EXPECT_TRUE(fs::exists(dir / "10K.guntime.ini"));
    EXPECT_TRUE(fs::exists(dir / "guntime.ini"));
    EXPECT_EQ(finishOrder(*ten), (std::vector<int>{7, 8}));
    EXPECT_EQ(times(*ten), (std::vector<int>{400, 500}));
}

TEST_F(ResultsMenuCommands, AnEventNameThatWouldLeaveTheRaceFolderRemovesNoFile) {
    EventResults* e = addEvent("x");
    e->name = "../outside";
    // This is where the event name joined to the race folder would lead, so the file would be hit
    // if the name were used as it stands.
    const fs::path outside = dir / ".." / "outside.guntime.ini";
    std::ofstream(outside) << "keep\n";
    EXPECT_EQ(gunTimePath(raceFolder, *e), "");
    initializeResults(*e, raceFolder);
    EXPECT_TRUE(fs::exists(outside));
    // The file lies beside the race folder, not in it, so the test removes it itself.
    fs::remove(outside);
}

}  // namespace
