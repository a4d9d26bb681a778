// Other machines against the server, each from an address of its own that the server takes
// for another machine's (support/other_machines.h): a machine behind a hall's router guessing
// passwords while the hall's desks log on from the same address, a machine taking every
// connection, a machine holding 40 silent connections, and machines holding more silent
// connections than the server keeps room for.

#include "core/version.h"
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

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qvtest::otherMachine;
using qvtest::RawClient;

class OtherMachines : public ::testing::Test {
protected:
    void SetUp() override {
        QV_NEEDS_OTHER_MACHINES();
        ASSERT_TRUE(race.open());
        race.write("QVClients.xml", clientsFileText({{"admin", hashPassword("Boss", 1000), "Desk"},
                                                     {"viewer", hashPassword("Look", 1000), "Desk"},
                                                     {"editor", hashPassword("Edit", 1000), "Desk"}}));
        race.write("QVRoles.xml", rolesFileText({qvtest::roleWith("Desk", true, true, false)}));
    }

    // The server, whose log-on time-out closes no connection while a test on a busy machine
    // still counts on it.
    void start(ServerSettings settings) {
        settings.logonTimeoutSeconds = 300;
        server = std::make_unique<MasterServer>(qvtest::freeTcpPort(), settings);
        server->start();
        ASSERT_TRUE(qvtest::waitUntil([&] { return server->listening(); }, 60s));
    }
    void TearDown() override {
        if (server) server->ShutdownMasterServer();
    }

    // A connection of the machine at `from` to the server, which listens on every address.
    std::unique_ptr<RawClient> connectFrom(const std::string& from) const {
        return std::make_unique<RawClient>(server->port(), otherMachine(0, 1).c_str(), from.c_str());
    }

    qvtest::SessionRace race;
    std::unique_ptr<MasterServer> server;
};

// True when the server has closed the connection (it reads as ended, at once).
bool closedNow(const RawClient& c) {
    pollfd p{c.fd, POLLIN, 0};
    char byte = 0;
    return ::poll(&p, 1, 0) == 1 && ::recv(c.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// A machine behind a hall's router guesses from 4 threads, two at a desk's name and two at a
// new name each time, while the hall's desks log on under their own names from the same
// address: each right password is answered within a second, the guesses as slowly as before
// (the address's turns 0, 0.5, 1, 2, 4 and 8 s apart), and a right password at the name being
// guessed still waits for the address's turn.
TEST_F(OtherMachines, AMachineGuessingBehindADesksAddressHoldsNoOtherNameBack) {
    start(ServerSettings{});
    const std::string hall = otherMachine(1, 1);
    // The guessing machine's threads; stopped and joined however the test ends.
    struct Guessers {
        std::atomic<bool> stop{false};
        std::atomic<int> answered{0}, refusedHello{0};
        std::vector<std::thread> threads;
        void join() {
            stop = true;
            for (std::thread& t : threads) t.join();
            threads.clear();
        }
        ~Guessers() { join(); }
    } guessers;
    for (int t = 0; t < 4; ++t)
        guessers.threads.emplace_back([&, t] {
            for (int n = 0; !guessers.stop; ++n) {
                std::unique_ptr<RawClient> c = connectFrom(hall);
                if (c->request("Hello|" + getVersionString()) != "LogonRequired") {
                    ++guessers.refusedHello;
                    return;
                }
                const std::string name = t < 2 ? "admin" : "ghost" + std::to_string(t) + "-" + std::to_string(n);
                c->send("Logon|" + name + "|Guess" + std::to_string(n) + "|end");
                // Waits for the answer until told to stop, then leaves the try.
                pollfd p{c->fd, POLLIN, 0};
                while (!guessers.stop && ::poll(&p, 1, 50) == 0) {
                }
                if (!guessers.stop && c->receive() == "NAK") ++guessers.answered;
            }
        });
    const auto guessing = std::chrono::steady_clock::now();
    for (int i = 0; i < 8; ++i) {
        std::this_thread::sleep_for(1500ms);
        const bool viewer = i % 2 == 1;
        SCOPED_TRACE(std::string(viewer ? "viewer" : "editor") + " after " + std::to_string(1500 * (i + 1)) +
                     " ms of guessing");
        std::unique_ptr<RawClient> desk = connectFrom(hall);
        EXPECT_EQ(desk->request("Hello|" + getVersionString()), "LogonRequired");
        const auto sent = std::chrono::steady_clock::now();
        const std::string role = desk->request(viewer ? "Logon|viewer|Look|end" : "Logon|editor|Edit|end");
        EXPECT_LT(std::chrono::steady_clock::now() - sent, 1s) << "answered within a second";
        EXPECT_EQ(role, "Role|Desk");
        if (role != "Role|Desk") continue;
        desk->send("ACK");
        EXPECT_EQ(desk->exact(protocol::kRoleRecordSize).size(), static_cast<size_t>(protocol::kRoleRecordSize));
        EXPECT_EQ(desk->request("ACK"), "RUN5K");
    }
    // The name being guessed: even its right password waits for the address's turn.
    std::unique_ptr<RawClient> owner = connectFrom(hall);
    EXPECT_EQ(owner->request("Hello|" + getVersionString()), "LogonRequired");
    owner->send("Logon|admin|Boss|end");
    pollfd p{owner->fd, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 1500), 0) << "a right password at a guessed name waits like a guess";
    const auto guessed = std::chrono::steady_clock::now() - guessing;
    guessers.join();
    EXPECT_EQ(guessers.refusedHello.load(), 0);
    EXPECT_GE(guessers.answered.load(), 3) << "the guessing went on";
    EXPECT_LE(guessers.answered.load(), 6)
        << "wrong answers of the address 0, 0.5, 1, 2, 4 and 8 s apart, in "
        << std::chrono::duration_cast<std::chrono::milliseconds>(guessed).count() << " ms";
}

// A machine opens 40 connections and says nothing on them: it keeps its share, the
// connections per address (8), its oldest closed at once, long before the log-on time-out;
// those it keeps are served when they speak.
TEST_F(OtherMachines, AMachineKeepsOnlyItsShareOfSilentConnections) {
    start(ServerSettings{});
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 40; ++i) {
        silent.push_back(connectFrom(otherMachine(2, 1)));
        ASSERT_GE(silent.back()->fd, 0) << i;
    }
    auto closed = [&] {
        int n = 0;
        for (const auto& c : silent) n += closedNow(*c);
        return n;
    };
    ASSERT_TRUE(qvtest::waitUntil([&] { return closed() >= 32; }, 60s)) << closed() << " closed";
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(closed(), 32);
    for (size_t i = 0; i < silent.size(); ++i) EXPECT_EQ(closedNow(*silent[i]), i < 32) << "the oldest go: " << i;
    for (size_t i = 32; i < silent.size(); ++i)
        EXPECT_EQ(silent[i]->request("Hello|" + getVersionString()), "LogonRequired") << i;
}

// Machines open more silent connections than the server keeps room for (four for each
// connection it serves: 32 for a limit of 8): room is made from the machine that keeps the
// most, so five machines holding eight each lose the ten past the room, while a desk keeps both
// its connections: the oldest of all, and one that comes when the room is full.
TEST_F(OtherMachines, WhenTheWaitingRoomIsFullTheMachineKeepingTheMostMakesRoom) {
    ServerSettings settings;
    settings.connectionLimit = 8;
    start(settings);
    std::vector<std::unique_ptr<RawClient>> desk, flood;
    const std::string deskAddress = otherMachine(3, 1);
    desk.push_back(connectFrom(deskAddress));
    for (int machine = 0; machine < 5; ++machine)
        for (int i = 0; i < 8; ++i) flood.push_back(connectFrom(otherMachine(4 + machine, 1)));
    desk.push_back(connectFrom(deskAddress));
    for (const auto& c : desk) ASSERT_GE(c->fd, 0);
    for (const auto& c : flood) ASSERT_GE(c->fd, 0);
    auto closed = [](const std::vector<std::unique_ptr<RawClient>>& list) {
        int n = 0;
        for (const auto& c : list) n += closedNow(*c);
        return n;
    };
    ASSERT_TRUE(qvtest::waitUntil([&] { return closed(desk) + closed(flood) >= 10; }, 60s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(closed(flood), 10);
    for (size_t i = 0; i < desk.size(); ++i) EXPECT_FALSE(closedNow(*desk[i])) << "the desk keeps the fewest: " << i;
    for (const auto& c : desk) EXPECT_EQ(c->request("Hello|" + getVersionString()), "LogonRequired");
}

// Workstations of another machine count against the connection limit, never the last places of
// it, which stay for this machine; its connections that have not logged on count against the
// connections per address too. Of a machine at that limit, a connection that has only said
// "Hello" makes room for its next one; one that has shown a right password keeps its place, and
// the next is refused with the limit named.
TEST_F(OtherMachines, OneMachineCannotTakeEveryConnection) {
    struct Case {
        const char* what;
        int limit;
        int perAddress;
        int fromOther;  // workstations of the other machine that log on
        const char* otherRefused;
        int fromThisOne;  // then of this machine
    };
    static const Case cases[] = {
        {"logged-on workstations of one machine", 16, 3, 12, "NAK|limit|machines|12", 4},
        {"the connections kept for this machine", 8, 8, 6, "NAK|limit|machines|6", 2},
    };
    const std::string other = otherMachine(5, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerSettings settings;
        settings.connectionLimit = c.limit;
        settings.connectionsPerAddress = c.perAddress;
        start(settings);
        // Workstations that log on hold their places; the answer to the first that cannot.
        std::vector<std::unique_ptr<RawClient>> held;
        auto served = [&](const std::string& from, int& count) {
            for (count = 0;; ++count) {
                auto client = from == "127.0.0.1" ? std::make_unique<RawClient>(server->port()) : connectFrom(from);
                const std::string in = qvtest::logOn(*client, "viewer", "Look");
                if (in != "RUN5K") return in;
                held.push_back(std::move(client));
            }
        };
        int count = 0;
        EXPECT_EQ(served(other, count), c.otherRefused);
        EXPECT_EQ(count, c.fromOther);
        EXPECT_EQ(served("127.0.0.1", count), "NAK|limit|total|" + std::to_string(c.limit));
        EXPECT_EQ(count, c.fromThisOne);
        held.clear();
        server->ShutdownMasterServer();
    }

    ServerSettings settings;
    settings.connectionsPerAddress = 2;
    start(settings);
    std::unique_ptr<RawClient> desk = connectFrom(other), idle = connectFrom(other);
    ASSERT_EQ(qvtest::logOn(*desk, "viewer", "Look"), "RUN5K");
    ASSERT_EQ(idle->request("Hello|" + getVersionString()), "LogonRequired");
    std::vector<std::unique_ptr<RawClient>> proven;
    for (int i = 0; i < 2; ++i) {
        proven.push_back(connectFrom(other));
        ASSERT_EQ(proven.back()->request("Hello|" + getVersionString()), "LogonRequired");
        EXPECT_EQ(proven.back()->request("Logon|editor|Edit|end"), "Role|Desk") << i;
    }
    EXPECT_TRUE(idle->closedByServer()) << "a connection that only said Hello made room";
    std::unique_ptr<RawClient> third = connectFrom(other);
    EXPECT_EQ(third->request("Hello|" + getVersionString()), "NAK|limit|address|2")
        << "those that showed a right password keep their places";
    EXPECT_EQ(desk->request("Ping"), "RUN5K") << "the logged-on workstation keeps its place";
}

// A logon whose role grants nothing logs on again and again from one machine, with the server's
// default settings: it holds the connections one logon may (a hall of ten desks, two each), the
// next are refused with that limit named, and the administrator and a results desk of two other
// machines log on.
TEST_F(OtherMachines, OneLogonCannotKeepAnotherLogonsDesksOut) {
    race.write("QVClients.xml", clientsFileText({{"admin", hashPassword("Boss", 1000), "Desk"},
                                                 {"results", hashPassword("Res", 1000), "Desk"},
                                                 {"nobody", hashPassword("None", 1000), "Nothing"}}));
    race.write("QVRoles.xml", rolesFileText({qvtest::roleWith("Desk", true, true, true),
                                             protocol::RoleRecord::withoutRights("Nothing")}));
    const ServerSettings defaults;
    ASSERT_EQ(defaults.connectionsPerLogon, 20);
    start(defaults);
    const std::string taker = otherMachine(6, 1);
    std::vector<std::unique_ptr<RawClient>> held;
    std::string refused;
    for (int i = 0; i < defaults.connectionLimit && refused.empty(); ++i) {
        auto c = connectFrom(taker);
        const std::string in = qvtest::logOn(*c, "nobody", "None");
        if (in == "RUN5K") held.push_back(std::move(c));
        else refused = in;
    }
    EXPECT_EQ(refused, "NAK|limit|logon|20");
    EXPECT_EQ(held.size(), 20u);
    for (int i = 0; i < 10; ++i) {
        auto c = connectFrom(taker);
        EXPECT_EQ(qvtest::logOn(*c, "nobody", "None"), "NAK|limit|logon|20") << i;
    }
    struct Desk {
        const char* name;
        const char* password;
        std::string from;
    };
    const Desk desks[] = {{"admin", "Boss", otherMachine(7, 1)}, {"results", "Res", otherMachine(8, 1)}};
    std::vector<std::unique_ptr<RawClient>> in;
    for (const Desk& d : desks) {
        SCOPED_TRACE(d.name);
        in.push_back(connectFrom(d.from));
        EXPECT_EQ(qvtest::logOn(*in.back(), d.name, d.password), "RUN5K");
        EXPECT_EQ(in.back()->request("Ping"), "RUN5K");
    }
    for (const auto& c : held) EXPECT_EQ(c->request("Ping"), "RUN5K") << "the logon keeps what it holds";
}

}  // namespace
