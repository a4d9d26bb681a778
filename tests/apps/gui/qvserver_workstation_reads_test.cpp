// A workstation's reads at the real QVServer, killed and started again: the server answers a
// read only once its read journal holds it, so every read it answered is in the race again
// after the restart, once; a read sent again after the restart (its answer lost) is not stored
// a second time, also when a save started the journal afresh after it, or a clean close
// ended it. And the real QVClient
// with a device row fed 20 reads a second while QVServer is killed and started again: every
// read is stored once, with its runner; also when the workstation's work folder is on a small
// disk that fills meanwhile: the reads go on to the server from memory, the timer is told,
// and the race opens again by itself once the disk has room.

#include "client/core/results_requests.h"
#include "client/core/tcp_client.h"
#include "core/protocol/results_replies.h"
#include "core/version.h"
#include "qvserver_program_helpers.h"
#include "racedb/read_journal.h"
#include "racedb/results_store_interface.h"
#include "server/server_tls.h"
#include "support/device_peer_helpers.h"
#include "support/loopback_socket.h"
#include "support/scripted_server_helpers.h"
#include "support/small_disk.h"
#include "support/test_support.h"
#include "timing/journal_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <thread>
#include <filesystem>
#include <memory>

namespace qvserver_workstation_reads {

namespace fs = std::filesystem;
using qvtest::Program;
using Kind = ResultsStore::ReadKind;

constexpr int kStartSeconds = 75;
// The race's runners: bib n is record n. The workstation's feed reads runners from 1001 on (a
// read of the open interface needs a bib of four digits or more).
constexpr int kRunners = 1400;
constexpr int kFirstFedRunner = 1001;

// Runner n's bib read at 10:00:00 plus n hundredths.
std::string bibRead(int n) { return qvtest::openBibRead(n, n); }

class QVServerWorkstationReadsWithRealKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        qvtest::makeProgramRace(race_, kRunners);
        // A save every 2 s.
        qvtest::writeProgramSettings(config_, 10, {},
                                     qvtest::dwordSetting("TCP server port", port_) +
                                         "\"Accept plain-text clients\"=hex:01\n");
    }
    std::unique_ptr<Program> start(const std::string& name) {
        auto program = std::make_unique<Program>(dir_ / name, config_, std::vector<std::string>{(race_ / "sample.frm").string()});
        const bool listening = program->waitFor(
            [&] {
                const int fd = qvtest::connectLoopback(port_);
                if (fd >= 0) ::close(fd);
                return fd >= 0;
            },
            kStartSeconds);
        EXPECT_TRUE(listening) << "QVServer did not listen within " << kStartSeconds << " s\n" << program->output();
        return program;
    }
    std::unique_ptr<TCPClient> logOn() {
        auto link = std::make_unique<TCPClient>("127.0.0.1", port_, qvtest::plainLink());
        EXPECT_EQ(link->Hello(getVersionString(), "", LogonQuestions{}), TCPClient::LogonStatus::Ok);
        return link;
    }
    // The server's answer to a read of the 5K, as the workstation's read queue sends it; none
    // when it answered another read than the one sent.
    static std::optional<int> send(TCPClient& link, Kind kind, int record, int time, const std::string& id) {
        const std::optional<std::string> request = protocol::resultsRequest(
            "5K", protocol::results_op::kStoreRead,
            {std::to_string(static_cast<int>(kind)), std::to_string(record), std::to_string(time), id});
        const std::optional<protocol::StoredReadReply> reply = request ? resultsStoredRead(link, *request) : std::nullopt;
        if (!reply || reply->kind != static_cast<int>(kind) || reply->record != record || reply->time != time)
            return std::nullopt;
        return reply->answer;
    }
    // The journal's sent reads and the ids it keeps of reads stored before.
    struct Journalled {
        std::vector<std::string> sent;
        std::vector<std::string> kept;
    };
    Journalled journalled() const {
        Journalled out;
        for (const JournalEntry& entry : readJournalEntries(journal_.string())) {
            if (std::optional<JournalSentRead> read = decodeSentRead(entry.payload)) out.sent.push_back(read->id);
            if (std::optional<SentReadAnswers> ids = decodeSentReadIds(entry.payload))
                for (const KeptSentRead& kept : *ids) out.kept.push_back(kept.read.id);
        }
        return out;
    }
    static bool holds(const std::vector<std::string>& ids, const std::string& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    // QVClient logged on to the server, its connect dialog answered, and the device connected to
    // its row (a listening row of the 5K, started with the race): the workstation knows the
    // server's certificate, made before the server's first start, and works under cache/.
    // Null when its row did not start.
    std::unique_ptr<Program> startWorkstation(qvtest::DevicePeer& device) {
        std::shared_ptr<ServerTls> tls = ServerTls::load(config_ / "quoravel");
        EXPECT_TRUE(tls);
        if (!tls) return nullptr;
        const int devicePort = qvtest::freeTcpPort();
        const fs::path settings = dir_ / "client-config";
        qvtest::writeProgramSettings(settings, 0, {{devicePort, "2"}},
                                     "\"Server certificate 127.0.0.1:" + std::to_string(port_) + "\"=\"" +
                                         tls->fingerprint() + "\"\n");
        auto client = std::make_unique<Program>(dir_ / "client", settings,
                                                std::vector<std::string>{"/address=127.0.0.1",
                                                                         "/PORT=" + std::to_string(port_)},
                                                "qvclient",
                                                std::vector<std::string>{"XDG_CACHE_HOME=" + (dir_ / "cache").string()});
        std::string connect;
        if (!client->waitFor([&] { return !(connect = qvtest::windowWithName("^Connect to Server$")).empty(); },
                             kStartSeconds)) {
            ADD_FAILURE() << "no connect dialog\n" << client->output();
            return nullptr;
        }
        qvtest::runXdotool("windowfocus --sync " + connect);
        qvtest::runXdotool("key --clearmodifiers Return");
        if (!device.connectTo(devicePort, std::chrono::seconds(60))) {
            ADD_FAILURE() << "the workstation's row did not start\n" << client->output();
            return nullptr;
        }
        return client;
    }
    // Every read of runners kFirstFedRunner on, once, with its runner; what is missing or twice.
    static std::string everyReadOnce(const fs::path& race, int reads) {
        const std::vector<int> fins = qvtest::resultEntries(race / "5K.FN2", 2);
        const std::vector<int> times = qvtest::resultEntries(race / "5K.TM4", 4);
        if (fins.size() != times.size()) return "finishers and times differ in number";
        std::set<std::pair<int, int>> stored;
        std::string wrong;
        for (size_t i = 0; i < fins.size(); ++i)
            if (!stored.emplace(fins[i], times[i]).second) wrong += " twice:" + std::to_string(fins[i]);
        for (int n = kFirstFedRunner; n < kFirstFedRunner + reads; ++n)
            if (!stored.count({n, 3600000 + n})) wrong += " missing:" + std::to_string(n);
        if (stored.size() > static_cast<size_t>(reads)) wrong += " more than were read";
        return wrong;
    }

    qvtest::TempDir dir_;
    fs::path race_ = dir_ / "race";
    fs::path config_ = dir_ / "config";
    fs::path journal_ = race_ / "sample.journal";
    int port_ = qvtest::freeTcpPort();
};

TEST_F(QVServerWorkstationReadsWithRealKeys, EveryAnsweredReadOutlivesAKillAndOneSentAgainIsStoredOnce) {
    {
        std::unique_ptr<Program> first = start("first");
        std::unique_ptr<TCPClient> link = logOn();
        // Runners 1 to 20, then a lap of runner 50 (a lap has no duplicate check); a save puts
        // them in the result files, and the fresh journal keeps the lap's id only.
        for (int runner = 1; runner <= 20; ++runner)
            ASSERT_EQ(send(*link, Kind::Finish, runner, 3600000 + runner, "desk-" + std::to_string(runner)), 0);
        ASSERT_EQ(send(*link, Kind::Lap, 50, 3610000, "desk-21"), 0);
        ASSERT_TRUE(first->waitFor(
            [&] {
                const Journalled j = journalled();
                return !holds(j.sent, "desk-21") && holds(j.kept, "desk-21");
            },
            30))
            << "no save started the journal afresh";
        // Runners 21 to 40 and a lap of runner 51: answered, and killed before the next save.
        for (int runner = 21; runner <= 40; ++runner)
            ASSERT_EQ(send(*link, Kind::Finish, runner, 3600000 + runner, "desk-" + std::to_string(runner + 1)), 0);
        ASSERT_EQ(send(*link, Kind::Lap, 51, 3620000, "desk-42"), 0);
        first->kill();
        const Journalled j = journalled();
        ASSERT_TRUE(holds(j.sent, "desk-42")) << "a save came before the kill";
    }
    {
        std::unique_ptr<Program> again = start("again");
        // Both laps are sent again, as after answers lost with the server: each answers as
        // before and adds nothing.
        std::unique_ptr<TCPClient> link = logOn();
        EXPECT_EQ(send(*link, Kind::Lap, 50, 3610000, "desk-21"), 0);
        EXPECT_EQ(send(*link, Kind::Lap, 51, 3620000, "desk-42"), 0);
        link.reset();
        EXPECT_EQ(again->terminate(), 0) << again->output();
    }
    // A clean close keeps only the ids, and the last read is still stored once.
    const Journalled closed = journalled();
    EXPECT_TRUE(closed.sent.empty());
    EXPECT_TRUE(holds(closed.kept, "desk-42"));
    {
        std::unique_ptr<Program> third = start("after a close");
        std::unique_ptr<TCPClient> link = logOn();
        EXPECT_EQ(send(*link, Kind::Lap, 51, 3620000, "desk-42"), 0);
        link.reset();
        EXPECT_EQ(third->terminate(), 0) << third->output();
    }
    std::vector<int> runners, times;
    for (int runner = 1; runner <= 40; ++runner) {
        runners.push_back(runner);
        times.push_back(3600000 + runner);
        if (runner == 20) {
            runners.push_back(50);
            times.push_back(3610000);
        }
    }
    runners.push_back(51);
    times.push_back(3620000);
    EXPECT_EQ(qvtest::resultEntries(race_ / "5K.FN2", 2), runners) << "every answered read once, in order";
    EXPECT_EQ(qvtest::resultEntries(race_ / "5K.TM4", 4), times);
}

TEST_F(QVServerWorkstationReadsWithRealKeys, AWorkstationsRowFedThroughAKillOfTheServerHasEveryReadStoredOnce) {
    constexpr int kReads = 300;
    std::unique_ptr<Program> server = start("first");
    qvtest::DevicePeer device;
    std::unique_ptr<Program> workstation = startWorkstation(device);
    ASSERT_TRUE(workstation);
    Program& client = *workstation;
    std::atomic<int> sent{0};
    // Joined however the test ends.
    std::jthread feed([&] {
        for (int n = 1; n <= kReads; ++n) {
            if (!device.send(bibRead(kFirstFedRunner - 1 + n))) return;
            sent = n;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    ASSERT_TRUE(client.waitFor([&] { return sent >= 60; }, 60));
    server->kill();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    server = start("again");
    ASSERT_TRUE(client.waitFor([&] { return sent == kReads; }, 60)) << "the device could not send";
    // The server's results, saved every 2 s, hold every read.
    const bool all = server->waitFor([&] { return qvtest::resultEntries(race_ / "5K.FN2", 2).size() >= kReads; }, 90);
    EXPECT_EQ(client.terminate(), 0) << client.output();
    EXPECT_EQ(server->terminate(), 0) << server->output();
    EXPECT_TRUE(all) << qvtest::resultEntries(race_ / "5K.FN2", 2).size() << " of " << kReads << " stored";
    const std::vector<int> fins = qvtest::resultEntries(race_ / "5K.FN2", 2);
    const std::vector<int> times = qvtest::resultEntries(race_ / "5K.TM4", 4);
    ASSERT_EQ(fins.size(), times.size());
    std::set<std::pair<int, int>> reads;
    for (size_t i = 0; i < fins.size(); ++i) reads.emplace(fins[i], times[i]);
    EXPECT_EQ(reads.size(), fins.size()) << "a read stored twice";
    std::set<std::pair<int, int>> expected;
    for (int n = kFirstFedRunner; n < kFirstFedRunner + kReads; ++n) expected.emplace(n, 3600000 + n);
    std::string missing;
    for (const auto& [runner, time] : expected)
        if (!reads.count({runner, time})) missing += " " + std::to_string(runner);
    EXPECT_EQ(reads, expected) << "every read once, with its runner; missing:" << missing;
}

// The workstation's work folder is a small disk. It fills while the row takes about 18 reads a
// second, and QVServer is killed and started again while it is full: the reads go on to the
// server from memory while the link is up, the timer is told in a notice that they are not
// kept on this disk, the race's files that do not fit put no box up, and once the disk has room
// the race opens again by itself and every read handed to the row is stored once.
TEST_F(QVServerWorkstationReadsWithRealKeys, AWorkstationWhoseDiskFillsLosesNoReadAndOpensItsRaceAgainByItself) {
    constexpr int kReads = 270;
    const fs::path clientFolder = dir_ / "cache" / "quoravel" / "client";
    const fs::path work = clientFolder / ("127.0.0.1_" + std::to_string(port_));
    fs::create_directories(work);
    // Too small for the journal's room ahead of its end.
    qvtest::SmallDisk disk(work, 2 << 20);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    auto clientSaid = [&](const std::string& text) {
        std::error_code ec;
        return fs::exists(clientFolder / "Debug.txt", ec) &&
               qvtest::readFile(clientFolder / "Debug.txt").find(text) != std::string::npos;
    };

    std::unique_ptr<Program> server = start("first");
    qvtest::DevicePeer device;
    std::unique_ptr<Program> workstation = startWorkstation(device);
    ASSERT_TRUE(workstation);
    Program& client = *workstation;
    std::atomic<int> sent{0};
    std::atomic<bool> pad{false};
    // Joined however the test ends.
    std::jthread feed([&] {
        for (int n = 1; n <= kReads; ++n) {
            // Blank lines: the journal needs more of the full disk than its last page.
            if (pad.exchange(false)) {
                std::string blank;
                for (int i = 0; i < 4096; ++i) blank += "\r\n";
                if (!device.send(blank)) return;
            }
            if (!device.send(bibRead(kFirstFedRunner - 1 + n))) return;
            sent = n;
            std::this_thread::sleep_for(std::chrono::milliseconds(55));
        }
    });
    ASSERT_TRUE(client.waitFor([&] { return sent >= 30; }, 60));
    ASSERT_TRUE(disk.fill());
    pad = true;
    EXPECT_TRUE(client.waitFor([&] { return clientSaid("are not kept on this workstation's disk"); }, 30))
        << "the timer was not told";
    // Stored from memory meanwhile.
    const size_t before = qvtest::resultEntries(race_ / "5K.FN2", 2).size();
    EXPECT_TRUE(server->waitFor([&] { return qvtest::resultEntries(race_ / "5K.FN2", 2).size() >= before + 20; }, 60))
        << "no read reached the server while the disk was full";

    server->kill();
    // The race's files go with the race: the disk is filled again once it closed.
    ASSERT_TRUE(client.waitFor([&] { return clientSaid("Connection to the server lost"); }, 30));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(disk.fill());
    pad = true;
    server = start("again");
    EXPECT_TRUE(client.waitFor([&] { return clientSaid("The race's files could not be written"); }, 60))
        << "the race's files that do not fit were not told";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    disk.release();
    ASSERT_TRUE(client.waitFor([&] { return sent == kReads; }, 60)) << "the device could not send";
    const bool all = server->waitFor([&] { return everyReadOnce(race_, kReads).empty(); }, 90);
    const std::string trace = qvtest::readFile(clientFolder / "Debug.txt");
    EXPECT_TRUE(all) << everyReadOnce(race_, kReads) << "\nThe workstation's trace ends:\n"
                     << trace.substr(trace.size() > 4000 ? trace.size() - 4000 : 0);
    EXPECT_EQ(client.terminate(), 0) << client.output();
    EXPECT_EQ(server->terminate(), 0) << server->output();
    EXPECT_EQ(everyReadOnce(race_, kReads), "");
}

}  // namespace qvserver_workstation_reads
