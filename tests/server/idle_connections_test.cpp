// Connections from other machines that never log on, against the owner's log-on: machines
// holding every place with connections that say nothing or only "Hello" (and open a new one
// for each the server closes), and connections opened and closed from thousands of addresses.
// Each other machine is an address of its own on the loopback network (127.0.x.y).

#include "core/version.h"
#include "server/clients_table.h"
#include "server/master_server.h"
#include "server/password_hash.h"
#include "server/roles_table.h"
#include "server_peer_helpers.h"
#include "support/loopback_socket.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qvtest::RawClient;

class IdleConnections : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(race.open());
        race.write("QVClients.xml", clientsFileText({{"owner", hashPassword("Right", 1000), "Owner"},
                                                     {"desk", hashPassword("Desk", 1000), "Owner"}}));
        race.write("QVRoles.xml", rolesFileText({qvtest::roleWith("Owner", true, true, true)}));
        server = std::make_unique<MasterServer>(qvtest::freeTcpPort(), ServerSettings{});
        server->start();
        ASSERT_TRUE(qvtest::waitUntil([&] { return server->listening(); }, 10s));
    }

    void TearDown() override {
        stop = true;
        for (std::thread& t : others) t.join();
        server->ShutdownMasterServer();
    }

    // The owner logs on from a machine of its own: how long it took, or a failure.
    void ownerLogsOnWithinTenSeconds(const char* when) {
        SCOPED_TRACE(when);
        const auto start = std::chrono::steady_clock::now();
        RawClient owner(server->port(), "127.0.0.1", "127.0.0.9");
        ASSERT_GE(owner.fd, 0);
        EXPECT_EQ(qvtest::logOn(owner, "owner", "Right"), "RUN5K");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    }

    qvtest::SessionRace race;
    std::unique_ptr<MasterServer> server;
    std::atomic<bool> stop{false};
    std::vector<std::thread> others;
};

// Sixteen machines hold 8 connections each, opening a new one for each the server closes:
// eight say nothing, eight only "Hello", which would fill the 64 places. A desk that logged on
// before keeps its connection; the owner logs on within 10 s, again and again.
TEST_F(IdleConnections, MachinesHoldingIdleConnectionsKeepNoWorkstationOut) {
    RawClient desk(server->port(), "127.0.0.1", "127.0.0.5");
    ASSERT_EQ(qvtest::logOn(desk, "desk", "Desk"), "RUN5K");
    std::atomic<int> saidHello{0};
    for (int machine = 0; machine < 16; ++machine)
        for (int i = 0; i < 8; ++i)
            others.emplace_back([&, machine] {
                const std::string from = "127.0.0." + std::to_string(100 + machine);
                const bool hello = machine % 2 == 1;
                while (!stop) {
                    RawClient c(server->port(), "127.0.0.1", from.c_str());
                    if (hello && c.request("Hello|" + getVersionString()) == "LogonRequired") ++saidHello;
                    // Held until the server closes it.
                    pollfd p{c.fd, POLLIN, 0};
                    while (!stop && ::poll(&p, 1, 50) == 0) {
                    }
                }
            });
    ASSERT_TRUE(qvtest::waitUntil([&] { return saidHello.load() >= 64; }, 20s)) << "the places are taken";
    for (const char* when : {"first", "second", "third"}) {
        ownerLogsOnWithinTenSeconds(when);
        std::this_thread::sleep_for(500ms);
    }
    EXPECT_EQ(desk.request("Ping"), "RUN5K") << "the desk that logged on keeps its place";
}

// Connections opened and closed at once from 2,000 addresses, as fast as they go: the owner's
// "Hello" is answered and it logs on within 10 s while they go on.
TEST_F(IdleConnections, ConnectionsOpenedAndClosedFromManyAddressesKeepTheOwnerWaitingNoLonger) {
    constexpr int kAddresses = 2000, kOpeners = 4;
    std::atomic<int> opened{0};
    for (int t = 0; t < kOpeners; ++t)
        others.emplace_back([&, t] {
            for (int i = t; !stop; i = (i + kOpeners) % kAddresses) {
                const std::string from = "127.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250);
                RawClient c(server->port(), "127.0.0.1", from.c_str());
                ++opened;
            }
        });
    ASSERT_TRUE(qvtest::waitUntil([&] { return opened.load() >= kAddresses; }, 30s));
    ownerLogsOnWithinTenSeconds("while they go on");
    ownerLogsOnWithinTenSeconds("once more");
    EXPECT_GE(opened.load(), kAddresses + 100) << "they went on meanwhile";
}

}  // namespace
