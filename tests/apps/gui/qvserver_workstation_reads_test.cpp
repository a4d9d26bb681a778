// A workstation's reads at the real QVServer, killed and started again: the server answers a
// read only once its read journal holds it, so every read it answered is in the race again
// after the restart, once; a read sent again after the restart (its answer lost) is not stored
// a second time, also when a save started the journal afresh after it.

#include "client/core/results_requests.h"
#include "client/core/tcp_client.h"
#include "core/protocol/results_replies.h"
#include "core/version.h"
#include "qvserver_program_helpers.h"
#include "racedb/read_journal.h"
#include "racedb/results_store_interface.h"
#include "support/loopback_socket.h"
#include "support/scripted_server_helpers.h"
#include "support/test_support.h"
#include "timing/journal_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using qvtest::Program;
using Kind = ResultsStore::ReadKind;

constexpr int kStartSeconds = 75;

class QVServerWorkstationReads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        qvtest::makeProgramRace(race_, 100);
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
    // The server's answer to a read of the 5K, as the workstation's read queue sends it.
    static std::optional<int> send(TCPClient& link, Kind kind, int record, int time, const std::string& id) {
        const std::optional<std::string> request = protocol::resultsRequest(
            "5K", protocol::results_op::kStoreRead,
            {std::to_string(static_cast<int>(kind)), std::to_string(record), std::to_string(time), id});
        return request ? resultsNumber(link, *request) : std::nullopt;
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
                for (const auto& [id, answer] : *ids) out.kept.push_back(id);
        }
        return out;
    }
    static bool holds(const std::vector<std::string>& ids, const std::string& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    qvtest::TempDir dir_;
    fs::path race_ = dir_ / "race";
    fs::path config_ = dir_ / "config";
    fs::path journal_ = race_ / "sample.journal";
    int port_ = qvtest::freeTcpPort();
};

TEST_F(QVServerWorkstationReads, EveryAnsweredReadOutlivesAKillAndOneSentAgainIsStoredOnce) {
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
    std::unique_ptr<Program> again = start("again");
    {
        // Both laps are sent again, as after answers lost with the server: each answers as
        // before and adds nothing.
        std::unique_ptr<TCPClient> link = logOn();
        EXPECT_EQ(send(*link, Kind::Lap, 50, 3610000, "desk-21"), 0);
        EXPECT_EQ(send(*link, Kind::Lap, 51, 3620000, "desk-42"), 0);
    }
    EXPECT_EQ(again->terminate(), 0) << again->output();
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

}  // namespace
