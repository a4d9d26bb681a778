#include "core/app_globals.h"
#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/results_store.h"
#include "timing/chip_converter.h"
#include "timing/chip_decoder_state.h"
#include "timing/chip_read_routing.h"
#include "timing/device_table.h"
#include "timing/device_ui.h"
#include "timing/runner_keys.h"
#include "timing/serial_io.h"
#include "timing_race_helpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qvtest::TimingRace;

// A ChampionChip line for a chip (7 characters), a time, a lap and a mat.
std::string chipLine(const std::string& chip, const std::string& time, int lap = 0, int mat = 0) {
    std::string c = chip;
    c.resize(7, ' ');
    char tail[32];
    std::snprintf(tail, sizeof tail, "00%02d0%03d0000", mat, lap);
    return c + time + tail;
}

void feed(const std::string& line, EventResults* event = nullptr, int eventNumber = 0, SerialIO* row = nullptr,
          std::string* location = nullptr) {
    SerialIO::champchip(
        {.text = line, .from = {.event = event, .eventNumber = eventNumber, .row = row, .location = location}});
}

std::vector<int> fins(EventResults* e) { return TimingRace::finishers(*e); }
std::vector<int> times(EventResults* e) { return TimingRace::times(*e); }

TEST(ChipProcessing, RunnersByChipAndBibAndTheUnknownOnes) {
    TimingRace race(20);
    EventResults* finish = race.addEvent("Finish");
    EventResults* finishSel = race.addEvent("FinishSel", [](EventResults& e) { e.select = 1; });

    feed(chipLine("C12", "12:34:56.789"), finish);  // chip of runner 12
    feed(chipLine("X13", "12:35:00.000"), finish);  // second chip field of runner 13
    feed(chipLine("ZZZ", "12:36:00.000"), finish);  // nobody's chip: stored as the bandit, not logged
    feed("QVBI,99,12:37:00", finish);               // unknown bib: bandit record, logged, stored
    feed(chipLine("C12", "12:38:00.000"), finish);  // runner 12 again: a later time is no finish
    EXPECT_EQ(fins(finish), (std::vector<int>{12, 13, 0, 0}));
    EXPECT_EQ(times(finish), (std::vector<int>{4529679, 4530000, 4536000, 4542000}));
    auto ignored = race.ignoredReads();
    ASSERT_EQ(ignored.size(), 1u);
    EXPECT_EQ(ignored[0], "Bib: 99 | chip: NULL | event: NULL | reason: Bandit record | raw data: QVBI,99,12:37:00");

    // Not found added: a bib becomes a runner, a chip a runner with the next free bib; in a
    // select event the bib is not added.
    Settings.notFoundAdded = true;
    const int records = race.recordCount();
    feed("QVBI,150,12:40:00", finish);
    feed(chipLine("NEWCHIP", "12:41:00.000"), finish);
    feed("QVBI,152,12:42:00", finishSel);
    EXPECT_EQ(race.recordCount(), records + 2);
    EXPECT_EQ(race.bibOf(records), "  150");
    EXPECT_EQ(race.bibOf(records + 1), "  151");  // the highest bib (150) + 1
    EXPECT_EQ(fins(finish), (std::vector<int>{12, 13, 0, 0, records, records + 1}));
    EXPECT_EQ(fins(finishSel), (std::vector<int>{0}));
    EXPECT_EQ(race.ignoredReads().size(), 2u);
    Settings.notFoundAdded = false;

    // Show missing chips: Yes quits the read and logs it.
    Settings.showMissingChips = true;
    ui::HeadlessUi::instance().scriptLaterAnswer({ui::BoxAnswer::Yes, -1});
    feed(chipLine("NOBODY", "12:50:00.000"), finish);
    EXPECT_EQ(fins(finish).size(), 6u);
    EXPECT_NE(race.ignoredReads().back().find("reason: Bib/Chip not found"), std::string::npos);
    Settings.showMissingChips = false;
}

TEST(ChipProcessing, MissingChipsWaitForTheAnswerWhileOtherReadsAreStoredTable) {
    struct Case {
        const char* name;
        ui::BoxAnswer answer;  // to "Can't find this Chip: NOBODY.  Quit?"
        bool notFoundAdded;
        bool added;                  // the missing chip's runner was added
        std::vector<int> finishers;  // -1: the added runner
        size_t notFoundLogged;
    };
    const Case cases[] = {
        {"Yes quits both reads", ui::BoxAnswer::Yes, false, false, {12}, 2},
        {"No stores both as the bandit", ui::BoxAnswer::No, false, false, {12, 0, 0}, 0},
        {"No with Not found added adds the runner once", ui::BoxAnswer::No, true, true, {12, -1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimingRace race(20);
        EventResults* finish = race.addEvent("Finish");
        Settings.showMissingChips = true;
        Settings.notFoundAdded = c.notFoundAdded;
        const int newRecord = race.recordCount();
        feed(chipLine("NOBODY", "12:00:00.000"), finish);
        feed(chipLine("C12", "12:00:01.000"), finish);
        feed(chipLine("NOBODY", "12:00:02.000"), finish);
        // The reads of the missing chip wait for one question; the others are stored.
        EXPECT_EQ(fins(finish), (std::vector<int>{12}));
        auto questions = ui::HeadlessUi::instance().openQuestions();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_TRUE(questions[0].question.text.starts_with("Can't find this Chip: NOBODY"))
            << questions[0].question.text;
        EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
        releaseHeldReads(rowlessDecoder());
        EXPECT_EQ(fins(finish).size(), 1u) << "nothing goes on before the answer";

        ASSERT_TRUE(ui::HeadlessUi::instance().answerOpenQuestion({c.answer, -1}));
        releaseHeldReads(rowlessDecoder());
        std::vector<int> expected = c.finishers;
        for (int& f : expected)
            if (f == -1) f = newRecord;
        EXPECT_EQ(fins(finish), expected);
        EXPECT_EQ(race.recordCount(), newRecord + (c.added ? 1 : 0));
        size_t logged = 0;
        for (const std::string& line : race.ignoredReads())
            logged += line.find("reason: Bib/Chip not found") != std::string::npos;
        EXPECT_EQ(logged, c.notFoundLogged);
        Settings.showMissingChips = false;
        Settings.notFoundAdded = false;
    }
}

TEST(ChipProcessing, ChipKeysFitEachChipFieldTable) {
    // Both chip fields right-justified, the first (24 characters) longer than the second (12):
    // a code held only by the second field is found there.
    TimingRace race(20, true);
    EventResults* finish = race.addEvent("Finish");
    struct Case {
        const char* name;
        std::string line;
        int record;
    };
    const Case cases[] = {
        {"chip in the first chip field", chipLine("C12", "10:00:00.000"), 12},
        {"chip in the second chip field", chipLine("X13", "10:00:01.000"), 13},
        {"bib read of a code in the second chip field", "QVBI,X14,10:00:02", 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        feed(c.line, finish);
        ASSERT_FALSE(fins(finish).empty());
        EXPECT_EQ(fins(finish).back(), c.record);
    }
    EXPECT_EQ(fins(finish).size(), std::size(cases));
    EXPECT_TRUE(race.ignoredReads().empty());
}

TEST(ChipProcessing, GarbageIsRefusedAndLogged) {
    TimingRace race(5);
    EventResults* finish = race.addEvent("Finish");
    feed(std::string("\x01\x02\x7f garbage C1 12:00:00.000 ") + std::string(10, 'x'), finish);
    feed("CT01_33~1~Finish", finish);
    feed("5,2,0,0,12345", finish);
    EXPECT_TRUE(fins(finish).empty());
    EXPECT_TRUE(times(finish).empty());
    auto ignored = race.ignoredReads();
    ASSERT_EQ(ignored.size(), 3u);
    for (const auto& line : ignored) EXPECT_NE(line.find("reason: Unreadable line"), std::string::npos) << line;
}

TEST(ChipProcessing, LapsGoToTheLapEventAndTheRoundOfTheLap) {
    TimingRace race(5);
    EventResults* laps = race.addEvent("Laps", [](EventResults& e) { e.laps = 1; });
    EventResults* r1 = race.addEvent("Round1", [](EventResults& e) { e.round = 1; });
    EventResults* r2 = race.addEvent("Round2", [](EventResults& e) { e.round = 2; });
    EventResults* r3 = race.addEvent("Round3", [](EventResults& e) { e.round = 3; });
    feed(chipLine("C1", "10:00:00.000"), laps);
    feed(chipLine("C1", "10:00:05.000"), laps);  // within the lap window: dropped without a trace
    feed(chipLine("C1", "10:05:00.000"), laps);
    feed(chipLine("C1", "10:10:00.000"), laps);
    EXPECT_EQ(fins(laps), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(times(laps), (std::vector<int>{3600000, 3630000, 3660000}));
    EXPECT_EQ(fins(r1), (std::vector<int>{1}));
    EXPECT_EQ(fins(r2), (std::vector<int>{1}));
    EXPECT_EQ(times(r3), (std::vector<int>{3660000}));
    EXPECT_TRUE(race.ignoredReads().empty());

    // The laps event's time is stored before its finish entry; a full times array stores neither.
    EventResults* full = race.addEvent("Full", [](EventResults& e) { e.laps = 1; });
    race.addEvent("FullRound", [](EventResults& e) { e.round = 1; });
    while (full->setTime(1) == 0) {}
    feed(chipLine("C2", "10:00:00.000"), full);
    EXPECT_TRUE(fins(full).empty());
}

TEST(ChipProcessing, RoundsReadersGroupsAndMatsChooseTheEvent) {
    TimingRace race(5);
    EventResults* first = race.addEvent("R1", [](EventResults& e) { e.round = 1; });
    EventResults* second = race.addEvent("R2", [](EventResults& e) { e.round = 2; });
    EventResults* again = race.addEvent("R2b", [](EventResults& e) { e.round = 2; });
    EventResults* matA = race.addEvent("MatA", [](EventResults& e) {
        e.mat_1 = 1;
        e.mat_2 = 2;
    });
    EventResults* matB = race.addEvent("MatB", [](EventResults& e) {
        e.mat_1 = 3;
        e.mat_2 = 4;
    });
    EventResults* windowed = race.addEvent("Windowed", [](EventResults& e) {
        e.time_1 = 3600000;
        e.time_2 = 3700000;
    });
    feed(chipLine("C1", "10:00:00.000", 2), first);    // lap 2: round 2
    feed(chipLine("C2", "10:00:00.000", 3), first);    // lap 3: the rounds stop rising, thrown away
    feed(chipLine("C3", "10:00:00.000", 0, 4), matA);  // mat 4: MatB
    feed(chipLine("C4", "09:00:00.000"), windowed);    // before the window
    feed(chipLine("C4", "10:00:00.000"), windowed);
    EXPECT_EQ(fins(second), (std::vector<int>{1}));
    EXPECT_TRUE(fins(first).empty());
    EXPECT_TRUE(fins(again).empty());
    EXPECT_EQ(fins(matB), (std::vector<int>{3}));
    EXPECT_TRUE(fins(matA).empty());
    EXPECT_EQ(fins(windowed), (std::vector<int>{4}));
}

TEST(ChipProcessing, PreEventRules) {
    TimingRace race(5);
    EventResults* start = race.addEvent("Start");
    EventResults* finish = race.addEvent("Finish");
    finish->pre_event = start;
    finish->pre_event_earlier = finish->pre_event_later = finish->pre_event_none = 1;
    feed(chipLine("C1", "10:00:00.000"), finish);  // start has no times yet
    start->setFin(1);
    start->setTime(3600000);
    feed(chipLine("C1", "10:00:00.000"), finish);  // equal: later
    feed(chipLine("C1", "09:00:00.000"), finish);  // earlier
    feed(chipLine("C2", "11:00:00.000"), finish);  // not in the start
    EXPECT_TRUE(fins(finish).empty());
    std::vector<std::string> reasons;
    for (auto& line : race.ignoredReads())
        reasons.push_back(line.substr(line.find("reason: ") + 8, line.find(" | raw") - line.find("reason: ") - 8));
    EXPECT_EQ(reasons, (std::vector<std::string>{"There is no pre-event time", "Time is later than pre-event time",
                                                 "Time is earlier than pre-event time", "There is no pre-event time"}));
    finish->pre_event_later = 0;
    feed(chipLine("C1", "10:30:00.000"), finish);
    EXPECT_EQ(fins(finish), (std::vector<int>{1}));
}

// Notices about reads of an unknown event.
int unknownEventNotices() {
    int n = 0;
    for (auto& notice : ui::HeadlessUi::instance().notices())
        if (notice.text.find("unknown event") != std::string::npos) ++n;
    return n;
}

TEST(ChipProcessing, UnknownEventsAreCountedAndToldOnceInTen) {
    TimingRace race(5);
    race.addEvent("Finish");
    std::string location = "Nowhere";
    for (int i = 0; i < 11; ++i) {
        std::string here = location;
        feed("QVCI,C1,10:00:00,Nowhere", nullptr, 0, nullptr, &here);
    }
    EXPECT_EQ(unknownEventNotices(), 1);
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
    EXPECT_EQ(race.ignoredReads().size(), 11u);
    EXPECT_NE(race.ignoredReads()[0].find("reason: Unknown event"), std::string::npos);
}

TEST(ChipProcessing, UnknownEventReadsAreCountedPerRow) {
    TimingRace race(5);
    race.addEvent("Finish");
    SerialIO first, second;
    // Six reads of each row, interleaved: neither row has passed ten.
    for (int i = 0; i < 6; ++i)
        for (SerialIO* row : {&first, &second}) {
            std::string here = "Nowhere";
            feed("QVCI,C1,10:00:00,Nowhere", nullptr, 0, row, &here);
        }
    EXPECT_EQ(unknownEventNotices(), 0);
    for (int i = 0; i < 5; ++i) {
        std::string here = "Nowhere";
        feed("QVCI,C1,10:00:00,Nowhere", nullptr, 0, &first, &here);
    }
    EXPECT_EQ(unknownEventNotices(), 1);
    EXPECT_EQ(race.ignoredReads().size(), 17u);
}

TEST(ChipProcessing, ChipToKeyboardModesAndTheTagChecker) {
    TimingRace race(5);
    EventResults* finish = race.addEvent("Finish");
    HeadlessDeviceUi::instance().setFocusWindow(true);
    chipReadMode = CHIP_TO_KEYBOARD;
    feed(chipLine("C3", "10:00:00.000"), finish);
    EXPECT_TRUE(fins(finish).empty());
    chipReadMode = CHIP_TO_KEYBOARD_AND_RESULTS;
    feed(chipLine("C4", "10:00:00.000"), finish);
    EXPECT_EQ(fins(finish), (std::vector<int>{4}));
    EXPECT_EQ(HeadlessDeviceUi::instance().typed(), "    3\n    4\n");
    chipReadMode = CHIP_TO_RESULTS;

    SerialIO checker;
    checker.device = DEV_JCHIP_CHECKER;
    feed("c5 ok", finish, 0, &checker);
    EXPECT_EQ(fins(finish).size(), 1u);
}

TEST(ChipProcessing, ChipResultFilesOfFinishLynxGoByBib) {
    TimingRace race(20);
    EventResults* finish = race.addEvent("Finish");
    EventResults* other = race.addEvent("Other", [](EventResults& e) { e.round = 5; });
    finish->chipFiles = std::make_shared<LineList>("race.lif");
    feed("1,12,x,x,x,x,1:02:03.45", finish);
    feed("0,13,x,x,x,x,1:02:03.45", finish);  // place 0: not a read
    EXPECT_EQ(fins(finish), (std::vector<int>{12}));
    EXPECT_EQ(times(finish), (std::vector<int>{372345}));
    EXPECT_TRUE(fins(other).empty());
}

TEST(BibTimeReads, KeysSelectEventsAndFinishLynx) {
    TimingRace race(20);
    race.addEvent("Start");
    EventResults* finish = race.addEvent("Finish", [](EventResults& e) { e.notFoundAdded = 1; });
    EventResults* finishSel = race.addEvent("FinishSel", [](EventResults& e) { e.select = 1; });
    EventResults* split = race.addEvent("Split");
    EXPECT_EQ(bibKey("12", 5, false), "   12");
    EXPECT_EQ(bibKey("0", 5, false), "    0");
    EXPECT_EQ(bibKey("0", 5, true), "     ");
    EXPECT_EQ(bibKey("1234567", 5, false), "34567");

    SerialIO row;
    EXPECT_EQ(row.get_bib("12", 2, true), 0);    // to the select event
    EXPECT_EQ(row.get_bib("12", 3, true), 1);    // no select event after the third event
    EXPECT_EQ(row.get_bib("777", 2, false), 0);  // not found added: a new runner
    EXPECT_EQ(row.get_bib("778", 2, true), 0);   // in the select event: record 0
    EXPECT_EQ(fins(finishSel), (std::vector<int>{12, 0}));
    EXPECT_EQ(race.bibOf(fins(finish).at(0)), "  777");
    EXPECT_EQ(row.proc_time(500, 9, false), 0);  // beyond the last: the last event
    EXPECT_EQ(times(split), (std::vector<int>{500}));

    EventResults* start = race.event("Start");
    EXPECT_TRUE(row.lynx(" 12", 1000, 1));
    EXPECT_TRUE(row.lynx("0012", 2000, 1));  // already placed: nothing changes
    EXPECT_EQ(fins(start), (std::vector<int>{12}));
    EXPECT_EQ(times(start), (std::vector<int>{1000}));
    EXPECT_NE(start->changed & kTimesChanged, 0u);
    // A full times array takes no finish entry either.
    while (start->setTime(1) == 0) {}
    EXPECT_TRUE(row.lynx("13", 3000, 1));
    EXPECT_EQ(fins(start), (std::vector<int>{12}));
}

TEST(BibTimeReads, RepeatFilterAndConverter) {
    std::string text = "ABC";
    EXPECT_FALSE(isRepeatedChipReadAt(text, 1000));
    text = "ABC";
    EXPECT_TRUE(isRepeatedChipReadAt(text, 1006));
    text = "ABC";
    EXPECT_FALSE(isRepeatedChipReadAt(text, 1012));
    text = std::string(30, '7');
    EXPECT_FALSE(isRepeatedChipReadAt(text, 2000));
    EXPECT_EQ(text, "7777777");

    // A shorter text goes through the converter when it is loaded: characters 3 to 6 and the
    // text from character 8 on.
    homePath = QV_STAND_INS_DIR;
    ASSERT_TRUE(loadChipConverter());
    text = "XX01F4?";
    EXPECT_FALSE(isRepeatedChipReadAt(text, 3000));
    EXPECT_EQ(text, "500");
    text = "XX01F4?A";
    EXPECT_FALSE(isRepeatedChipReadAt(text, 3001));
    EXPECT_EQ(text, "8010");  // 0x01F4A
    unloadChipConverter();
    homePath.clear();
}

// A bib line and a push button pair in order; when a bib-line runner's chip read comes first and
// fills his waiting place, the push-button time that then comes for him is used up there (and
// written to IgnoredRawChipReads.txt with its reason), never given to the next runner.
TEST(BibTimeReads, APushButtonTimeOfARunnerWhoseChipReadCameFirstGoesToNoOtherRunner) {
    TimingRace race(20);
    EventResults* finish = race.addEvent("Finish");
    SerialIO row;
    for (const char* bib : {"1", "2", "3", "4"}) EXPECT_EQ(row.get_bib(bib, 1, false), 0);
    EXPECT_EQ(row.proc_time(3600000, 1, false), 0);  // runner 1
    feed("QVBI,2,10:00:05", finish);                 // runner 2's chip before his push button
    EXPECT_EQ(row.proc_time(3600600, 1, false), 0);  // runner 2's push button
    EXPECT_EQ(row.proc_time(3601000, 1, false), 0);  // runner 3
    EXPECT_EQ(fins(finish), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(times(finish), (std::vector<int>{3600000, 3600500, 3601000}));
    const std::vector<std::string> ignored = race.ignoredReads();
    ASSERT_EQ(ignored.size(), 1u);
    EXPECT_NE(ignored[0].find("Bib: 2 | chip:  | event: Finish | reason: push-button time of place 2"),
              std::string::npos)
        << ignored[0];
    EXPECT_NE(ignored[0].find("raw data: 10:00:06.00"), std::string::npos) << ignored[0];
}

}  // namespace
