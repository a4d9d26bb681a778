// A workstation's device row reading through a lost link and a killed server (the real server
// code, in a process of its own): the row goes on, its reads wait in the workstation's journal
// and are counted, and once the same race is open again every read is stored once; a race of
// another identity gets none of them, which wait for their own race.

#include "client/core/client_race.h"
#include "client/core/client_settings.h"
#include "client/core/device_read_queue.h"
#include "client/core/tcp_client.h"
#include "client/core/workstation_reads.h"
#include "core/version.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "racedb/read_journal.h"
#include "support/device_peer_helpers.h"
#include "support/loopback_socket.h"
#include "support/scripted_server_helpers.h"
#include "support/serial_peer_helpers.h"
#include "support/served_race_helpers.h"
#include "support/test_support.h"
#include "timing/device_rows.h"
#include "timing/device_table.h"
#include "timing/journal_block.h"
#include "timing/read_arrival.h"
#include "timing/waiting_reads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace workstation_reads {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int kRunners = 120;
// The fixture race's records 1-5, then the runners added from bib 1001 on.
constexpr int kRecordOfBib1001 = 6;

// Runner n's bib read at 10:00:00 plus n hundredths: each read known by its time.
std::string bibRead(int n) { return qvtest::openBibRead(qvtest::ServedRace::kFirstAddedBib + n, n); }

// The workstation's engine clock on a thread of its own: with the race open, each poll of the
// rows between the journal's steps; without it, the rows that go on. Opening and closing the
// race hold it, as the window thread does both.
class WorkstationClock {
public:
    WorkstationClock() {
        thread_ = std::thread([this] {
            for (long tick = 1; running_; ++tick) {
                {
                    std::lock_guard turn(mutex);
                    if (raceOpen) {
                        workstationReads().beforePoll();
                        (void)pollDeviceRows(tick);
                        workstationReads().afterPoll();
                    } else if (deviceReadsHeld()) {
                        (void)pollDeviceRows(tick);
                    }
                }
                (void)waitForQueuedReads(std::chrono::steady_clock::now() + 20ms);
            }
        });
    }
    ~WorkstationClock() {
        running_ = false;
        thread_.join();
    }
    std::mutex mutex;
    bool raceOpen = false;

private:
    std::atomic<bool> running_{true};
    std::thread thread_;
};

class WorkstationReadsThroughAnOutage : public ::testing::Test {
protected:
    void SetUp() override {
        server.addRunners(kRunners);
        ASSERT_TRUE(server.start());
        devicePort = qvtest::freeTcpPort();
        std::string error;
        ASSERT_TRUE(init_ext_timer(0, false, devicePort, 9600, true, false, DEV_OPEN_INTERFACE, "2", error)) << error;
        deviceReadQueue().setRetryDelay(50ms);
        openRace();
        std::lock_guard turn(clock.mutex);
        EventResults* fiveK = raceEvents().byName("5K");
        ASSERT_NE(fiveK, nullptr);
        ASSERT_TRUE(fiveK->setN_bibs(0, true) && fiveK->setN_times(0, true));
        // Saved: a server started again reads its results from its files.
        ASSERT_FALSE(fiveK->save()) << "the server did not save";
    }
    void TearDown() override {
        {
            std::lock_guard turn(clock.mutex);
            workstationReads().closing();
            clock.raceOpen = false;
            stopDeviceRows();
            race.close();
        }
        stopDeviceReadQueue();
    }
    // Logs on and opens the server's race, as the workstation does after each log-on.
    void openRace() {
        link = std::make_unique<TCPClient>("127.0.0.1", server.port(), qvtest::plainLink());
        ASSERT_EQ(link->Hello(getVersionString(), "", LogonQuestions{}), TCPClient::LogonStatus::Ok);
        std::lock_guard turn(clock.mutex);
        ASSERT_EQ(race.open(*link), ClientRace::OpenStatus::Ok);
        ASSERT_FALSE(race.identity().empty());
        ASSERT_TRUE(workstationReads().raceOpened(folder(), link->databaseName(), race.identity()));
        clock.raceOpen = true;
    }
    // The link found lost: the race closes, the rows go on.
    void loseLink() {
        ASSERT_TRUE(qvtest::waitUntil([&] { return link->lost() || !link->Ping(); }, 10s));
        std::lock_guard turn(clock.mutex);
        ASSERT_TRUE(workstationReads().linkLost());
        clock.raceOpen = false;
        race.close();
        workstationReads().raceClosedOnLoss();
        link.reset();
    }
    fs::path folder() const { return clientWorkFolder("127.0.0.1", server.port()); }
    // The times the server's 5K holds.
    std::vector<int> storedTimes() {
        std::lock_guard turn(clock.mutex);
        EventResults* fiveK = raceEvents().byName("5K");
        const int n = fiveK ? fiveK->getN_times() : 0;
        if (n <= 0) return {};
        return fiveK->getTimesInNewlyAllocatedArray(0, n).value_or(std::vector<int>{});
    }
    long waiting() {
        std::lock_guard turn(clock.mutex);
        return workstationReads().waiting();
    }
    // Waits until every read sent so far is stored.
    void drained(size_t stored) {
        std::vector<int> times;
        EXPECT_TRUE(qvtest::waitUntil(
            [&] {
                times = storedTimes();
                return times.size() >= stored && waiting() == 0;
            },
            30s))
            << times.size() << " of " << stored << " stored, " << waiting() << " waiting";
    }

    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
    std::unique_ptr<TCPClient> link;
    ClientRace race;
    WorkstationClock clock;
    int devicePort = 0;
};

TEST_F(WorkstationReadsThroughAnOutage, ReadsOfAKilledServersRaceAreStoredOnceWhenItIsBack) {
    qvtest::DevicePeer device;
    ASSERT_TRUE(device.connectTo(devicePort));
    constexpr int kReads = kRunners;
    std::atomic<int> sent{0};
    // About 20 reads a second.
    std::thread feed([&] {
        for (int n = 1; n <= kReads; ++n) {
            if (!device.send(bibRead(n))) return;
            sent = n;
            std::this_thread::sleep_for(50ms);
        }
    });
    ASSERT_TRUE(qvtest::waitUntil([&] { return sent >= 30; }, 20s));
    server.kill();
    loseLink();
    // The row goes on, and what it reads waits for the server.
    ASSERT_TRUE(qvtest::waitUntil([&] { return sent >= 60; }, 20s));
    EXPECT_EQ(deviceRows().size(), 1);
    EXPECT_TRUE(qvtest::waitUntil([&] { return waiting() >= 15; }, 10s)) << waiting() << " reads counted as waiting";
    ASSERT_TRUE(server.start());
    openRace();
    feed.join();
    ASSERT_EQ(sent, kReads) << "the device could not send";
    std::vector<int> expected;
    for (int n = 1; n <= kReads; ++n) expected.push_back(3600000 + n);
    std::vector<int> times;
    EXPECT_TRUE(qvtest::waitUntil(
        [&] {
            times = storedTimes();
            return times.size() >= expected.size() && waiting() == 0;
        },
        30s))
        << times.size() << " of " << expected.size() << " stored, " << waiting() << " waiting";
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times, expected) << "every read once";
}

// The server is started again on another race folder whose race has the same name: the reads
// taken while the link was lost are not the other race's, and wait for their own; the other
// race gets only what was read while it was open, and its own race, back, gets the rest.
TEST_F(WorkstationReadsThroughAnOutage, ReadsTakenForOneRaceNeverGoToAnotherOfTheSameName) {
    qvtest::DevicePeer device;
    ASSERT_TRUE(device.connectTo(devicePort));
    auto feed = [&](int from, int to) {
        for (int n = from; n <= to; ++n) ASSERT_TRUE(device.send(bibRead(n)));
    };
    feed(1, 10);
    drained(10);
    server.kill();
    loseLink();
    feed(11, 20);
    EXPECT_TRUE(qvtest::waitUntil([&] { return waiting() == 10; }, 10s)) << waiting();

    qvtest::ServedRace other;
    other.addRunners(kRunners);
    other.usePort(server.port());
    ASSERT_TRUE(other.start());
    openRace();
    EXPECT_EQ(WorkstationReads::otherRaces(folder(), race.identity()), std::vector<std::string>{"RUN5K"});
    std::vector<int> before = storedTimes();
    feed(21, 25);
    std::vector<int> expected = before;
    for (int n = 21; n <= 25; ++n) expected.push_back(3600000 + n);
    drained(expected.size());
    EXPECT_EQ(storedTimes(), expected) << "the other race holds only its own reads";

    other.kill();
    loseLink();
    ASSERT_TRUE(server.start());
    openRace();
    EXPECT_TRUE(WorkstationReads::otherRaces(folder(), race.identity()).empty());
    expected.clear();
    for (int n = 1; n <= 20; ++n) expected.push_back(3600000 + n);
    drained(expected.size());
    EXPECT_EQ(storedTimes(), expected) << "its own race gets its reads, once";
}

// A poll's read goes to the server only once the journal holds it as a read: until then the
// journal holds the block it came in, and the server has not seen it (a crash in between puts
// the block back, never a second copy of the read).
TEST_F(WorkstationReadsThroughAnOutage, APollsReadGoesToTheServerOnlyOnceTheJournalHoldsIt) {
    qvtest::DevicePeer device;
    ASSERT_TRUE(device.connectTo(devicePort));
    const fs::path journal = WorkstationReads::journalPath(folder(), "RUN5K", race.identity());
    auto holds = [&](bool block) {
        for (const JournalEntry& entry : readJournalEntries(journal.string())) {
            if (block && entry.payload.find("QVBI,1001,") != std::string::npos) return true;
            if (!block)
                if (std::optional<JournalSentRead> read = decodeSentRead(entry.payload); read && read->time == 3600001)
                    return true;
        }
        return false;
    };
    // The clock's first turns put back what the journal held at the race's opening: until then
    // the rows' reads are held.
    ASSERT_TRUE(qvtest::waitUntil(
        [&] {
            std::lock_guard turn(clock.mutex);
            return !workstationReads().puttingBack();
        },
        20s))
        << "the journal's reads were not put back";
    {
        std::lock_guard turn(clock.mutex);
        ASSERT_TRUE(device.send(bibRead(1)));
        workstationReads().beforePoll();
        long tick = 1;
        ASSERT_TRUE(qvtest::waitUntil(
            [&] {
                (void)pollDeviceRows(tick++);
                return deviceReadQueue().withholds();
            },
            10s))
            << "the read was not taken";
        EXPECT_TRUE(holds(true));
        EXPECT_FALSE(holds(false));
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(raceEvents().byName("5K")->getN_times(), 0) << "sent before the journal held it";
        workstationReads().afterPoll();
        EXPECT_FALSE(holds(true));
        EXPECT_TRUE(holds(false));
    }
    drained(1);
    EXPECT_EQ(storedTimes(), std::vector<int>{3600001});
}

// The program ends while the link is lost and the row has read: the reads stay on the disk,
// and once the program runs again and the race is open they are stored.
TEST_F(WorkstationReadsThroughAnOutage, ReadsKeptAtTheProgramsEndAreStoredWhenItsRaceIsOpenAgain) {
    {
        qvtest::DevicePeer device;
        ASSERT_TRUE(device.connectTo(devicePort));
        server.kill();
        loseLink();
        for (int n = 1; n <= 10; ++n) ASSERT_TRUE(device.send(bibRead(n)));
        EXPECT_TRUE(qvtest::waitUntil([&] { return waiting() == 10; }, 10s)) << waiting();
        std::lock_guard turn(clock.mutex);
        workstationReads().closing();
        stopDeviceRows();
    }
    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, devicePort, 9600, true, false, DEV_OPEN_INTERFACE, "2", error)) << error;
    ASSERT_TRUE(server.start());
    openRace();
    std::vector<int> expected;
    for (int n = 1; n <= 10; ++n) expected.push_back(3600000 + n);
    drained(expected.size());
    EXPECT_EQ(storedTimes(), expected);
}

// A FinishLynx place comes while the server is down: its runner cannot be looked up, and it
// waits in the journal. The program dies there; once it runs again and the race is open, the
// place is stored from the journal as a place, with its runner and its time.
TEST_F(WorkstationReadsThroughAnOutage, APlaceWaitingForItsRunnerComesBackFromTheJournalAfterACrash) {
    qvtest::SerialPeer lynx;
    lynx.useAsPort(4);
    {
        std::lock_guard turn(clock.mutex);
        std::string error;
        ASSERT_TRUE(init_ext_timer(1, false, 4, 9600, false, false, DEV_FINISHLYNX, "*", error)) << error;
    }
    server.kill();
    // Event 2 (the 5K), runner 1001, 10:00:01.00.
    lynx.send("2100110:00:01.00 \r");
    const fs::path journal = WorkstationReads::journalPath(folder(), "RUN5K", race.identity());
    std::string left;
    ASSERT_TRUE(qvtest::waitUntil(
        [&] {
            // The clock's turn holds the poll and the journal's fresh start after it.
            std::lock_guard turn(clock.mutex);
            if (readsWaitingForLookup() != 1) return false;
            // The program dies: what the journal holds now is all that is left of the place.
            left = qvtest::readFile(journal);
            dropWaitingReads();
            return true;
        },
        20s))
        << "the place did not wait for its runner";
    loseLink();
    {
        std::lock_guard turn(clock.mutex);
        workstationReads().closing();
        stopDeviceRows();
    }
    qvtest::writeFile(journal, left);

    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, devicePort, 9600, true, false, DEV_OPEN_INTERFACE, "2", error)) << error;
    ASSERT_TRUE(server.start());
    openRace();
    std::vector<int> places;
    EXPECT_TRUE(qvtest::waitUntil(
        [&] {
            std::lock_guard turn(clock.mutex);
            EventResults* fiveK = raceEvents().byName("5K");
            const int n = fiveK ? fiveK->getN_bibs() : 0;
            places = n > 0 ? fiveK->getFinsInNewlyAllocatedArray(0, n).value_or(std::vector<int>{}) : std::vector<int>{};
            return !places.empty() && workstationReads().waiting() == 0;
        },
        30s))
        << "the place did not come back";
    EXPECT_EQ(places, std::vector<int>{kRecordOfBib1001}) << "not stored with its runner";
    EXPECT_EQ(storedTimes(), std::vector<int>{3600100});
}

// Another race's journal counts while it holds a read its server has not stored: a block, or
// a sent read not answered. One that holds only reads the server has answered (the link lost
// before the poll that would have started it afresh) holds nothing for that race.
TEST(WorkstationReadJournals, AnotherRaceCountsOnlyWhileItsServerLacksAReadOfIt) {
    qvtest::TempDir folder;
    const JournalSentRead first{"5K", 1, 6, 3600100, "desk-1"}, second{"5K", 1, 7, 3600200, "desk-2"};
    JournalBlock block;
    block.data = "QVBI,1001,10:00:01.00\r";
    struct Case {
        const char* name;
        std::vector<std::string> records;
        bool waits;
    };
    const Case cases[] = {
        {"every sent read answered", {encodeSentRead(first), encodeReadTaken("desk-1")}, false},
        {"nothing", {}, false},
        {"a sent read not answered", {encodeSentRead(first)}, true},
        {"one of two answered",
         {encodeSentRead(first), encodeSentRead(second), encodeReadTaken("desk-1")},
         true},
        {"a block", {encodeJournalBlock(block)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = WorkstationReads::journalPath(folder.path(), "RUN5K", "0a1b2c");
        ReadJournal journal;
        ASSERT_TRUE(journal.start(path.string(), c.records));
        journal.end(false);
        ASSERT_TRUE(fs::exists(path));
        EXPECT_EQ(WorkstationReads::otherRaces(folder.path(), "3d4e5f"),
                  c.waits ? std::vector<std::string>{"RUN5K"} : std::vector<std::string>{});
        fs::remove(path);
    }
}

}  // namespace workstation_reads
