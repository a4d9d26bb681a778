#include "racedb/event_definitions.h"

#include "core/dictionary.h"
#include "racedb/results_store.h"
#include "results_test_race.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::readFile;
using qvtest::writeFile;

class EventDefinitions : public qvtest::OpenRaceTest {
protected:
    void SetUp() override {
        OpenRaceTest::SetUp();
        eventHooks() = EventHooks{};
    }
    void TearDown() override {
        eventHooks() = EventHooks{};
        OpenRaceTest::TearDown();
    }
    void setChipFiles(EventResults& e, const std::vector<std::string>& files) {
        LineListPtr list;
        for (const std::string& f : files) appendLine(list, f.c_str());
        e.chipFiles = std::shared_ptr<LineList>(std::move(list));
    }
};

TEST_F(EventDefinitions, LocationsMapToEventsByNameByMappingOrByAsking) {
    EventResults* mat1 = addEvent("mat1");
    EventResults* finish = addEvent("Finish");
    Dictionary mapping((dir / "events_mapping.ini").string());
    mapping.add("GATE", "FINISH");
    std::vector<std::string> asked;
    std::optional<int> answer;
    eventHooks().locationMapping = [&] { return &mapping; };
    eventHooks().chooseEvent = [&](const std::string& caption) {
        asked.push_back(caption);
        return answer;
    };

    EXPECT_EQ(mapLocationToEvent("MAT1"), mat1);
    EXPECT_EQ(mapLocationToEvent("gate"), finish);
    EXPECT_TRUE(asked.empty());

    answer = 1;
    EXPECT_EQ(mapLocationToEvent("Box7"), finish);
    EXPECT_EQ(asked, (std::vector<std::string>{"Select event you want mapped to \"Box7\""}));
    EXPECT_EQ(readFile(dir / "events_mapping.ini"), "GATE=FINISH\nBox7=Finish\n");
    EXPECT_EQ(mapLocationToEvent("BOX7"), finish);  // remembered: no second question
    EXPECT_EQ(asked.size(), 1u);

    answer = -1;  // OK without a selected line
    ui::HeadlessUi::instance().reset();
    FirstEventAnswer said = FirstEventAnswer::NotAsked;
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::No);
    EXPECT_EQ(mapLocationToEvent("Other", &said), nullptr);
    EXPECT_EQ(said, FirstEventAnswer::Declined);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text,
              "No matching Quoravel event for\nlocation \"Other\".\nWill place data in first event. Okay?");
    ui::HeadlessUi::instance().scriptAnswer(ui::BoxAnswer::Yes);
    EXPECT_EQ(mapLocationToEvent("Other", &said), nullptr);
    EXPECT_EQ(said, FirstEventAnswer::Agreed);

    answer = std::nullopt;  // Cancel
    EXPECT_EQ(mapLocationToEvent("Other", &said), nullptr);
    EXPECT_EQ(said, FirstEventAnswer::NotAsked);
    EXPECT_EQ(boxes().size(), 2u);
}

TEST_F(EventDefinitions, ChipFilesFeedEveryLineToTheParser) {
    EventResults* e = addEvent("5K");
    writeFile(dir / "a.txt", "\xEF\xBB\xBFline1\r\nline2\r\nSTOP\r\nnever\r\n");
    writeFile(dir / "b.txt", "\xEF\xBB\xBFline3\r\n");
    setChipFiles(*e, {dir.folder() + "a.txt", dir.folder() + "missing.txt", dir.folder() + "b.txt"});
    std::vector<std::string> lines;
    eventHooks().champchip = [&](const std::string& line, EventResults* event) {
        EXPECT_EQ(event, e);
        lines.push_back(line);
        return line == "STOP";
    };
    EXPECT_TRUE(loadChipFiles(*e));
    EXPECT_EQ(lines, (std::vector<std::string>{"line1", "line2", "STOP", "line3"}));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Can't find chip results file: " + dir.folder() + "missing.txt");
    EXPECT_TRUE(fs::exists(dir / "a.txt"));  // without auto-load the files stay

    EventResults none("none");
    EXPECT_FALSE(loadChipFiles(none));
}

TEST_F(EventDefinitions, AutoLoadDeletesOnlyChipFilesOfTheRaceFolder) {
    Settings.championChipAutoLoad = true;
    qvtest::TempDir elsewhere;
    EventResults* e = addEvent("5K");
    e->chipAutoLoad = 1;
    writeFile(dir / "reads.txt", "r1\r\n");
    writeFile(elsewhere / "outside.txt", "r2\r\n");
    fs::create_symlink(elsewhere / "outside.txt", dir / "link.txt");
    setChipFiles(*e, {dir.folder() + "reads.txt", elsewhere.folder() + "outside.txt", dir.folder() + "link.txt",
                      dir.folder() + "gone.txt"});
    int reads = 0;
    eventHooks().champchip = [&](const std::string&, EventResults*) {
        ++reads;
        return false;
    };
    EXPECT_TRUE(loadChipFiles(*e));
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
    eventHooks().champchip = [&](const std::string& line, EventResults* event) {
        lines.push_back(line);
        // A timer tick while a load runs (its message box open) returns at once.
        nested.push_back(loadChipFiles(*event));
        return false;
    };
    EXPECT_TRUE(loadChipFiles(*e));
    EXPECT_EQ(lines, (std::vector<std::string>{"r1", "r2"}));
    EXPECT_EQ(nested, (std::vector<bool>{true, true}));
    // The mark is released afterwards.
    eventHooks().champchip = [&](const std::string& line, EventResults*) {
        lines.push_back(line);
        return false;
    };
    EXPECT_TRUE(loadChipFiles(*e));
    EXPECT_EQ(lines.size(), 4u);
}

}  // namespace
