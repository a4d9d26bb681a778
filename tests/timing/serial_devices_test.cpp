#include "core/settings.h"
#include "core/ui_host.h"
#include "racedb/database_state.h"
#include "racedb/event_definitions.h"
#include "racedb/record_engine.h"
#include "racedb/results_store.h"
#include "support/serial_peer_helpers.h"
#include "racedb/read_journal.h"
#include "timing/device_rows.h"
#include "timing/journal_block.h"
#include "timing/device_table.h"
#include "timing/device_ui.h"
#include "timing/serial_io.h"
#include "timing_race_helpers.h"
#include "support/race_stand_ins.h"
#include "support/scoped_install.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using qvtest::SerialPeer;
using qvtest::TimingRace;

struct EventExpectation {
    const char* event;
    std::vector<int> finishers;
    std::vector<int> times;
};

struct SerialCase {
    const char* name;
    int device;
    const char* eventText;
    std::string bytes;
    std::vector<EventExpectation> expected;
};

// Start (1), Finish (2) with its select event, Split (3).
void addEvents(TimingRace& race) {
    race.addEvent("Start");
    race.addEvent("Finish");
    race.addEvent("FinishSel", [](EventResults& e) { e.select = 1; });
    race.addEvent("Split");
}

bool matches(TimingRace& race, const std::vector<EventExpectation>& expected) {
    for (const auto& e : expected) {
        EventResults* event = race.event(e.event);
        if (!event || TimingRace::finishers(*event) != e.finishers || TimingRace::times(*event) != e.times)
            return false;
    }
    return true;
}

void expectEvents(TimingRace& race, const std::vector<EventExpectation>& expected) {
    for (const auto& e : expected) {
        EventResults* event = race.event(e.event);
        ASSERT_NE(event, nullptr) << e.event;
        EXPECT_EQ(TimingRace::finishers(*event), e.finishers) << e.event;
        EXPECT_EQ(TimingRace::times(*event), e.times) << e.event;
    }
}

// Sends the device's bytes, polls until the events hold what is expected (at most 3 s) and a
// little longer, then checks them.
void sendAndExpect(TimingRace& race, SerialPeer& peer, const std::string& data,
                   const std::vector<EventExpectation>& expected) {
    peer.send(data);
    race.pollUntil([&] { return matches(race, expected); }, 3s);
    race.pollFor(300ms);
    expectEvents(race, expected);
}

// Lines of IgnoredRawChipReads.txt with the reason.
size_t ignoredFor(TimingRace& race, const std::string& reason) {
    size_t n = 0;
    for (const std::string& line : race.ignoredReads()) n += line.find("reason: " + reason) != std::string::npos;
    return n;
}

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

bool startRow(int device, const char* eventText, int port = 3) {
    std::string error;
    bool started = init_ext_timer(0, false, port, 9600, false, false, device, eventText, error);
    EXPECT_TRUE(started) << error;
    return started;
}

// A race with the events above and a serial row of the device on a pseudo-terminal.
struct SerialRig {
    SerialRig(int device, const char* eventText) {
        addEvents(race);
        peer.useAsPort(3);
        started = startRow(device, eventText);
    }
    TimingRace race;
    SerialPeer peer;
    bool started = false;
};

TEST(SerialDevices, LineAndByteFormatsStoreTheirReadsTable) {
    const SerialCase cases[] = {
        {"727 with blank columns", DEV_CHRONOMIX_727, "*", " 2 12 345  : 2:03.45\r", {{"Finish", {}, {12345}}}},
        {"ALGE S4 thousandths",
         DEV_ALGE_S4,
         "2",
         "123456789"
         "12:34:56.789\r",
         {{"Finish", {}, {4529679}}}},
        {"ALGE Comet", DEV_ALGE_COMET, "2", "ABCxy  Z12:34:56.789\r", {{"Finish", {}, {4529679}}}},
        {"ALGE TIMY bib and time, then time",
         DEV_ALGE_TIMY,
         "*",
         "12 C2M 12:34:56.789\rC2M 12:34:56.789\r",
         {{"FinishSel", {12}, {4529679}}, {"Finish", {}, {4529679}}}},
        {"Heuer 520", DEV_HEUER_520, "*", "T 12 M2 12:34:56.789\r", {{"FinishSel", {12}, {4529679}}}},
        {"Time Machine to an event without select",
         DEV_TIME_MACHINE,
         "*",
         "\x14"
         "3 0 0 12:34:56.78 12\r",
         {{"Split", {12}, {4529678}}}},
        {"Time Machine to the select event",
         DEV_TIME_MACHINE,
         "*",
         "\x14"
         "2 0 0 12:34:56.78 12\r",
         {{"FinishSel", {12}, {4529678}}, {"Finish", {}, {}}}},
        {"Chronomix 737 tail",
         DEV_CHRONOMIX_737,
         "*",
         "xx\x17"
         "2 1 1 1:02:03.456\r",
         {{"Finish", {}, {372346}}}},
        {"FinishLynx",
         DEV_FINISHLYNX,
         "*",
         "1  1201:02:03.45 \r1  1301:02:03.456\r1  1201:05:00.00 \r",
         {{"Start", {12, 13}, {372345, 372346}}}},
        {"Psion select time and bib",
         DEV_PSION,
         "*",
         "C2\r\nT\r\n-1234\r\n7\r\n",
         {{"FinishSel", {7}, {1234}}, {"Finish", {}, {1234}}}},
        {"Bar Code bibs", DEV_BAR_CODE, "2", "12\r\n13\r\n", {{"Finish", {12, 13}, {}}}},
        {"Heuer channel time",
         DEV_HEUER,
         "*",
         "\x7f"
         "ABC2"
         "12345678\r",
         {{"Finish", {}, {4529678}}}},
        {"Heuer Net time", DEV_HEUER_NET, "*", "yu12345678\r", {{"Start", {}, {4529678}}}},
        {"Dalvin chip line", DEV_DALVIN, "*", "C12    12:34:56.789010200030000\r", {{"Start", {12}, {4529679}}}},
        {"line over 128 characters is dropped",
         DEV_DALVIN,
         "*",
         std::string(130, 'A') + "\rC12    12:34:56.789010200030000\r",
         {{"Start", {12}, {4529679}}}},
        {"TimeTech time and empty channel",
         DEV_TIMETECH,
         "*",
         bytes({0xA3, 0x12, 0x34, 0x56, 0x78, 0xA0, 1, 2, 3, 4}),
         {{"Split", {}, {4529678}}, {"Start", {}, {}}}},
        {"TimeTech X five-digit bib", DEV_TIMETECH_X, "*", bytes({0xC2, 0x00, 0x01, 0x20}), {{"FinishSel", {12}, {}}}},
        {"TimeTech Select four-digit bib",
         DEV_TIMETECH_SELECT,
         "*",
         bytes({0xC2, 0x00, 0x12, 0x45}),
         {{"FinishSel", {12}, {}}}},
        {"Ultrak time, bib and event",
         DEV_ULTRAK,
         "*",
         bytes({0x07, 0x06, 0x00, 0x10, 0x32, 0x54, 0x76, 0x08, 0x10, 0x22}),
         {{"Finish", {}, {4529678}}, {"FinishSel", {12}, {4529678}}}},
        {"Ultrak without bib",
         DEV_ULTRAK,
         "*",
         bytes({0x06, 0x00, 0x10, 0x32, 0x54, 0x76, 0xD8, 0xDD, 0x2D}),
         {{"Finish", {}, {4529678}}, {"FinishSel", {}, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SerialRig rig(c.device, c.eventText);
        if (rig.started) sendAndExpect(rig.race, rig.peer, c.bytes, c.expected);
    }
}

TEST(SerialDevices, TimyReadsGoToTheSelectEventRightAfterTheirEvent) {
    // Start has no select event; Finish and Split each have theirs right after them.
    TimingRace race;
    race.addEvent("Start");
    race.addEvent("Finish");
    race.addEvent("FinishSel", [](EventResults& e) { e.select = 1; });
    race.addEvent("Split");
    race.addEvent("SplitSel", [](EventResults& e) { e.select = 1; });
    const std::vector<EventExpectation> expected = {
        {"Start", {11}, {3600000}},    {"Finish", {}, {}}, {"FinishSel", {12}, {3600100}}, {"Split", {}, {}},
        {"SplitSel", {13}, {3600200}},
    };
    SerialPeer peer;
    peer.useAsPort(3);
    ASSERT_TRUE(startRow(DEV_ALGE_TIMY, "*"));
    sendAndExpect(race, peer, "11 C1M 10:00:00.000\r12 C2M 10:00:01.000\r13 C3M 10:00:02.000\r", expected);
}

TEST(SerialDevices, TimesOutsideADayAreRefusedTable) {
    struct Case {
        const char* name;
        int device;
        std::string bytes;
        std::vector<EventExpectation> expected;
        size_t unreadable;  // lines logged as "Unreadable line"
    };
    // Each chip line is followed by a good read of runner 13 at 10:00.
    const std::string good = "1,2,0,0,13,10:00:00.00\r";
    const std::vector<EventExpectation> onlyGood = {{"Start", {13}, {3600000}}, {"Finish", {}, {}}};
    const Case cases[] = {
        {"hours past the integer range", DEV_DALVIN, "1,2,0,0,12,7000:00:00.00\r" + good, onlyGood, 1},
        {"hundredths past the integer range", DEV_DALVIN, "1,2,0,0,12,10:00:00.2147483647\r" + good, onlyGood, 1},
        {"a time of 24 hours", DEV_DALVIN, "1,2,0,0,12,24:00:00.00\r" + good, onlyGood, 1},
        {"the last hundredth of a day",
         DEV_DALVIN,
         "1,2,0,0,12,23:59:59.99\r" + good,
         {{"Start", {12, 13}, {8639999, 3600000}}},
         0},
        {"chip form with 999 hours", DEV_DALVIN, "C12    999:00:00.00010200030000\r" + good, onlyGood, 1},
        {"tab-separated chip read with hours past the range", DEV_DALVIN, "C1-12345\t7000:00:00.000\t1\t1\t1\r" + good,
         onlyGood, 1},
        // Serial time formats, each followed by a good line.
        {"TIMY seconds past the range",
         DEV_ALGE_TIMY,
         "12 C2M 10:00:99999999999\r13 C2M 10:00:00.000\r",
         {{"FinishSel", {13}, {3600000}}, {"Finish", {}, {}}},
         0},
        {"Time Machine hours past the range",
         DEV_TIME_MACHINE,
         "\x14"
         "2 0 0 7000:00:00.00 12\r\x14"
         "2 0 0 10:00:00.00 13\r",
         {{"FinishSel", {13}, {3600000}}, {"Finish", {}, {}}},
         0},
        {"ALGE S4 time of 25 hours",
         DEV_ALGE_S4,
         "123456789"
         "25:00:00.000\r"
         "123456789"
         "10:00:00.000\r",
         {{"Start", {}, {3600000}}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SerialRig rig(c.device, "*");
        if (!rig.started) continue;
        sendAndExpect(rig.race, rig.peer, c.bytes, c.expected);
        EXPECT_EQ(ignoredFor(rig.race, "Unreadable line"), c.unreadable);
    }
}

TEST(SerialDevices, BlueBoxFramesMayEndTheirLines) {
    SerialRig rig(DEV_BLUEBOX, "2");
    ASSERT_TRUE(rig.started);
    const std::string tail = "10:00:00.000010200000000";
    // A frame ended by CR LF, a frame of two lines, a frame with a bell in its text.
    sendAndExpect(rig.race, rig.peer,
                  "\x02"
                  "C5     " +
                      tail +
                      "\r\n\x03"
                      "\x02"
                      "C6     " +
                      tail + "\r\nC7     " + tail +
                      "\r\n\x03"
                      "\x02"
                      "C8\x07    " +
                      tail + "\x03",
                  {{"Finish", {5, 6, 7}, {3600000, 3600000, 3600000}}});
    auto ignored = rig.race.ignoredReads();
    ASSERT_EQ(ignored.size(), 1u);
    EXPECT_NE(ignored[0].find("reason: Unreadable line | raw data: C8\x07"), std::string::npos) << ignored[0];
}

TEST(SerialDevices, ReadAtAnUnknownLocationGoesToTheFirstEventTable) {
    struct Case {
        const char* name;
        bool chooser;                    // a window to choose the event is there
        std::optional<int> chosen;       // its answer: a line, -1 for none, nullopt for Cancel
        ui::BoxAnswer firstEventAnswer;  // to "Will place data in first event. Okay?"
        std::vector<EventExpectation> expected;
        bool loggedUnknown;
    };
    const Case cases[] = {
        {"nobody to ask",
         false,
         std::nullopt,
         ui::BoxAnswer::Yes,
         {{"Start", {5}, {3600000}}, {"Finish", {}, {}}},
         false},
        {"choice cancelled",
         true,
         std::nullopt,
         ui::BoxAnswer::Yes,
         {{"Start", {5}, {3600000}}, {"Finish", {}, {}}},
         false},
        {"no event chosen, first event agreed",
         true,
         -1,
         ui::BoxAnswer::Yes,
         {{"Start", {5}, {3600000}}, {"Finish", {}, {}}},
         false},
        {"no event chosen, first event declined",
         true,
         -1,
         ui::BoxAnswer::No,
         {{"Start", {}, {}}, {"Finish", {}, {}}},
         true},
        {"event chosen", true, 1, ui::BoxAnswer::Yes, {{"Start", {}, {}}, {"Finish", {5}, {3600000}}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SerialRig rig(DEV_OPEN_INTERFACE, "*");
        qvtest::ScriptedLocationQuestions questions;
        qvtest::ScopedInstall<RaceWindows> installed(raceWindowsSlot(), questions);
        // The user answers at once: the chooser, then the first-event question.
        if (c.chooser)
            questions.ask = [&c](const ui::Question& q, std::shared_ptr<ui::AnswerSlot> slot) {
                if (!q.choices.empty()) slot->fill(c.chosen ? ui::Answer{ui::BoxAnswer::Ok, *c.chosen} : ui::Answer{});
                else slot->fill({c.firstEventAnswer, -1});
            };
        if (rig.started) {
            sendAndExpect(rig.race, rig.peer, "QVCI,C5,10:00:00.000,Nowhere\r", c.expected);
            EXPECT_EQ(ignoredFor(rig.race, "Unknown event"), c.loggedUnknown ? 1u : 0u);
        }
        ui::HeadlessUi::instance().reset();
    }
}

TEST(SerialDevices, ReadsOfANewLocationWaitForTheAnswerWhileTheOthersAreStored) {
    SerialRig rig(DEV_OPEN_INTERFACE, "*");
    ASSERT_TRUE(rig.started);
    qvtest::CapturedLocationQuestions questions;
    const std::vector<ui::Question>& asked = questions.asked;
    const std::vector<std::shared_ptr<ui::AnswerSlot>>& slots = questions.slots;
    TimingRace& race = rig.race;
    auto fins = [&](const char* event) { return TimingRace::finishers(*race.event(event)); };
    // Two reads of the new location MAT9 among reads of Finish and Start, then one of MAT8.
    rig.peer.send(
        "QVBI,1,10:00:01,Finish\rQVBI,2,10:00:02,MAT9\rQVBI,3,10:00:03,Start\rQVBI,4,10:00:04,mat9\r"
        "QVBI,5,10:00:05,Finish\rQVBI,6,10:00:06,MAT8\r");
    race.pollUntil([&] { return fins("Finish").size() == 2 && fins("Start").size() == 1; }, 3s);
    race.pollFor(300ms);
    EXPECT_EQ(fins("Finish"), (std::vector<int>{1, 5}));
    EXPECT_EQ(fins("Start"), (std::vector<int>{3}));
    ASSERT_EQ(asked.size(), 2u) << "one question for MAT9 (both spellings), one for MAT8";
    EXPECT_EQ(asked[0].caption, "Select event you want mapped to \"MAT9\"");
    EXPECT_NE(asked[0].text.find("\"MAT9\" of device number 1 (Quoravel Open, port 3)"), std::string::npos)
        << asked[0].text;

    // Finish, line 1 of the chooser: the reads that waited follow, in the order they came.
    slots[0]->fill({ui::BoxAnswer::Ok, 1});
    race.pollUntil([&] { return fins("Finish").size() == 4; }, 3s);
    EXPECT_EQ(fins("Finish"), (std::vector<int>{1, 5, 2, 4}));
    EXPECT_EQ(TimingRace::times(*race.event("Finish")), (std::vector<int>{3600100, 3600500, 3600200, 3600400}));
    EXPECT_EQ(qvtest::readFile(race.path("events_mapping.ini")), "MAT9=Finish\n");

    // The race closes while MAT8 is still asked about: its question is withdrawn, and its read
    // is not ignored but kept in the read journal, which the closing keeps for the next opening.
    stopDeviceRows();
    EXPECT_TRUE(slots[1]->withdrawn());
    EXPECT_EQ(ignoredFor(race, "No answer before the race closed"), 0u);
    const std::string journal = readJournalPath();
    readJournal().end(true);
    const std::vector<JournalEntry> kept = readJournalEntries(journal);
    ASSERT_EQ(kept.size(), 1u);
    const std::optional<JournalWaitingRead> read = decodeWaitingRead(kept[0].payload);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->ignored);
    EXPECT_EQ(read->read.where, "MAT8");
    EXPECT_EQ(read->read.raw, "QVBI,6,10:00:06,MAT8");
}

TEST(SerialDevices, AChooserPutOffComesBackWithTheNextReadOfItsLocationWhileItsReadsWait) {
    SerialRig rig(DEV_OPEN_INTERFACE, "*");
    ASSERT_TRUE(rig.started);
    qvtest::CapturedLocationQuestions questions;
    const std::vector<ui::Question>& asked = questions.asked;
    const std::vector<std::shared_ptr<ui::AnswerSlot>>& slots = questions.slots;
    TimingRace& race = rig.race;
    auto fins = [&](const char* event) { return TimingRace::finishers(*race.event(event)); };
    rig.peer.send("QVBI,2,10:00:02,MAT9\r");
    ASSERT_TRUE(race.pollUntil([&] { return asked.size() == 1; }, 3s));
    // Esc on it is "later", with a button of its own beside "Ignore these reads".
    EXPECT_TRUE(asked[0].later);
    EXPECT_EQ(asked[0].noButton, "Ignore these reads");
    EXPECT_FALSE(asked[0].takesFocus);
    slots[0]->putOff();
    race.pollFor(300ms);
    EXPECT_EQ(asked.size(), 1u) << "put off, it waits for the next read of its location";
    EXPECT_EQ(ignoredFor(race, "Unknown event"), 0u);

    rig.peer.send("QVBI,4,10:00:04,MAT9\r");
    ASSERT_TRUE(race.pollUntil([&] { return asked.size() == 2; }, 3s));
    EXPECT_EQ(slots[1], slots[0]) << "the same question comes back";
    EXPECT_FALSE(slots[0]->isPutOff());
    slots[0]->fill({ui::BoxAnswer::Ok, 1});
    ASSERT_TRUE(race.pollUntil([&] { return fins("Finish").size() == 2; }, 3s));
    EXPECT_EQ(fins("Finish"), (std::vector<int>{2, 4}));
    EXPECT_TRUE(race.ignoredReads().empty());
}

TEST(SerialDevices, ChampionChipGapAsksForTheMissingLines) {
    TimingRace race;
    addEvents(race);
    SerialPeer peer;
    peer.useAsPort(3);
    ASSERT_TRUE(startRow(DEV_CHAMPIONCHIP, "2"));
    peer.send("C1     12:34:56.789010200030001\rC2     12:34:57.789010200030002\rC3     12:34:58.789010200030005\r");
    race.pollUntil([&] { return TimingRace::finishers(*race.event("Finish")).size() == 2; }, 3s);
    race.pollFor(300ms);
    EXPECT_EQ(peer.receiveUntil("\r", 2s), "S0003\r");
    peer.send("C3     12:34:58.789010200030003\r");
    race.pollUntil([&] { return TimingRace::finishers(*race.event("Finish")).size() == 3; }, 3s);
    EXPECT_EQ(TimingRace::finishers(*race.event("Finish")), (std::vector<int>{1, 2, 3}));
}

// Two rows of one device: row 1 sends the first part, row 2 everything, then row 1 the rest.
// What one row decodes never reaches the other row's record or sequence check.
struct InterleavedCase {
    const char* name;
    int device;
    std::string firstPart;
    std::string otherRow;
    std::string rest;
    std::vector<EventExpectation> afterOtherRow;
    std::vector<EventExpectation> expected;
};

TEST(SerialDevices, TwoRowsDecodingInterleavedKeepTheirOwnStateTable) {
    const InterleavedCase cases[] = {
        {"Ultrak record split around another row's record",
         DEV_ULTRAK,
         bytes({0x06, 0x00, 0x10, 0x32}),
         bytes({0x06, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x30, 0x34}),
         bytes({0x54, 0x76, 0x08, 0x10, 0x22}),
         {{"Split", {}, {372304}}, {"Finish", {}, {}}},
         {{"Split", {}, {372304}}, {"Finish", {}, {4529678}}, {"FinishSel", {12}, {4529678}}}},
        {"ChampionChip sequences counted per row",
         DEV_CHAMPIONCHIP,
         "C1     12:34:56.789010200030001\rC2     12:34:57.789010200030002\r",
         "C3     12:34:58.789010200030001\r",
         "C4     12:34:59.789010200030003\r",
         {{"Finish", {1, 2, 3}, {4529679, 4529779, 4529879}}},
         {{"Finish", {1, 2, 3, 4}, {4529679, 4529779, 4529879, 4529979}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TimingRace race;
        addEvents(race);
        SerialPeer first, second;
        first.useAsPort(3);
        second.useAsPort(4);
        const char* eventText = c.device == DEV_ULTRAK ? "*" : "2";
        std::string error;
        ASSERT_TRUE(init_ext_timer(0, false, 3, 9600, false, false, c.device, eventText, error)) << error;
        ASSERT_TRUE(init_ext_timer(1, false, 4, 9600, false, false, c.device, eventText, error)) << error;
        first.send(c.firstPart);
        race.pollFor(300ms);
        second.send(c.otherRow);
        EXPECT_TRUE(race.pollUntil([&] { return matches(race, c.afterOtherRow); }, 3s));
        first.send(c.rest);
        race.pollUntil([&] { return matches(race, c.expected); }, 3s);
        race.pollFor(300ms);
        expectEvents(race, c.expected);
        // Nobody asked a row to resend.
        EXPECT_EQ(first.receiveFor(100ms).find('S'), std::string::npos);
        EXPECT_EQ(second.receiveFor(100ms).find('S'), std::string::npos);
    }
}

TEST(SerialDevices, WinningTimeFramesAreCheckedBeforeTheyAreStored) {
    TimingRace race;
    addEvents(race);
    SerialPeer peer;
    peer.useAsPort(3);
    // The box answers the start-up poll of A1 with EOT.
    std::thread box([&] {
        peer.receiveUntil(
            "\x01"
            "A1\x05",
            5s);
        peer.send("\x04");
    });
    ASSERT_TRUE(startRow(DEV_WINNING_TIME, "2"));
    box.join();
    peer.receiveFor(300ms);  // the resend request

    const unsigned char record[16] = {12, 34, 56, 7, 'A', '1', 0xAB, 0xCD, 1, 2, 3, 4, 5, 6, 7, 8};
    std::string body = "A117R" + std::string(reinterpret_cast<const char*>(record), 16) + "\x03";
    unsigned char check = 0;
    for (char ch : body) check ^= static_cast<unsigned char>(ch);
    std::string good = "\x01" + body + static_cast<char>(check);
    std::string badCheck = "\x01" + body + static_cast<char>(check ^ 0x55);
    std::string noEtx = "\x01" + body.substr(0, body.size() - 1) + "X" + static_cast<char>(check);

    peer.send(badCheck);
    race.pollFor(400ms);
    EXPECT_NE(peer.receiveUntil("\x15", 2s)
                  .find(std::string("\x01"
                                    "A1\x15")),
              std::string::npos);
    peer.send(noEtx);
    race.pollFor(400ms);
    EXPECT_NE(peer.receiveUntil("\x15", 2s)
                  .find(std::string("\x01"
                                    "A1\x15")),
              std::string::npos);
    EXPECT_TRUE(TimingRace::times(*race.event("Finish")).empty());

    peer.send(good);
    race.pollUntil([&] { return !TimingRace::times(*race.event("Finish")).empty(); }, 3s);
    std::string answer = peer.receiveUntil(
        "\x01"
        "A1\x05",
        2s);
    EXPECT_NE(answer.find(std::string("\x01"
                                      "A1\x06")),
              std::string::npos);
    EXPECT_EQ(TimingRace::times(*race.event("Finish")), (std::vector<int>{4529670}));
    EXPECT_EQ(TimingRace::finishers(*race.event("Finish")), (std::vector<int>{0}));
}

TEST(SerialDevices, Nk2000TransferIsStoredOnceAtItsEnd) {
    TimingRace race;
    addEvents(race);
    SerialPeer peer;
    peer.useAsPort(3);
    ASSERT_TRUE(startRow(DEV_NK2000XC, "*"));
    EXPECT_EQ(peer.receiveUntil("UUUUUUUUUU", 2s), "UUUUUUUUUU");
    EXPECT_TRUE(ui::HeadlessUi::instance().waitDialogOpen());
    std::string transfer = bytes({0xFF, 0, 0, 0, 0, 0x45, 0x1E, 0x0E, 0xFF, 0, 0, 0, 0, 0x00, 0x30, 0x39});
    while (transfer.size() < 4096) transfer += bytes({0x7F, 0, 0, 0});
    peer.send(transfer.substr(0, 2000));
    race.pollFor(300ms);
    EXPECT_TRUE(TimingRace::times(*race.event("Start")).empty());
    peer.send(transfer.substr(2000));
    peer.send(bytes({0xFF, 0, 0, 0, 0, 0, 0, 1}));
    race.pollUntil([&] { return !TimingRace::times(*race.event("Finish")).empty(); }, 3s);
    race.pollFor(300ms);
    EXPECT_EQ(TimingRace::times(*race.event("Start")), (std::vector<int>{4529678}));
    EXPECT_EQ(TimingRace::times(*race.event("Finish")), (std::vector<int>{12345}));
    EXPECT_FALSE(ui::HeadlessUi::instance().waitDialogOpen());
}

TEST(SerialDevices, KeyBoardTypesIntoTheFocusedWindow) {
    TimingRace race;
    addEvents(race);
    HeadlessDeviceUi::instance().setFocusWindow(true);
    SerialPeer peer;
    peer.useAsPort(3);
    ASSERT_TRUE(startRow(DEV_KEYBOARD, "*"));
    peer.send("12\r34\n");
    race.pollUntil([] { return HeadlessDeviceUi::instance().typed() == "12\n34\n"; }, 3s);
    EXPECT_EQ(HeadlessDeviceUi::instance().typed(), "12\n34\n");
}

TEST(SerialDevices, ChatsworthCardFillsTheDataEntryFields) {
    TimingRace race;
    addEvents(race);
    qvtest::writeFile(race.path("CHATSWOR.FLD"), "Name\r\nBib\r\nChip\r\nChip2\r\nLP2367\r\n");
    HeadlessDeviceUi::instance().setDataEntryOpen(true);
    SerialPeer peer;
    peer.useAsPort(3);
    std::thread reader([&] {
        peer.receiveUntil(
            "\x12"
            "E",
            3s);
        peer.send("K\r");
    });
    ASSERT_TRUE(startRow(DEV_CHATSWORTH, "*"));
    reader.join();
    race.pollFor(300ms);
    // J O in the first groups, a blank group, then A B; then the fields of layout 2.
    std::string card = "3    4   0   0 " + std::string(45, ' ');
    card +=
        "12"
        "0 "
        "ABCDE"
        "XYZ"
        "98765";
    peer.send(card + "\r");
    race.pollUntil([] { return HeadlessDeviceUi::instance().saves() == 1; }, 3s);
    RecordEngine* db = dbState().mainDatabase;
    auto number = [&](const char* label) { return db->findField(label)->entryNumber; };
    auto fields = HeadlessDeviceUi::instance().fields();
    std::vector<std::pair<int, std::string>> expected = {
        {number("Name"), "JO"}, {number("Bib"), "AB"}, {number("Chip"), "12"}, {number("Chip2"), "M"}};
    EXPECT_EQ(fields, expected);
    EXPECT_EQ(HeadlessDeviceUi::instance().saves(), 1);
    EXPECT_TRUE(ui::HeadlessUi::instance().notices().empty()) << ui::HeadlessUi::instance().notices()[0].text;
}

}  // namespace

namespace {

TEST(SerialDevices, TwoSerialJChipRowsAreEachAskedOncePerSecond) {
    TimingRace race;
    addEvents(race);
    SerialPeer first, second;
    first.useAsPort(3);
    second.useAsPort(4);
    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, 3, 9600, false, false, DEV_JCHIP, "*", error)) << error;
    ASSERT_TRUE(init_ext_timer(1, false, 4, 9600, false, false, DEV_JCHIP, "*", error)) << error;
    EXPECT_EQ(first.receiveFor(200ms), "9");
    EXPECT_EQ(second.receiveFor(200ms), "9");
    race.pollFor(2500ms);
    for (SerialPeer* peer : {&first, &second}) {
        std::string asked = peer->receiveFor(200ms);
        EXPECT_GE(asked.size(), 4u);
        EXPECT_LE(asked.size(), 6u);
    }
}

TEST(SerialDevices, SerialJChipIsAskedForDataOncePerSecond) {
    TimingRace race;
    addEvents(race);
    SerialPeer peer;
    peer.useAsPort(3);
    ASSERT_TRUE(startRow(DEV_JCHIP, "*"));
    EXPECT_EQ(peer.receiveFor(200ms), "9");  // the start-up byte
    race.pollFor(2500ms);
    std::string asked = peer.receiveFor(200ms);
    EXPECT_GE(asked.size(), 4u);
    EXPECT_LE(asked.size(), 6u);
    EXPECT_EQ(asked.find_first_not_of("9\r"), std::string::npos);
}

}  // namespace
