// Reads put back from the read journal after a crash. From the results as last saved, the
// journal's blocks rebuild exactly what the live rows had stored: a read split around a save
// comes back once, a read timed by the program's clock keeps its time, and the event's rules
// decide against the saved results as they did live.

#include "timing/device_table.h"
#include "core/internal_clock.h"
#include "core/race_paths.h"
#include "racedb/race_events.h"
#include "racedb/journal_recovery.h"
#include "racedb/read_journal.h"
#include "racedb/result_files.h"
#include "racedb/results_store.h"
#include "racedb/race_windows.h"
#include "support/race_stand_ins.h"
#include "support/scoped_install.h"
#include "support/serial_peer_helpers.h"
#include "timing/device_rows.h"
#include "timing/held_reads.h"
#include "timing/journal_block.h"
#include "timing/place_reads.h"
#include "timing/read_replay.h"
#include "timing/sent_reads.h"
#include "timing/waiting_reads.h"
#include "timing_race_helpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;
using qvtest::SerialPeer;
using qvtest::TimingRace;

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

class JournalledRace : public ::testing::Test {
protected:
    void SetUp() override {
        race_.addEvent("Start");
        race_.addEvent("Finish");
        race_.addEvent("FinishSel", [](EventResults& e) { e.select = 1; });
        race_.addEvent("Split");
        readJournal().carry = unstoredDeviceReads;
        ASSERT_TRUE(readJournal().start(readJournalPath()));
        peer_.useAsPort(3);
    }
    void TearDown() override {
        readJournal().end(false);
        readJournal().carry = nullptr;
        internalTimer = 0;
    }

    bool startRow(int device, const char* eventText) {
        std::string error;
        bool started = init_ext_timer(0, false, 3, 9600, false, false, device, eventText, error);
        EXPECT_TRUE(started) << error;
        return started;
    }

    // Every event's finish order and times.
    using Results = std::vector<std::pair<std::vector<int>, std::vector<int>>>;
    Results results() {
        Results all;
        for (LocalEventResults* e = eventList; e; e = e->next())
            all.emplace_back(TimingRace::finishers(*e), TimingRace::times(*e));
        return all;
    }
    int entries() {
        int n = 0;
        for (auto& [fins, times] : results()) n += static_cast<int>(std::max(fins.size(), times.size()));
        return n;
    }
    // Sends the bytes and polls until the events hold `count` entries in all.
    bool sendAndWait(const std::string& data, int count) {
        peer_.send(data);
        return race_.pollUntil([&] { return entries() >= count; }, 5s);
    }
    std::vector<std::string> journalBlocks() {
        std::vector<std::string> blocks;
        for (const JournalEntry& e : readJournalEntries(readJournalPath()))
            if (e.kind == kJournalBlock) blocks.push_back(e.payload);
        return blocks;
    }
    long journalled() { return static_cast<long>(journalBlocks().size()); }

    // The program dies here: its rows are gone, the results are what was last saved, and the
    // journal's reads go back in.
    void crashAndPutBack() {
        const std::vector<std::string> records = journalBlocks();
        stopDeviceRows();
        for (LocalEventResults* e = eventList; e; e = e->next()) {
            e->setN_bibs(0, false);
            e->setN_times(0, false);
            readres(*e, raceFolder);
        }
        putBackJournalledReads(records);
    }

    TimingRace race_;
    SerialPeer peer_;
};

struct SplitCase {
    const char* name;
    int device;
    const char* eventText;
    std::string before;  // whole reads, then the start of one
    int storedBefore;
    std::string after;  // the rest of it and more reads
    int storedAfter;
};

TEST_F(JournalledRace, AReadSplitAroundASaveComesBackOnceTable) {
    const SplitCase cases[] = {
        {"Chronomix 727 line", DEV_CHRONOMIX_727, "*", " 2 12 345  : 1:00.00\r 2 12 345  : 2:0", 1,
         "3.45\r 2 12 345  : 3:00.00\r", 3},
        {"Ultrak record", DEV_ULTRAK, "*",
         bytes({0x06, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x30, 0x34, 0x06, 0x00, 0x10}), 1,
         bytes({0x32, 0x54, 0x76, 0x08, 0x10, 0x22}), 3},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(startRow(c.device, c.eventText));
        ASSERT_TRUE(sendAndWait(c.before, c.storedBefore));
        ASSERT_TRUE(race_.pollUntil([&] { return journalled() >= 1; }, 2s));
        // The save holds the whole reads; the fresh journal only the start of the next.
        ASSERT_TRUE(saveAllResults(eventList));
        EXPECT_EQ(journalled(), 1);
        ASSERT_TRUE(sendAndWait(c.after, c.storedAfter));
        race_.pollFor(200ms);
        const Results live = results();
        EXPECT_EQ(entries(), c.storedAfter);

        crashAndPutBack();
        EXPECT_EQ(results(), live);

        // The next case starts from nothing.
        for (LocalEventResults* e = eventList; e; e = e->next()) {
            e->setN_bibs(0, false);
            e->setN_times(0, false);
            for (const char* extension : {"FN2", "TM4"})
                std::filesystem::remove(eventResultPath(raceFolder, *e, extension));
        }
        ASSERT_TRUE(readJournal().start(readJournalPath()));
    }
}

// The program died and the save after the put-back could not write the files: the journal
// still holds what the reads became, and the reads put back are not noted a second time, so a
// reload of the event then stores each read once.
TEST_F(JournalledRace, AReloadAfterThePutBackStoresEachReadOnce) {
    ASSERT_TRUE(startRow(DEV_CHRONOMIX_727, "*"));
    ASSERT_TRUE(sendAndWait(" 2 12 345  : 1:00.00\r 2 12 345  : 2:03.45\r 2 12 345  : 3:00.00\r", 3));
    race_.pollFor(200ms);
    const Results live = results();
    crashAndPutBack();
    ASSERT_EQ(results(), live);
    EventResults* timed = nullptr;
    for (LocalEventResults* e = eventList; e; e = e->next())
        if (!TimingRace::times(*e).empty()) timed = e;
    ASSERT_NE(timed, nullptr);
    EXPECT_EQ(raceEvents().reloadResults(*timed, ResultsLoad::Both), (ReadsKept{3, 0}));
    EXPECT_EQ(results(), live);
}

TEST_F(JournalledRace, AReadTimedByTheProgramsClockKeepsItsTime) {
    // ChampionChip lines without a time take the internal clock's.
    internalTimer = tickCountMs() - 60000;
    ASSERT_TRUE(startRow(DEV_CHAMPIONCHIP, "2"));
    ASSERT_TRUE(sendAndWait("C1     \r", 1));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(sendAndWait("C2     \r", 2));
    const Results live = results();
    const std::vector<int> liveTimes = TimingRace::times(*race_.event("Finish"));
    ASSERT_EQ(liveTimes.size(), 2u);
    EXPECT_GE(liveTimes[0], 6000);
    EXPECT_GE(liveTimes[1] - liveTimes[0], 30);

    internalTimer = 0;  // the program started again: its clock runs no more
    crashAndPutBack();
    EXPECT_EQ(results(), live);
}

TEST_F(JournalledRace, TheEventsRulesDecideAgainstTheSavedResults) {
    // A laps event: a second read within 10 s is a duplicate, a later one a new lap.
    EventResults* finish = race_.event("Finish");
    finish->laps = 1;
    finish->lap_difference = 10;
    ASSERT_TRUE(startRow(DEV_CHAMPIONCHIP, "2"));
    ASSERT_TRUE(sendAndWait("C1     12:00:00.000010200030001\r", 1));
    peer_.send("C1     12:00:05.000010200030002\r");
    race_.pollUntil([&] { return journalled() >= 2; }, 2s);
    race_.pollFor(200ms);
    ASSERT_TRUE(saveAllResults(eventList));
    ASSERT_TRUE(
        sendAndWait("C1     12:00:20.000010200030003\rC1     12:00:25.000010200030004\r"
                    "C2     12:00:26.000010200030005\r",
                    3));
    race_.pollFor(200ms);
    const Results live = results();
    EXPECT_EQ(TimingRace::finishers(*finish), (std::vector<int>{1, 1, 2}));

    crashAndPutBack();
    EXPECT_EQ(results(), live);
}

TEST_F(JournalledRace, PlacesThatWaitedForTheirRunnerComeBackFromTheJournalInOrderWithTheirRunners) {
    // A place waits while its runner cannot be looked up (a workstation's lost link); the
    // journal keeps it as it keeps every waiting read, and putting it back stores it with its
    // runner, in the order the places came.
    struct Case {
        const char* name;
        HeldRead::Kind kind;
        std::vector<int> times;  // a bib line's time comes from its time line
    };
    const Case cases[] = {
        {"bib lines", HeldRead::Kind::Bib, {}},
        {"FinishLynx places", HeldRead::Kind::Lynx, {3600200, 3600100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EventResults* finish = race_.event("Finish");
        ASSERT_TRUE(finish->setN_bibs(0, false) && finish->setN_times(0, false));
        const std::vector<std::string> records = {
            encodeWaitingRead(placeRead(c.kind, "2", 3600200, 2, false, "a row"), false),
            encodeWaitingRead(placeRead(c.kind, "1", 3600100, 2, false, "a row"), false),
        };
        const std::optional<JournalWaitingRead> first = decodeWaitingRead(records[0]);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->read.kind, c.kind);
        EXPECT_EQ(first->read.read.bib, "2");
        putBackJournalledReads(records);
        EXPECT_EQ(TimingRace::finishers(*finish), (std::vector<int>{2, 1}));
        EXPECT_EQ(TimingRace::times(*finish), c.times);
    }
}

TEST_F(JournalledRace, APlaceThatComesWhileAnEarlierOneWaitsForItsRunnerWaitsBehindIt) {
    // The look-up of a row's first place failed; the next place's look-up would work, but it
    // must not be stored before the one that waits, or the finish order changes.
    EventResults* finish = race_.event("Finish");
    ASSERT_TRUE(finish->setN_bibs(0, false) && finish->setN_times(0, false));
    HeldReads held;
    HeldRead first = placeRead(HeldRead::Kind::Lynx, "2", 3600200, 2, false, "a row");
    holdForLookup(first, held, "its runner could not be looked up");
    storePlaceRead(placeRead(HeldRead::Kind::Lynx, "1", 3600300, 2, false, "a row"), held);
    EXPECT_TRUE(TimingRace::finishers(*finish).empty()) << "a later place went before the one that waits";
    ASSERT_EQ(held.size(), 2u);
    // Their turn comes: both are stored, in the order they came.
    releasePlaceReads(held.takeAll(), held);
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(TimingRace::finishers(*finish), (std::vector<int>{2, 1}));
    EXPECT_EQ(TimingRace::times(*finish), (std::vector<int>{3600200, 3600300}));
}

// The reads without an event that the journal holds, the ignored ones marked.
std::vector<std::string> waitingInJournal() {
    std::vector<std::string> reads;
    for (const JournalEntry& e : readJournalEntries(readJournalPath()))
        if (std::optional<JournalWaitingRead> w = e.kind == kJournalBlock ? decodeWaitingRead(e.payload) : std::nullopt)
            reads.push_back((w->ignored ? "ignored " : "") + w->read.raw);
    return reads;
}

constexpr const char* kMat7Chooser = "Select event you want mapped to \"MAT7\"";

TEST_F(JournalledRace, ReadsWaitingForTheirEventOutliveTheSavesAndACrashAndComeBackOnce) {
    qvtest::CapturedLocationQuestions chooser;
    ASSERT_TRUE(startRow(DEV_OPEN_INTERFACE, "*"));
    ASSERT_TRUE(sendAndWait("QVBI,1,10:00:01,Finish\rQVBI,2,10:00:02,MAT7\rQVBI,3,10:00:03,mat7\r", 1));
    race_.pollFor(200ms);
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_EQ(chooser.asked[0].caption, kMat7Chooser);

    // The saves while they wait start the journal afresh: it holds the two reads, nothing else.
    ASSERT_TRUE(saveAllResults(eventList));
    ASSERT_TRUE(saveAllResults(eventList));
    EXPECT_EQ(journalled(), 2);
    EXPECT_EQ(waitingInJournal(), (std::vector<std::string>{"QVBI,2,10:00:02,MAT7", "QVBI,3,10:00:03,mat7"}));

    // The program dies: put back, they wait for the chooser again, then go where it says, once.
    crashAndPutBack();
    race_.pollFor(200ms);
    ASSERT_EQ(chooser.asked.size(), 2u);
    EXPECT_EQ(TimingRace::finishers(*race_.event("Finish")), (std::vector<int>{1}));
    chooser.slots.back()->fill({ui::BoxAnswer::Ok, 1});
    ASSERT_TRUE(race_.pollUntil([&] { return TimingRace::finishers(*race_.event("Finish")).size() == 3; }, 5s));
    race_.pollFor(200ms);
    EXPECT_EQ(TimingRace::finishers(*race_.event("Finish")), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(TimingRace::times(*race_.event("Finish")), (std::vector<int>{3600100, 3600200, 3600300}));
}

TEST_F(JournalledRace, AnIgnoredLocationStaysIgnoredThroughACrashAndItsReadsCanBeTakenBack) {
    qvtest::CapturedLocationQuestions chooser;
    ASSERT_TRUE(startRow(DEV_OPEN_INTERFACE, "*"));
    peer_.send("QVBI,2,10:00:02,MAT7\r");
    ASSERT_TRUE(race_.pollUntil([&] { return chooser.slots.size() == 1; }, 5s));
    // "Ignore these reads": this read and the next of the location are set aside, logged, unasked.
    chooser.slots[0]->fill({ui::BoxAnswer::No, -1});
    ASSERT_TRUE(sendAndWait("QVBI,3,10:00:03,MAT7\rQVBI,1,10:00:01,Finish\r", 1));
    race_.pollFor(200ms);
    EXPECT_EQ(chooser.slots.size(), 1u);
    EXPECT_EQ(race_.ignoredReads().size(), 2u);
    ASSERT_EQ(readsWithoutEvent().size(), 1u);
    EXPECT_EQ(readsWithoutEvent()[0].ignored, 2);
    ASSERT_TRUE(saveAllResults(eventList));
    EXPECT_EQ(waitingInJournal(),
              (std::vector<std::string>{"ignored QVBI,2,10:00:02,MAT7", "ignored QVBI,3,10:00:03,MAT7"}));

    // After a crash they are ignored still, and so is the location's next read.
    crashAndPutBack();
    ASSERT_TRUE(startRow(DEV_OPEN_INTERFACE, "*"));
    ASSERT_TRUE(sendAndWait("QVBI,4,10:00:04,MAT7\rQVBI,5,10:00:05,Finish\r", 2));
    race_.pollFor(200ms);
    EXPECT_EQ(chooser.slots.size(), 1u);
    ASSERT_EQ(readsWithoutEvent().size(), 1u);
    EXPECT_EQ(readsWithoutEvent()[0].ignored, 3);

    // Taken back, they wait for the chooser, and go where it says, each once.
    EXPECT_EQ(takeBackIgnoredReads("mat7"), 3);
    ASSERT_TRUE(race_.pollUntil([&] { return chooser.slots.size() == 2; }, 5s));
    EXPECT_EQ(readsWithoutEvent()[0].waiting, 3);
    chooser.slots[1]->fill({ui::BoxAnswer::Ok, 1});
    ASSERT_TRUE(race_.pollUntil([&] { return TimingRace::finishers(*race_.event("Finish")).size() == 5; }, 5s));
    race_.pollFor(200ms);
    EXPECT_EQ(TimingRace::finishers(*race_.event("Finish")), (std::vector<int>{1, 5, 2, 3, 4}));
    EXPECT_TRUE(readsWithoutEvent().empty());
}

// A read waited for its event's chooser, went where the answer said, and that event was saved
// alone; the program then died. The opening puts the read's block back: the read is in the
// event's files, and it is not stored in it a second time, asked about again or not. (The
// bandit's reads, which the event's rules never take for a runner's second read, show it.)
TEST_F(JournalledRace, AReadThatWaitedForItsEventAndWasSavedWithItIsNotStoredTwiceAfterACrash) {
    qvtest::CapturedLocationQuestions chooser;
    ASSERT_TRUE(startRow(DEV_OPEN_INTERFACE, "*"));
    ASSERT_TRUE(sendAndWait("QVBI,999,10:00:01,Finish\rQVBI,998,10:00:02,MAT7\r", 1));
    ASSERT_TRUE(race_.pollUntil([&] { return chooser.slots.size() == 1; }, 5s));
    chooser.slots[0]->fill({ui::BoxAnswer::Ok, 1});
    EventResults* finish = race_.event("Finish");
    ASSERT_TRUE(race_.pollUntil([&] { return TimingRace::finishers(*finish).size() == 2; }, 5s));
    ASSERT_FALSE(finish->save());

    // The program dies; the opening reads the files and puts the journal back.
    stopDeviceRows();
    readJournal().end(false);
    for (LocalEventResults* e = eventList; e; e = e->next()) {
        auto lock = e->hold();
        e->placeList().setAll({}, {}, {});
        readres(*e, raceFolder);
    }
    (void)openReadJournal();
    race_.pollFor(200ms);
    for (size_t asked = 1; asked < chooser.slots.size(); ++asked) chooser.slots[asked]->fill({ui::BoxAnswer::Ok, 1});
    race_.pollFor(200ms);
    EXPECT_EQ(TimingRace::finishers(*finish), (std::vector<int>{0, 0}));
    EXPECT_EQ(TimingRace::times(*finish), (std::vector<int>{3600100, 3600200}));
}

// A workstation's read on the server is journalled and stored only outside a save of the
// whole race: one that comes while the save runs waits for it, so that it is in the files the
// save notes or after the note, never lost between them by a crash in the save.
TEST_F(JournalledRace, AWorkstationsReadWaitsForASaveOfTheWholeRace) {
    EventResults* finish = race_.event("Finish");
    ASSERT_NE(finish, nullptr);
    std::atomic<bool> saving{false}, go{false}, answered{false};
    std::thread save([&] {
        (void)readJournal().saveThenStartFresh([&] {
            saving = true;
            while (!go) std::this_thread::sleep_for(5ms);
            return true;
        });
    });
    ASSERT_TRUE(race_.pollUntil([&] { return saving.load(); }, 5s));
    std::optional<SentReadAnswer> answer;
    const JournalSentRead read{"Finish", static_cast<int>(ResultsStore::ReadKind::Lap), 2, 3600100, "desk-1", "desk"};
    std::thread store([&] {
        answer = storeSentRead(*finish, read, true);
        answered = true;
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(answered) << "stored while the save ran";
    EXPECT_TRUE(TimingRace::finishers(*finish).empty());
    go = true;
    save.join();
    store.join();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->answer, 0);
    EXPECT_EQ(answer->read, read);
    EXPECT_EQ(TimingRace::finishers(*finish), std::vector<int>{2});
    bool journalled = false;
    for (const JournalEntry& entry : readJournalEntries(readJournalPath()))
        journalled |= decodeSentRead(entry.payload) == read;
    EXPECT_TRUE(journalled);
}

}  // namespace
