// Workstations behind a hall's router against the real server: every connection of theirs comes
// from one address that the server takes for another machine's (support/other_machines.h).
// Each desk connects and logs on as QVClient's main window does (LinkAttempt, TLS), and opens
// its clock's connection beside its link. Five desks all log on; a desk refused for one of the
// server's limits is told which limit, and which setting of the server's raises it.

#include "client/core/link_attempt.h"
#include "client/core/tcp_client.h"
#include "core/protocol/logon_replies.h"
#include "core/protocol/protocol_words.h"
#include "core/protocol/role_record.h"
#include "core/version.h"
#include "server/clients_table.h"
#include "server/master_server.h"
#include "server/password_hash.h"
#include "server/roles_table.h"
#include "support/loopback_socket.h"
#include "support/other_machines.h"
#include "support/raw_client.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using LogonStatus = TCPClient::LogonStatus;
using protocol::ConnectionLimit;

protocol::RoleRecord hallRole() {
    protocol::RoleRecord role = protocol::RoleRecord::withoutRights("Hall");
    role.results.access = 1;
    role.init_timers = 1;
    return role;
}

// One desk's connect and log-on as the main window runs it, its person trusting the server and
// typing the hall's log-on, the questions answered on this thread.
struct HallDesk {
    LinkAttempt::Result result;
    std::vector<std::string> warnings;

    HallDesk(const std::string& address, int port) {
        LogonQuestions questions;
        questions.askLogon = [](std::string& name, std::string& password) {
            name = "hall";
            password = "Hall1";
            return true;
        };
        questions.trustServer = [](const std::string&, const std::string&) { return true; };
        questions.warn = [this](const std::string& text) { warnings.push_back(text); };
        std::mutex mutex;
        std::vector<std::function<void()>> posted;
        std::optional<LinkAttempt::Result> done;
        LinkAttempt::Request request;
        request.address = address;
        request.port = port;
        request.version = getVersionString();
        LinkAttempt attempt(
            request, questions,
            [&](std::function<void()> task) {
                std::lock_guard lock(mutex);
                posted.push_back(std::move(task));
            },
            [&](LinkAttempt::Result r) { done = std::move(r); });
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (!done && std::chrono::steady_clock::now() < deadline) {
            std::vector<std::function<void()>> tasks;
            {
                std::lock_guard lock(mutex);
                tasks.swap(posted);
            }
            for (auto& task : tasks) task();
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_TRUE(done) << "the attempt did not end within 120 s";
        if (done) result = std::move(*done);
    }
    // Logged on, with its clock's connection beside its link.
    bool inWithBothConnections() const {
        return result.status == LogonStatus::Ok && result.link &&
               qvtest::waitUntil([&] { return result.link->readsLink() != nullptr; }, 60s);
    }
};

class DesksBehindOneAddress : public ::testing::Test {
protected:
    void SetUp() override {
        QV_NEEDS_OTHER_MACHINES();
        ASSERT_TRUE(race.open());
        race.write("QVClients.xml", clientsFileText({{"hall", hashPassword("Hall1", 1000), "Hall"}}));
        race.write("QVRoles.xml", rolesFileText({hallRole()}));
        hall = qvtest::otherMachine(0, 1);
    }
    void TearDown() override {
        if (server) server->ShutdownMasterServer();
    }
    // The server, whose log-on time-out closes no connection while a test on a busy machine
    // still counts on it.
    void start(ServerSettings settings) {
        settings.logonTimeoutSeconds = 300;
        server = std::make_unique<MasterServer>(qvtest::freeTcpPort(), settings);
        server->start();
        ASSERT_TRUE(qvtest::waitUntil([&] { return server->listening(); }, 60s));
    }
    // Connections to the hall's address come from it.
    int loggedOnFrom(const std::string& address) const {
        int n = 0;
        for (const MasterServer::ClientLine& line : server->clientLines())
            n += line.alive && line.address == address && line.logon == "hall";
        return n;
    }

    qvtest::SessionRace race;
    std::unique_ptr<MasterServer> server;
    std::string hall;
};

// Five desks behind one address, two connections each, with the server's default limits: the
// limit of connections per address counts those that have not logged on, so all five log on.
TEST_F(DesksBehindOneAddress, FiveDesksAllLogOn) {
    start(ServerSettings{});
    std::vector<std::unique_ptr<HallDesk>> desks;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("desk " + std::to_string(i + 1));
        desks.push_back(std::make_unique<HallDesk>(hall, server->port()));
        EXPECT_TRUE(desks.back()->warnings.empty()) << desks.back()->warnings.front();
        ASSERT_TRUE(desks.back()->inWithBothConnections());
    }
    EXPECT_EQ(loggedOnFrom(hall), 10);
    for (const auto& desk : desks) EXPECT_TRUE(desk->result.link->Ping());
}

// A desk refused for a limit hears which one and the setting that raises it, over TLS; the
// server's reply, read as a plain-text workstation reads it, names the limit within the 63
// bytes every workstation reads of it. A logon that holds its share of connections is refused
// at the log-on, its password right.
TEST_F(DesksBehindOneAddress, ARefusedDeskIsToldWhichLimitAndWhichSettingRaisesIt) {
    struct Case {
        const char* what;
        int connectionLimit;
        int perAddress;
        int loggedOnFromHall;  // logged-on connections of the hall's address
        int loggedOnHere;      // logged-on connections of this machine
        int provenFromHall;    // connections of the hall that showed a right password and stalled
        bool deskHere;         // the refused desk is on this machine
        const char* reply;
        const char* setting;
        const char* said;  // part of what the person is told
        int perLogon = ServerSettings{}.connectionsPerLogon;
        bool atLogon = false;  // refused at the log-on, once the password was right
    };
    static const Case cases[] = {
        {"the connections of other machines", 8, 8, 6, 0, 0, false, "NAK|limit|machines|6", "Server connection limit",
         "other machines may take 6 of its connections"},
        {"the server's total", 8, 8, 6, 2, 0, true, "NAK|limit|total|8", "Server connection limit",
         "at most 8 connections at once"},
        {"connections not logged on from one address", 64, 2, 3, 0, 2, false, "NAK|limit|address|2",
         "Server connections per address", "at most 2 connections at once that have not logged on"},
        {"connections of one logon", 64, 8, 4, 0, 0, false, "NAK|limit|logon|4", "Server connections per logon",
         "at most 4 connections at once of one logon", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerSettings settings;
        settings.connectionLimit = c.connectionLimit;
        settings.connectionsPerAddress = c.perAddress;
        settings.connectionsPerLogon = c.perLogon;
        start(settings);
        const int port = server->port();
        std::vector<std::unique_ptr<qvtest::RawClient>> held;
        auto logOnRaw = [&](const std::string& address, bool ack) {
            held.push_back(std::make_unique<qvtest::RawClient>(port, address.c_str()));
            qvtest::RawClient& raw = *held.back();
            ASSERT_EQ(raw.request("Hello|" + getVersionString()), "LogonRequired");
            ASSERT_EQ(raw.request("Logon|hall|Hall1|end"), "Role|Hall");
            if (!ack) return;  // a right password shown, the log-on left there
            raw.send("ACK");
            ASSERT_EQ(raw.exact(protocol::kRoleRecordSize).size(), static_cast<size_t>(protocol::kRoleRecordSize));
            ASSERT_EQ(raw.request("ACK"), "RUN5K");
        };
        for (int i = 0; i < c.loggedOnFromHall; ++i) logOnRaw(hall, true);
        for (int i = 0; i < c.loggedOnHere; ++i) logOnRaw("127.0.0.1", true);
        for (int i = 0; i < c.provenFromHall; ++i) logOnRaw(hall, false);
        ASSERT_FALSE(HasFatalFailure());
        const std::string deskAddress = c.deskHere ? "127.0.0.1" : hall;

        qvtest::RawClient plain(port, deskAddress.c_str());
        std::string reply = plain.request("Hello|" + getVersionString());
        if (c.atLogon && reply == "LogonRequired") reply = plain.request("Logon|hall|Hall1|end");
        EXPECT_EQ(reply, c.reply);
        EXPECT_LE(std::string(c.reply).size(), protocol::kHelloReplyLimit);
        EXPECT_TRUE(plain.closedByServer());

        HallDesk desk(deskAddress, port);
        EXPECT_EQ(desk.result.status, LogonStatus::Refused)
            << "link: " << (desk.result.link ? desk.result.link->lastError() : std::string("none"));
        ASSERT_EQ(desk.warnings.size(), 1u);
        const std::string& told = desk.warnings[0];
        EXPECT_NE(told.find(c.said), std::string::npos) << told;
        EXPECT_NE(told.find(std::string("\"") + c.setting + "\" raises the limit"), std::string::npos) << told;
        EXPECT_EQ(told.find("Problem logging on"), std::string::npos) << told;
        held.clear();
        server->ShutdownMasterServer();
        server.reset();
    }
}

}  // namespace
