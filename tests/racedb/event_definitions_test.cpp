/*
 * Tests how a location name from chip timing finds its event, and how an event's chip files reach
 * the line parser. The fixture installs a scripted timing object and scripted location questions,
 * so a test supplies the mapping file, the parser and the answers itself. A lookup ends as found,
 * waiting or none. A waiting lookup hands back a question; the test fills the captured slot and
 * then looks up again with that question to collect the answer. The loading tests write real files
 * and record the lines that chipLine receives.
 */
#include "racedb/event_definitions.h"

#include "core/dictionary.h"
#include "racedb/results_store.h"
#include "results_test_race.h"
#include "support/race_stand_ins.h"
#include "support/scoped_install.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::readFile;
using qvtest::writeFile;

class EventDefinitions : public qvtest::OpenRaceTest {
protected:
    // Keeps the order given, which is the order the files are loaded in, then hands the finished
    // list over to the event's shared pointer.
    void setChipFiles(EventResults& e, const std::vector<std::string>& files) {
        LineListPtr list;
        for (const std::string& f : files) appendLine(list, f.c_str());
        e.chipFiles = std::shared_ptr<LineList>(std::move(list));
    }
    // The timing parts and the location questions of each test, none of them set at first.
    qvtest::ScriptedEventTiming timing;
    // Each scripted object is declared before the install that refers to it, so it is built first
    // and destroyed last.
    qvtest::ScopedInstall<RaceParts> installedTiming{racePartsSlot(), timing};
    qvtest::ScriptedLocationQuestions locationQuestions;
    qvtest::ScopedInstall<RaceWindows> installedQuestions{raceWindowsSlot(), locationQuestions};
};

// The questions a test's hook was asked, each answered later through its slot.
struct AskedLater {
    std::vector<ui::Question> questions;
    std::vector<std::shared_ptr<ui::AnswerSlot>> slots;
    // The hook keeps a pointer to this object, so the object must outlive the lookups that may
    // still ask through it. Questions are copied, while slots are shared with the asker, which is
    // how a later fill reaches the code that waits.
    void install(qvtest::ScriptedLocationQuestions& to) {
        to.ask = [this](const ui::Question& q, std::shared_ptr<ui::AnswerSlot> slot) {
            questions.push_back(q);
            slots.push_back(std::move(slot));
        };
    }
};

TEST_F(EventDefinitions, LocationsMapByNameByMappingOrByAnAnswerGivenLater) {
    EventResults* mat1 = addEvent("mat1");
    EventResults* finish = addEvent("Finish");
    Dictionary mapping((dir / "events_mapping.ini").string());
    // Both sides are in capitals on purpose: the lookup of "gate" has to match the key without
    // case and then find the event Finish from the value FINISH.
    mapping.add("GATE", "FINISH");
    timing.mapping = [&] { return &mapping; };
    AskedLater asked;
    asked.install(locationQuestions);
    const std::string device = "device number 2 (Quoravel Open, TCP port 10001)";

    EXPECT_EQ(lookUpLocation("MAT1", device).event, mat1);
    EXPECT_EQ(lookUpLocation("gate", device).event, finish);
    EXPECT_TRUE(asked.questions.empty());

    // A new location is asked about once, naming the location and the device, and waits.
    LocationEvent first = lookUpLocation("Box7", device);
    ASSERT_EQ(first.state, LocationEvent::State::Waiting);
    LocationEvent again = lookUpLocation("BOX7", device);
    EXPECT_EQ(again.question, first.question) << "one question per location while it is open";
    ASSERT_EQ(asked.questions.size(), 1u);
    const ui::Question& q = asked.questions[0];
    EXPECT_EQ(q.caption, "Select event you want mapped to \"Box7\"");
    EXPECT_NE(q.text.find("\"Box7\" of " + device), std::string::npos) << q.text;
    EXPECT_EQ(q.choices.size(), 2u);
    EXPECT_TRUE(questionOpen(first.question));

    // Choices count from 0, so 1 picks the second event added, Finish. The fill alone closes the
    // question, before another lookup is made.
    asked.slots[0]->fill({ui::BoxAnswer::Ok, 1});
    EXPECT_FALSE(questionOpen(first.question));
    EXPECT_EQ(lookUpLocation("Box7", device, first.question).event, finish);
    // The new pair goes after the one already there and keeps the spelling of the first lookup,
    // Box7, not the BOX7 of the second.
    EXPECT_EQ(readFile(dir / "events_mapping.ini"), "GATE=FINISH\nBox7=Finish\n");
    EXPECT_EQ(lookUpLocation("box7", device).event, finish);  // remembered: no second question
    EXPECT_EQ(asked.questions.size(), 1u);
}

TEST_F(EventDefinitions, AnswersThatChooseNoEventHoldForTheReadsThatWaitedTable) {
    addEvent("Start");
    addEvent("Finish");
    struct Case {
        const char* name;
        ui::Answer chooser;
        std::optional<ui::BoxAnswer> firstEvent;  // the answer to the first-event question
        FirstEventAnswer said;
    };
    const Case cases[] = {
        {"cancelled", {ui::BoxAnswer::Cancel, -1}, std::nullopt, FirstEventAnswer::NotAsked},
        {"no line, first event declined", {ui::BoxAnswer::Ok, -1}, ui::BoxAnswer::No, FirstEventAnswer::Declined},
        {"no line, first event agreed", {ui::BoxAnswer::Ok, -1}, ui::BoxAnswer::Yes, FirstEventAnswer::Agreed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AskedLater asked;
        asked.install(locationQuestions);
        LocationEvent waiting = lookUpLocation("Other", "the chip files");
        ASSERT_EQ(asked.slots.size(), 1u);
        // A cancel settles the matter at once. OK without a chosen line leads to a second question
        // through the same hook, which therefore lands in slots[1].
        asked.slots[0]->fill(c.chooser);
        if (c.firstEvent) {
            // The handle from the first lookup covers both questions: it stays open after the
            // chooser is answered and until the first-event question is answered too.
            ASSERT_TRUE(questionOpen(waiting.question)) << "the first-event question follows";
            ASSERT_EQ(asked.questions.size(), 2u);
            EXPECT_EQ(asked.questions[1].text,
                      "No matching Quoravel event for\nlocation \"Other\".\nWill place data in first event. Okay?");
            asked.slots[1]->fill({*c.firstEvent, -1});
        }
        LocationEvent answered = lookUpLocation("Other", "the chip files", waiting.question);
        EXPECT_EQ(answered.state, LocationEvent::State::None);
        EXPECT_EQ(answered.firstEvent, c.said);
        // A read that did not wait asks again.
        EXPECT_EQ(lookUpLocation("Other", "the chip files").state, LocationEvent::State::Waiting);
        // The lookup just made adds one question to those before it: 1 + 1 after a cancel, 2 + 1
        // when the first-event question was put.
        EXPECT_EQ(asked.slots.size(), c.firstEvent ? 3u : 2u);
        // Without this the next round's lookup of the same "Other" would join the question still
        // open, and its new slots vector would stay empty.
        withdrawLocationQuestions();
        EXPECT_TRUE(asked.slots.back()->withdrawn());
    }
}

TEST_F(EventDefinitions, UnmappedLocationsWaitUntilTheMappingFileIsKeptOrEmptied) {
    addEvent("Finish");
    Dictionary mapping((dir / "events_mapping.ini").string());
    mapping.add("Gate", "Finish");
    auto keep = std::make_shared<ui::AnswerSlot>();
    timing.mapping = [&] { return &mapping; };
    // Gives the open question until it has an answer and null from then on; null lets lookups use
    // the mapping file.
    timing.keepQuestion = [&] { return keep->answer() ? nullptr : keep; };
    AskedLater asked;
    asked.install(locationQuestions);

    // A location that is itself an event name needs no mapping, so it is found even while the
    // mapping file is still in question.
    EXPECT_EQ(lookUpLocation("finish", "the chip files").state, LocationEvent::State::Found);
    LocationEvent waiting = lookUpLocation("Gate", "the chip files");
    ASSERT_EQ(waiting.state, LocationEvent::State::Waiting);
    EXPECT_TRUE(asked.questions.empty()) << "nothing is asked before the mapping file is answered for";
    keep->fill({ui::BoxAnswer::Yes, -1});
    EXPECT_EQ(lookUpLocation("Gate", "the chip files", waiting.question).event, findResdefByName("Finish"));
}

TEST_F(EventDefinitions, ChipFilesFeedEveryLineToTheParser) {
    EventResults* e = addEvent("5K");
    // The byte order mark and the line ends must be gone from what the parser gets. The hex escape
    // stops at the l of line1; text starting with a hex digit, such as "a", would be swallowed by
    // it.
    writeFile(dir / "a.txt", "\xEF\xBB\xBFline1\r\nline2\r\nSTOP\r\nnever\r\n");
    writeFile(dir / "b.txt", "\xEF\xBB\xBFline3\r\n");
    // The missing file stands between two good ones, to show that loading reports it and goes on
    // to b.txt.
    setChipFiles(*e, {dir.folder() + "a.txt", dir.folder() + "missing.txt", dir.folder() + "b.txt"});
    std::vector<std::string> lines;
    timing.chipLine = [&](const std::string& line, EventResults* event) {
        EXPECT_EQ(event, e);
        lines.push_back(line);
        // True ends the current file and not the whole load: "never" is skipped, yet line3 of the
        // next file still arrives.
        return line == "STOP";
    };
    EXPECT_TRUE(loadChipFiles(*e));
    EXPECT_EQ(lines, (std::vector<std::string>{"line1", "line2", "STOP", "line3"}));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Can't find chip results file: " + dir.folder() + "missing.txt");
    EXPECT_TRUE(fs::exists(dir / "a.txt"));  // without auto-load the files stay

    LocalEventResults none("none");
    EXPECT_FALSE(loadChipFiles(none));
}

TEST_F(EventDefinitions, AutoLoadDeletesOnlyChipFilesOfTheRaceFolder) {
    // Auto-load is switched on twice, here for the program and below for the event.
    Settings.championChipAutoLoad = true;
    qvtest::TempDir elsewhere;
    EventResults* e = addEvent("5K");
    e->chipAutoLoad = 1;
    writeFile(dir / "reads.txt", "r1\r\n");
    writeFile(elsewhere / "outside.txt", "r2\r\n");
    // The link lies in the race folder but leads out of it, so a check of the folder part of its
    // path alone would not tell it from reads.txt.
    fs::create_symlink(elsewhere / "outside.txt", dir / "link.txt");
    setChipFiles(*e, {dir.folder() + "reads.txt", elsewhere.folder() + "outside.txt", dir.folder() + "link.txt",
                      dir.folder() + "gone.txt"});
    int reads = 0;
    timing.chipLine = [&](const std::string&, EventResults*) {
        ++reads;
        return false;
    };
    EXPECT_TRUE(loadChipFiles(*e));
    // One line each from reads.txt, outside.txt and link.txt; gone.txt adds none. Being kept from
    // deletion does not keep a file from being read.
    EXPECT_EQ(reads, 3);
    EXPECT_FALSE(fs::exists(dir / "reads.txt"));
    EXPECT_TRUE(fs::exists(elsewhere / "outside.txt"));
    EXPECT_TRUE(fs::exists(dir / "link.txt"));
    EXPECT_TRUE(boxes().empty());  // a missing file is skipped silently with auto-load
}

TEST_F(EventDefinitions, OneChipLoadRunsAtATime) {
    EventResults* e = addEvent("5K");
    writeFile(dir / "a.txt", "r1\r\nr2\r\n");
    setChipFiles(*e, {dir.folder() + "a.txt"});
    std::vector<std::string> lines;
    std::vector<bool> nested;
    timing.chipLine = [&](const std::string& line, EventResults* event) {
        lines.push_back(line);
        // A timer tick while a load runs (its message box open) returns at once.
        nested.push_back(loadChipFiles(*event));
        return false;
    };
    EXPECT_TRUE(loadChipFiles(*e));
    EXPECT_EQ(lines, (std::vector<std::string>{"r1", "r2"}));
    // The inner calls return true without reading. Had they started a load, r1 would have come
    // again and the calls would have nested without end.
    EXPECT_EQ(nested, (std::vector<bool>{true, true}));
    // The mark is released afterwards.
    timing.chipLine = [&](const std::string& line, EventResults*) {
        lines.push_back(line);
        return false;
    };
    EXPECT_TRUE(loadChipFiles(*e));
    // Two lines from the first load and two from this one; a mark still held would leave the count
    // at 2.
    EXPECT_EQ(lines.size(), 4u);
}

}  // namespace
