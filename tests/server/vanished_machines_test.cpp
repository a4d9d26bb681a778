// Machines that vanish without a word (switched off, a cable pulled, a switch restarting: every
// packet to and from them dropped, no FIN, no reset) against the server, each machine from an
// address of its own (support/other_machines.h): what their connections held (their logon's
// share, the room of other machines, an insertion left open) comes free within the server's
// lost link time-out, while desks that are only silent (idle, or a listing run waiting for its
// person) keep theirs; a vanished machine that comes back is let in.

#include "core/version.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "server/clients_table.h"
#include "server/master_server.h"
#include "server/password_hash.h"
#include "server/roles_table.h"
#include "server_peer_helpers.h"
#include "support/loopback_socket.h"
#include "support/other_machines.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qvtest::otherMachine;
using qvtest::RawClient;
using Clock = std::chrono::steady_clock;

// The lost link time-out of these tests, and how long past it the server may take on a machine
// that is busy with other tests: a server that never finds a vanished machine keeps its
// connections for the system's quarter of an hour.
constexpr int kLostLinkSeconds = 2;
constexpr auto kFoundWithin = std::chrono::seconds(kLostLinkSeconds) + 6s;

class VanishedMachines : public ::testing::Test {
protected:
    void SetUp() override {
        QV_NEEDS_OTHER_MACHINES();
        ASSERT_TRUE(race.open());
        race.write("QVClients.xml", clientsFileText({{"hall", hashPassword("Hall1", 1000), "Desk"},
                                                     {"results", hashPassword("Res", 1000), "Desk"},
                                                     {"admin", hashPassword("Boss", 1000), "Desk"}}));
        race.write("QVRoles.xml", rolesFileText({qvtest::roleWith("Desk", true, true, true)}));
    }
    void TearDown() override {
        if (server) server->ShutdownMasterServer();
        std::string why;
        if (vanished) {
            EXPECT_TRUE(qvtest::comeBack(why)) << why;
        }
    }

    // The server, whose log-on time-out (and its wait for a slow peer) closes no connection
    // while a test on a busy machine still counts on it.
    void start(ServerSettings settings) {
        settings.logonTimeoutSeconds = 300;
        settings.lostLinkSeconds = kLostLinkSeconds;
        server = std::make_unique<MasterServer>(qvtest::freeTcpPort(), settings);
        server->start();
        ASSERT_TRUE(qvtest::waitUntil([&] { return server->listening(); }, 60s));
    }

    std::unique_ptr<RawClient> connectFrom(const std::string& from) const {
        return std::make_unique<RawClient>(server->port(), otherMachine(0, 1).c_str(), from.c_str());
    }
    // A desk of the machine at `from` logged on as `name`; null (after a failure) when it was not.
    std::unique_ptr<RawClient> deskOf(const std::string& from, const std::string& name, const std::string& password) {
        std::unique_ptr<RawClient> c = connectFrom(from);
        const std::string in = qvtest::logOn(*c, name, password);
        EXPECT_EQ(in, "RUN5K") << name << " from " << from;
        return in == "RUN5K" ? std::move(c) : nullptr;
    }
    // Every packet of the machine is dropped from now on.
    void vanish(const std::string& address) {
        std::string why;
        ASSERT_TRUE(qvtest::vanish(address, why)) << why;
        vanished = true;
    }
    // Tries the log-on from a new connection each 100 ms until it is let in or the deadline
    // passes; the last answer.
    std::string logOnWhenLetIn(const std::string& from, const std::string& name, const std::string& password,
                               Clock::time_point deadline, std::unique_ptr<RawClient>& in) {
        std::string answer;
        do {
            in = connectFrom(from);
            answer = qvtest::logOn(*in, name, password);
            if (answer == "RUN5K") return answer;
            std::this_thread::sleep_for(100ms);
        } while (Clock::now() < deadline);
        in.reset();
        return answer;
    }
    static std::chrono::milliseconds until(Clock::time_point deadline) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    }
    int aliveFrom(const std::string& address) const {
        int n = 0;
        for (const MasterServer::ClientLine& line : server->clientLines()) n += line.alive && line.address == address;
        return n;
    }

    qvtest::SessionRace race;
    std::unique_ptr<MasterServer> server;
    bool vanished = false;
};

// A hall's desks share a logon and hold its share (5) from one machine, one of them in the
// middle of a large file the server is sending; a results desk of another machine holds 4
// connections, one of them waiting in a listing run for its person, and the administrator's
// machine takes the last of the room other machines have (10). The hall's machine vanishes:
// within the time-out its connections are gone, the hall logs on from another machine and the
// administrator's second desk comes in; the results desk, silent all along, keeps every
// connection and finishes its run; the hall's machine, back, logs on again.
TEST_F(VanishedMachines, ALogonsLinksCutSilentlyGiveBackItsShareAndTheRoomWithinTheBound) {
    race.write("big.txt", std::string(24 << 20, 'x'));
    race.write("ASK.lst", "DESTINATION         ?Output file name\r\nEVENT               5K\r\nFIELD               Name\r\n");
    ServerSettings settings;
    settings.connectionLimit = 13;  // other machines may have 10
    settings.connectionsPerLogon = 5;
    start(settings);
    const std::string hall = otherMachine(2, 77), results = otherMachine(3, 1), moved = otherMachine(2, 78),
                      office = otherMachine(2, 81);
    std::vector<std::unique_ptr<RawClient>> hallDesks, resultsDesks;
    for (int i = 0; i < 5; ++i) {
        hallDesks.push_back(deskOf(hall, "hall", "Hall1"));
        ASSERT_TRUE(hallDesks.back());
    }
    for (int i = 0; i < 4; ++i) {
        resultsDesks.push_back(deskOf(results, "results", "Res"));
        ASSERT_TRUE(resultsDesks.back());
    }
    RawClient& running = *resultsDesks.back();
    ASSERT_EQ(running.request("DoThisFile|ASK.lst|0"), "querystr|||DESTINATION|?Output file name");
    // The file fills what the system holds for the connection; its desk reads none of it.
    ASSERT_TRUE(hallDesks.back()->send("GetFile|big.txt"));
    std::unique_ptr<RawClient> refused = connectFrom(moved);
    EXPECT_EQ(qvtest::logOn(*refused, "hall", "Hall1"), "NAK|limit|logon|5");
    EXPECT_TRUE(refused->closedByServer());
    ASSERT_TRUE(qvtest::waitUntil([&] { return aliveFrom(moved) == 0; }, 10s));
    const std::unique_ptr<RawClient> administrator = deskOf(office, "admin", "Boss");
    ASSERT_TRUE(administrator);
    refused = connectFrom(office);
    EXPECT_EQ(qvtest::logOn(*refused, "admin", "Boss"), "NAK|limit|machines|10");
    std::this_thread::sleep_for(300ms);

    ASSERT_NO_FATAL_FAILURE(vanish(hall));
    const auto cut = Clock::now();
    std::unique_ptr<RawClient> hallAgain, secondDesk;
    EXPECT_EQ(logOnWhenLetIn(moved, "hall", "Hall1", cut + kFoundWithin, hallAgain), "RUN5K")
        << "the hall's logon is still held by the vanished machine";
    EXPECT_EQ(logOnWhenLetIn(office, "admin", "Boss", cut + kFoundWithin, secondDesk), "RUN5K")
        << "the room of other machines is still held by the vanished machine";
    EXPECT_TRUE(qvtest::waitUntil([&] { return aliveFrom(hall) == 0; }, until(cut + kFoundWithin)))
        << aliveFrom(hall) << " connections of the vanished machine are left";
    RecordProperty("vanished_machine_found_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                     Clock::now() - cut)
                                                                     .count()));

    // Silent past the time-out, the results desk lost nothing.
    std::this_thread::sleep_until(cut + std::chrono::seconds(kLostLinkSeconds + 1));
    for (size_t i = 0; i + 1 < resultsDesks.size(); ++i)
        EXPECT_EQ(resultsDesks[i]->request("Ping"), "RUN5K") << "an idle desk was cut: " << i;
    const std::string output = running.request("waited.txt");
    EXPECT_NE(output.find("waited.txt"), std::string::npos) << "the run waiting for its person was cut: " << output;

    std::string why;
    ASSERT_TRUE(qvtest::comeBack(why)) << why;
    vanished = false;
    EXPECT_TRUE(deskOf(hall, "hall", "Hall1")) << "the machine that came back";
}

// Two desks have an insertion open in the 5K (Ctrl+Enter); one's machine freezes (nothing of
// it is heard again): within the time-out its placeholder is gone and every other place is as
// it was, while the other desk, silent as long, keeps its own.
TEST_F(VanishedMachines, ADeskFrozenMidInsertionLosesItsPlaceholderWithinTheBound) {
    start(ServerSettings{});
    EventResults* fiveK = raceEvents().byName("5K");
    ASSERT_NE(fiveK, nullptr);
    const std::string frozenAt = otherMachine(4, 1), stays = otherMachine(5, 1);
    std::unique_ptr<RawClient> frozen = deskOf(frozenAt, "hall", "Hall1"), other = deskOf(stays, "results", "Res");
    ASSERT_TRUE(frozen && other);
    const int finishers = fiveK->getN_bibs();
    ASSERT_GE(finishers, 2);
    const std::vector<int> fins = *fiveK->getFinsInNewlyAllocatedArray(0, finishers);
    const std::vector<int> times = *fiveK->getTimesInNewlyAllocatedArray(0, fiveK->getN_times());
    // A placeholder before the place, both halves, as the desk saw it; true when it was made.
    auto insertAt = [&](RawClient& desk, int place) {
        const std::string seen = std::to_string(fiveK->getFin(place)) + "|" + std::to_string(fiveK->getTime(place));
        desk.send("Results|5K|editPlaces|2|" + std::to_string(place) + "|15|" + seen + "|0|0");
        const std::string reply = desk.exact(6 * 4);
        return reply.size() == 24 && reply.compare(0, 4, std::string(4, '\0')) == 0;
    };
    ASSERT_TRUE(insertAt(*frozen, 2));
    ASSERT_TRUE(insertAt(*other, 1));
    ASSERT_EQ(fiveK->getN_bibs(), finishers + 2);
    ASSERT_EQ(fiveK->getFin(1), -1);
    ASSERT_EQ(fiveK->getFin(3), -1);

    ASSERT_NO_FATAL_FAILURE(vanish(frozenAt));
    const auto cut = Clock::now();
    EXPECT_TRUE(qvtest::waitUntil([&] { return fiveK->getN_bibs() == finishers + 1; }, kFoundWithin))
        << "the frozen desk's placeholder stayed";
    std::this_thread::sleep_until(cut + std::chrono::seconds(kLostLinkSeconds + 1));
    std::vector<int> expectedFins = fins, expectedTimes = times;
    expectedFins.insert(expectedFins.begin(), -1);
    expectedTimes.insert(expectedTimes.begin(), -1);
    EXPECT_EQ(fiveK->getFinsInNewlyAllocatedArray(0, fiveK->getN_bibs()), expectedFins)
        << "only the frozen desk's placeholder goes";
    EXPECT_EQ(fiveK->getTimesInNewlyAllocatedArray(0, fiveK->getN_times()), expectedTimes);
    EXPECT_EQ(other->request("Ping"), "RUN5K") << "the silent desk was cut";
}

}  // namespace
