// QVServer killed while a timing device feeds it, then opened again: every read it had taken,
// saved or only journalled, is in the results once. A race of more than 65,535 entrants that
// the desktop stops writes every finish and its times without a box, and reads them back. A
// race whose disk is full opens and serves without a box, and says the disk is full.

#include "client/core/remote_event.h"
#include "client/core/tcp_client.h"
#include "core/version.h"
#include "qvserver_program_helpers.h"
#include "racedb/read_journal.h"
#include "support/loopback_socket.h"
#include "support/scripted_server_helpers.h"
#include "support/small_disk.h"
#include "support/test_support.h"
#include "support/device_peer_helpers.h"
#include "timing/journal_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qvtest::DevicePeer;
using qvtest::Program;

constexpr int kStartSeconds = 75;

// The open interface's bib read of runner n at 10:00:00 plus n hundredths.
std::string bibRead(int n) {
    const int t = 3600000 + n;
    char line[64];
    std::snprintf(line, sizeof line, "QVBI,%5d,%02d:%02d:%02d.%02d\r\n", n, t / 360000, t / 6000 % 60, t / 100 % 60,
                  t % 100);
    return line;
}

// The bibs of the reads that the journal holds (before a save it noted, or after it).
std::vector<int> journalledBibs(const fs::path& journal) {
    std::vector<int> bibs;
    for (const JournalEntry& entry : readJournalEntries(journal.string())) {
        std::optional<JournalBlock> block =
            entry.kind == kJournalBlock ? decodeJournalBlock(entry.payload) : std::nullopt;
        if (!block) continue;
        for (size_t at = 0; (at = block->data.find("QVBI,", at)) != std::string::npos; at += 5)
            bibs.push_back(std::atoi(block->data.c_str() + at + 5));
    }
    return bibs;
}

class QVServerJournal : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run"; }
    bool raceOpened(const Program& p) const {
        return p.debugLog().find("opened by command line") != std::string::npos &&
               p.debugLog().find("Done ent()") != std::string::npos;
    }
    Program start(const std::string& name) { return Program(dir_ / name, config_, {(race_ / "sample.frm").string()}); }

    qvtest::TempDir dir_;
    fs::path race_ = dir_ / "race";
    fs::path config_ = dir_ / "config";
    fs::path journal_ = race_ / "sample.journal";
};

TEST_F(QVServerJournal, KilledDuringAFeedItPutsBackEveryReadItHadTakenOnce) {
    constexpr int kRunners = 1000;
    qvtest::makeProgramRace(race_, kRunners);
    const int port = qvtest::freeTcpPort();
    // A save every 5 s: the program is killed just after one, with reads in the journal.
    qvtest::writeProgramSettings(config_, 25, {{port, "2"}});

    std::vector<int> expected;
    {
        Program program = start("first");
        ASSERT_TRUE(program.waitFor([&] { return raceOpened(program); }, kStartSeconds))
            << "no race opened within " << kStartSeconds << " s\n"
            << program.output() << program.debugLog();
        DevicePeer device;
        ASSERT_TRUE(device.connectTo(port, 30s));
        std::atomic<bool> stop{false};
        std::thread feed([&] {
            for (int n = 1; n <= kRunners && !stop; n += 3) {
                device.send(bibRead(n) + bibRead(n + 1) + bibRead(n + 2));
                std::this_thread::sleep_for(100ms);
            }
        });
        // Killed once a save holds some reads and the journal others (not while a save has
        // just written the journal's reads and not yet started it afresh).
        const bool midFeed = program.waitFor(
            [&] {
                const std::vector<int> saved = qvtest::resultEntries(race_ / "5K.FN2", 2);
                if (saved.size() < 3) return false;
                const std::set<int> kept(saved.begin(), saved.end());
                const std::vector<int> journalled = journalledBibs(journal_);
                return std::count_if(journalled.begin(), journalled.end(),
                                     [&](int bib) { return !kept.count(bib); }) >= 3;
            },
            60);
        program.kill();
        stop = true;
        feed.join();
        ASSERT_TRUE(midFeed) << "no save and journal within 60 s\n" << program.debugLog();

        const std::vector<int> saved = qvtest::resultEntries(race_ / "5K.FN2", 2);
        const std::vector<int> journalled = journalledBibs(journal_);
        ASSERT_LT(saved.size() + journalled.size(), static_cast<size_t>(kRunners)) << "the feed had ended";
        std::set<int> all(saved.begin(), saved.end());
        all.insert(journalled.begin(), journalled.end());
        ASSERT_GT(all.size(), saved.size()) << "nothing to put back";
        expected.assign(all.begin(), all.end());
    }

    Program again = start("again");
    ASSERT_TRUE(again.waitFor([&] { return again.debugLog().find("Put back ") != std::string::npos; }, kStartSeconds))
        << again.output() << again.debugLog();
    EXPECT_EQ(again.terminate(), 0) << again.output();
    std::vector<int> fins = qvtest::resultEntries(race_ / "5K.FN2", 2);
    std::sort(fins.begin(), fins.end());
    EXPECT_EQ(fins, expected);  // each once
    EXPECT_EQ(qvtest::resultEntries(race_ / "5K.TM4", 4).size(), expected.size());
    EXPECT_FALSE(fs::exists(journal_)) << "a clean close leaves no journal";
}

TEST_F(QVServerJournal, AStoppedRaceOfMoreThan65535EntrantsKeepsEveryFinishWithoutABox) {
    qvtest::makeProgramRace(race_, 70000);
    const int ports[] = {qvtest::freeTcpPort(), qvtest::freeTcpPort()};
    qvtest::writeProgramSettings(config_, 0, {{ports[0], "2"}, {ports[1], "3"}});  // saved only when the race closes
    // 10K's files cannot be written: the close must still end.
    fs::create_directories(race_ / "10K.FN2");
    fs::create_directories(race_ / "10K.TM4");
    auto journalledLines = [&] { return journalledBibs(journal_).size(); };
    {
        Program program = start("first");
        ASSERT_TRUE(program.waitFor([&] { return raceOpened(program); }, kStartSeconds))
            << "no race opened within " << kStartSeconds << " s\n"
            << program.output() << program.debugLog();
        DevicePeer fiveK, tenK;
        ASSERT_TRUE(fiveK.connectTo(ports[0], 30s));
        ASSERT_TRUE(tenK.connectTo(ports[1], 30s));
        fiveK.send(bibRead(67782) + bibRead(70000) + bibRead(3));
        tenK.send(bibRead(5));
        ASSERT_TRUE(program.waitFor([&] { return journalledLines() == 4; })) << program.debugLog();
        EXPECT_EQ(program.terminate(), 0) << program.output();
        const std::string log = program.debugLog();
        EXPECT_EQ(log.find("Message box: "), std::string::npos) << log;
        EXPECT_NE(log.find("Message box not shown while the program stops: Can't write file"), std::string::npos)
            << log;
    }
    EXPECT_EQ(qvtest::resultEntries(race_ / "5K.FN4", 4), (std::vector<int>{67782, 70000, 3}));
    EXPECT_EQ(qvtest::resultEntries(race_ / "5K.TM4", 4), (std::vector<int>{3667782, 3670000, 3600003}));
    EXPECT_FALSE(fs::exists(race_ / "5K.FN2"));
    // What could not be saved stays in the journal for the next opening.
    EXPECT_EQ(journalledLines(), 4u);

    fs::remove(race_ / "10K.FN2");
    fs::remove(race_ / "10K.TM4");
    Program again = start("again");
    // The close's save kept the race's results in the journal: the next opening takes them
    // from there, 10K's read with them, and puts nothing back twice.
    ASSERT_TRUE(again.waitFor(
        [&] { return again.debugLog().find("event(s) were taken from the read journal") != std::string::npos; },
        kStartSeconds))
        << again.output() << again.debugLog();
    EXPECT_EQ(again.debugLog().find("Put back "), std::string::npos) << again.debugLog();
    DevicePeer fiveK;
    ASSERT_TRUE(fiveK.connectTo(ports[0], 30s));
    fiveK.send(bibRead(7));
    ASSERT_TRUE(again.waitFor([&] { return journalledLines() == 1; })) << again.debugLog();
    EXPECT_EQ(again.terminate(), 0) << again.output();
    EXPECT_EQ(again.debugLog().find("Message box"), std::string::npos) << again.debugLog();
    EXPECT_EQ(qvtest::resultEntries(race_ / "5K.FN4", 4), (std::vector<int>{67782, 70000, 3, 7}));
    EXPECT_EQ(qvtest::resultEntries(race_ / "5K.TM4", 4).size(), 4u);
    // A finish order that fits keeps its 16-bit file.
    EXPECT_EQ(qvtest::readFile(race_ / "10K.FN2"), std::string("\x05\x00", 2));
    EXPECT_FALSE(fs::exists(race_ / "10K.FN4"));
    EXPECT_FALSE(fs::exists(journal_));
}

// A race whose disk is full (not a byte free) opens after a crash left a read in its journal:
// no box waits for anybody, the desks log on and the device row takes reads, and the timer is
// told that the disk is full, of the folder and of the save the opening could not make (never
// that a right is missing). Once there is room, the close writes every read.
TEST_F(QVServerJournal, ARaceOnAFullDiskServesItsDesksWithoutABoxAndSaysTheDiskIsFull) {
    qvtest::makeProgramRace(race_, 20);
    const int rowPort = qvtest::freeTcpPort(), serverPort = qvtest::freeTcpPort();
    qvtest::writeProgramSettings(config_, 0, {{rowPort, "2"}},
                                 qvtest::dwordSetting("TCP server port", serverPort) +
                                     "\"Accept plain-text clients\"=hex:01\n");
    qvtest::writeFile(journal_, "Quoravel read journal 1\n" +
                                    journalRecord(encodeSentRead(JournalSentRead{"5K", 0, 3, 3600300, "", ""})));
    qvtest::SmallDisk disk(race_, 1 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    ASSERT_TRUE(disk.fill());

    Program program = start("full");
    const bool listening = program.waitFor(
        [&] {
            const int fd = qvtest::connectLoopback(serverPort);
            if (fd >= 0) ::close(fd);
            return fd >= 0;
        },
        kStartSeconds);
    ASSERT_TRUE(listening) << "no desk served within " << kStartSeconds << " s\n" << program.output() << program.debugLog();
    const std::unique_ptr<TCPClient> desk = qvtest::plainLogOn(serverPort);
    ASSERT_TRUE(desk->loggedOn());
    RemoteEvent fiveK(*desk, "5K");
    EXPECT_EQ(fiveK.getFin(1), 3) << "the read put back";
    DevicePeer device;
    ASSERT_TRUE(device.connectTo(rowPort, 30s));
    device.send(bibRead(5));
    EXPECT_TRUE(program.waitFor([&] { return fiveK.getN_bibs() == 2; })) << "the row's read";

    const std::string log = program.debugLog();
    EXPECT_EQ(log.find("Message box: "), std::string::npos) << log;
    EXPECT_EQ(log.find("Please grant"), std::string::npos) << log;
    EXPECT_NE(log.find("The disk of the folder " + race_.string()), std::string::npos) << log;
    EXPECT_NE(log.find("5K.FN2: the disk is full"), std::string::npos) << log;
    disk.release();
    EXPECT_EQ(program.terminate(), 0) << program.output();
    EXPECT_EQ(qvtest::resultEntries(race_ / "5K.FN2", 2), (std::vector<int>{3, 5}));
}

}  // namespace
