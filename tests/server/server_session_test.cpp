// The multi-user server against a scripted client workstation (tests/server/qv_client.py)
// on loopback: the log-on, a whole session, refusals, two clients and a timing device on one
// event, a client killed in the middle of a request, and closing the race with clients
// connected. The script checks the bytes; these tests check what reached the race's files.

#include "core/protocol/role_record.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/version.h"
#include "messaging/sms_api.h"
#include "support/peer_helpers.h"
#include "timing/device_table.h"
#include "racedb/database_state.h"
#include "racedb/entry_index.h"
#include "racedb/instant_print.h"
#include "racedb/record_engine.h"
#include "racedb/results_store.h"
#include "server/clients_table.h"
#include "server/master_server.h"
#include "server/password_hash.h"
#include "server/race_server.h"
#include "server/role_lists.h"
#include "server/roles_table.h"
#include "server/server_windows.h"
#include "server/server_shared.h"
#include "server/tcp_server.h"
#include "server_peer_helpers.h"
#include "support/loopback_socket.h"
#include "support/scoped_install.h"
#include "support/session_fixture_helpers.h"
#include "timing/device_race_parts.h"
#include "timing/device_rows.h"
#include "timing/location_events.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Stored logons of the tests hash quickly; the server verifies any count.
constexpr int kTestIterations = 1000;
using protocol::RoleRecord;
using qvtest::otherLocalAddress;
using qvtest::RawClient;
using qvtest::runClientScenario;

std::string hexOf(const std::array<uint8_t, protocol::kRoleRecordSize>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

RoleRecord entryRole() {
    RoleRecord role("Entry");
    role.init_results = 0;  // everything else
    role.sendTextMessages = 1;
    return role;
}

RoleRecord viewerRole() {
    RoleRecord role = RoleRecord::withoutRights("Viewer");
    for (protocol::AreaRights* a : {&role.enter, &role.browse, &role.results, &role.listings}) a->access = 1;
    return role;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = 10s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class ServerSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(race.open());
        race.write("QVClients.xml", clientsFileText({{"desk1", hashPassword("Secret1", kTestIterations), "Entry"},
                                                     {"viewer", hashPassword("Look", kTestIterations), "Viewer"},
                                                     {"ghost", hashPassword("Boo", kTestIterations), "Missing"},
                                                     {"nopass", "", "Entry"}}));
        race.write("QVRoles.xml", rolesFileText({entryRole(), viewerRole()}));
        race.write("RES.lst", "NO PAGE NUMBERS\r\nEVENT               5K\r\nFIELD               Name\r\n");
        race.write("ASK.lst",
                   "RECORDS/PAGE        ?Per page\r\nORIENTATION         ?Orientation\r\nEVENT               5K\r\n"
                   "FIELD               Name\r\n");
        race.write("AWARDS.lst", "EVENT               5K\r\nFIELD               Name\r\n");
        ASSERT_TRUE(writeRoleList("Viewer", {"RES"}));
        port = qvtest::freeTcpPort();
    }

    void startServer() {
        startRaceServer(race.master(), port);
        ASSERT_TRUE(waitUntil([] { return raceServer() && raceServer()->listening(); })) << "the server listens";
    }

    void TearDown() override { stopDeviceRows(); }

    // Runs the scenario and expects it to pass.
    void play(const std::string& scenario, const std::vector<std::string>& extra = {},
              const std::function<void(const std::string&)>& whileRunning = {}) {
        qvtest::PeerRun run = runClientScenario(scenario, port, race.dir().folder(), extra, whileRunning);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("OK"), std::string::npos) << run.output;
    }

    int fieldNumber(const char* label) { return race.db().findField(label)->next->entryNumber; }

    qvtest::SessionRace race;
    int port = 0;
};

TEST_F(ServerSession, LogOnHandshakeSpeaksTheClientsBytes) {
    startServer();
    play("handshake", {hexOf(protocol::packRoleRecord(entryRole()))});
}

TEST_F(ServerSession, WholeSessionReachesTheRaceFiles) {
    ASSERT_TRUE(writeRoleList("Entry", {"RES", "ASK"}));
    std::filesystem::create_directory(race.dir() / "DIR.lst");
    startServer();
    const std::vector<int> before = qvtest::finishersOf("5K");
    play("session", {std::to_string(fieldNumber("Bib")), std::to_string(fieldNumber("Chip"))});
    // Records written by the client are in the data file, keys and counts follow.
    EXPECT_EQ(qvtest::fieldOf(race.record(6), "Name"), "NEW RUNNER");
    EXPECT_EQ(qvtest::fieldOf(race.record(2), "Name"), "MARY JONES-SMITH");
    EXPECT_EQ(dbState().n_records.load(), 7);
    EXPECT_EQ(race.file("RUN5K.DTA").size(), 7u * qvtest::SessionRace::kRecordLength)
        << "the refused writes wrote nothing";
    // The saved results hold the client's finisher.
    EventResults* fiveK = findResdefByName("5K");
    ASSERT_NE(fiveK, nullptr);
    fiveK->load();
    std::vector<int> after = qvtest::finishersOf("5K");
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back(), 6);
    EXPECT_EQ(qvtest::timesOf("5K").back(), 123456);
    EXPECT_TRUE(std::filesystem::exists(race.dir() / "NEW.lst"));
    EXPECT_EQ(readRoleList("Entry"), (std::vector<std::string>{"RES", "ASK", "NEW"}))
        << "a saved listing joins the role's list; one that could not be written does not";
}

TEST_F(ServerSession, RefusedRequestsChangeNothing) {
    startServer();
    entryIndexBuilt();  // as every connection's cursor does
    const std::string data = race.file("RUN5K.DTA");
    const std::vector<int> fins = qvtest::finishersOf("5K");
    const std::string roles = race.file("QVRoles.xml");
    const int records = dbState().n_records, competitors = dbState().n_competitors;
    play("refusals");
    EXPECT_EQ(race.file("RUN5K.DTA"), data);
    EXPECT_EQ(qvtest::finishersOf("5K"), fins);
    EXPECT_EQ(race.file("QVRoles.xml"), roles);
    EXPECT_EQ(dbState().n_records.load(), records);
    EXPECT_EQ(dbState().n_competitors.load(), competitors);
    EXPECT_FALSE(std::filesystem::exists(race.dir().path().parent_path() / "evil.lst"));
    EXPECT_EQ(readRoleList("Viewer"), (std::vector<std::string>{"RES"}));
}

// A client's text message goes out through the configured gateway: ACK when the gateway took
// it, NAK when it refused or when no gateway is set up (the client never waits unanswered).
TEST_F(ServerSession, TextMessagesGoThroughTheGateway) {
    qvtest::PeerServer gateway("http_peer.py", {"--body", "{\"code\":\"success\"}", "--fail-when", "REFUSE"},
                               race.dir().path());
    ASSERT_TRUE(gateway.started());
    ASSERT_TRUE(openRegKey() &&
                writeRegString("SMS SendinBlue URL", "http://127.0.0.1:" + std::to_string(gateway.port())) &&
                writeRegString(kSmsLoginValue, "timer") && writeRegString(kSmsPasswordValue, "k3y") && closeRegKey());
    Settings.smsProvider = "SendinBlue";
    startServer();
    play("text_message");
    Settings.smsProvider.clear();
    std::vector<Json::Value> requests = gateway.events("request");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0]["body"].asString().find("17755550102"), std::string::npos) << "the number's digits";
    EXPECT_NE(requests[0]["body"].asString().find("Ann finished 5K in 18:06"), std::string::npos);

    // Without a gateway the request is refused before anything is sent.
    play("text_message", {"no-gateway"});
    EXPECT_EQ(gateway.events("request").size(), 2u);
}

// A client's instant print runs the template of the race folder on the server: the text goes
// to the delivery, the rest after "DESTINATION APPEND" to that file; refused requests run
// nothing.
TEST_F(ServerSession, InstantPrintRunsTheTemplateOnTheServer) {
    auto line = [](std::string keyword, const std::string& value = "") {
        keyword.resize(20, ' ');
        return keyword + value + "\r\n";
    };
    race.write("CARD", line("MESSAGE", "Card") + line("DESTINATION APPEND", "cards.txt") + line("FIELD", "Name") +
                           line("PLACE"));
    struct DeliveredPrints : ServerWindows {
        std::mutex mutex;
        std::vector<std::string> texts;
        void deliverInstantPrint(const InstantPrintResult& result) override {
            std::lock_guard lock(mutex);
            texts.push_back(result.text);
        }
    } prints;
    qvtest::ScopedInstall<ServerWindows> installed(serverWindowsSlot(), prints);
    const std::vector<std::string>& delivered = prints.texts;
    // Templates that exist, but outside the race folder: above it and in a folder below it.
    qvtest::writeFile(race.dir().sentinel() / "INSTPRNT", line("MESSAGE", "Outside"));
    std::filesystem::create_directory(race.dir() / "sub");
    race.write("sub/INSTPRNT", line("MESSAGE", "Below"));
    race.write("sub\\INSTPRNT", line("MESSAGE", "Named with a backslash"));
    startServer();
    play("instant_print");
    EXPECT_EQ(delivered, std::vector<std::string>{"Card "}) << "one run, for the accepted request";
    EXPECT_EQ(race.file("cards.txt"), "MARY JONES               7\n");
}

TEST_F(ServerSession, TwoClientsAndADeviceOnOneEventLoseNothing) {
    startServer();
    DeviceRaceParts devices;
    qvtest::ScopedInstall<RaceParts> installed(racePartsSlot(), devices);
    Settings.chipFields = 3;  // chips are looked up in the bib, name and chip fields
    const int devicePort = qvtest::freeTcpPort();
    std::string error;
    ASSERT_TRUE(init_ext_timer(0, false, devicePort, 9600, true, false, DEV_ACTIVE_TIMING, "*", error)) << error;
    constexpr int kPerClient = 150;
    EventResults* fiveK = findResdefByName("5K");
    ASSERT_EQ(fiveK->AllocateNewMemorySize(1000), kResultsOk) << "room for every read";
    // Nobody has finished yet, so that the device's reads are new finishers.
    fiveK->setN_bibs(0, true);
    fiveK->setN_times(0, true);
    const size_t before = qvtest::finishersOf("5K").size(), timesBefore = qvtest::timesOf("5K").size();
    long tick = 1;
    play("shared_event", {std::to_string(devicePort), std::to_string(kPerClient)},
         [&tick](const std::string&) { pollDeviceRows(tick++); });
    // The device's reads are taken by the poll of the UI thread.
    EXPECT_TRUE(waitUntil([&] {
        pollDeviceRows(tick++);
        return qvtest::finishersOf("5K").size() >= before + 2 * kPerClient + 2;
    })) << "finishers: "
        << qvtest::finishersOf("5K").size();
    std::vector<int> fins = qvtest::finishersOf("5K");
    EXPECT_EQ(fins.size(), before + 2 * kPerClient + 2);
    // Every time once; a place whose bib a client sent before a device read came in waits for
    // its time (0), and the client's time then waits for the next bib.
    const std::vector<int> times = qvtest::timesOf("5K");
    EXPECT_EQ(timesBefore, 0u);
    EXPECT_EQ(static_cast<size_t>(std::count_if(times.begin(), times.end(), [](int t) { return t != 0; })),
              2 * kPerClient + 2);
    for (int t = 0; t < kPerClient; ++t) {
        EXPECT_EQ(std::count(times.begin(), times.end(), 100000 + t), 1) << 100000 + t;
        EXPECT_EQ(std::count(times.begin(), times.end(), 200000 + t), 1) << 200000 + t;
    }
    for (int record : {3, 5}) {
        SCOPED_TRACE("the device's read of record " + std::to_string(record));
        EXPECT_EQ(std::count(fins.begin(), fins.end(), record), 1) << ::testing::PrintToString(fins);
        const size_t at = static_cast<size_t>(std::find(fins.begin(), fins.end(), record) - fins.begin());
        ASSERT_LT(at, times.size());
        EXPECT_TRUE(times[at] > 200000 + kPerClient) << "a client's time " << times[at];
    }
}

TEST_F(ServerSession, KilledClientLeavesTheOthersServed) {
    startServer();
    const std::string data = race.file("RUN5K.DTA");
    play("killed");
    EXPECT_EQ(race.file("RUN5K.DTA"), data) << "the half-sent record was not written";
    EXPECT_TRUE(waitUntil([] {
        raceServer()->purge();
        return raceServer()->clientCount() == 0;
    })) << "every ended connection is purged";
}

TEST_F(ServerSession, ClosingTheRaceEndsConnectionsBeforeTheRaceIsFreed) {
    startServer();
    bool closed = false;
    play("hold", {}, [&](const std::string& output) {
        if (closed || output.find("READY") == std::string::npos) return;
        // Two clients connected, one inside a listing's question.
        ASSERT_EQ(raceServer()->clientCount(), 2);
        race.close();
        closed = true;
        EXPECT_EQ(raceServer(), nullptr);
        EXPECT_EQ(eventList, nullptr);
    });
    EXPECT_TRUE(closed);
}

// A shutdown that comes while the accept thread is still starting to listen ends at once: the
// accept wait is bounded, so a listening socket closed under it cannot hold the thread.
TEST_F(ServerSession, StoppingRightAfterStartingNeverHangs) {
    for (int round = 0; round < 40; ++round) {
        MasterServer server(port, ServerSettings{});
        server.start();
        if (round % 2) std::this_thread::sleep_for(std::chrono::microseconds(50 * round));
        const auto start = std::chrono::steady_clock::now();
        server.ShutdownMasterServer();
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "round " << round;
    }
}

// Settings of the server that a timer sets by hand, written to the test's own store.
class ServerSetting {
public:
    ServerSetting(const char* name, uint32_t value) : name_(name) {
        openRegKey();
        writeRegDword(name, value);
        closeRegKey();
    }
    ~ServerSetting() {
        openRegKey();
        deleteRegValue(name_);
        closeRegKey();
    }

private:
    const char* name_;
};

// Two logged-on workstations fill a limit of two: a third connection is refused once it
// speaks, with the limit named. A connection that says nothing, or only "Hello", ends after the
// log-on time-out.
TEST_F(ServerSession, ConnectionLimitAndLogOnTimeOut) {
    ServerSetting limit("Server connection limit", 2);
    ServerSetting timeOut("Server log-on time-out", 1);
    startServer();
    {
        RawClient a(port), b(port);
        ASSERT_EQ(qvtest::logOn(a, "viewer", "Look"), "RUN5K");
        ASSERT_EQ(qvtest::logOn(b, "desk1", "Secret1"), "RUN5K");
        RawClient third(port);
        EXPECT_EQ(third.request("Hello|" + getVersionString()), "NAK|limit|total|2")
            << "the third connection is refused, told the limit";
        EXPECT_TRUE(third.closedByServer());
    }
    ASSERT_TRUE(waitUntil([] {
        raceServer()->purge();
        return raceServer()->clientCount() == 0;
    })) << "the desks have gone";
    RawClient silent(port), greeted(port);
    EXPECT_EQ(greeted.request("Hello|" + getVersionString()), "LogonRequired");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(silent.closedByServer());
    EXPECT_TRUE(greeted.closedByServer());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(waitUntil([] {
        raceServer()->purge();
        return raceServer()->clientCount() == 0;
    }));
}

// One logon holds at most "Server connections per logon" logged-on connections: the next
// log-on at its name is refused once its password is right, with the limit named, while
// another logon still logs on; a connection that ends, or starts its log-on again, gives its
// place back.
TEST_F(ServerSession, OneLogonHoldsAtMostItsShareOfConnections) {
    ServerSetting perLogon("Server connections per logon", 2);
    startServer();
    auto first = std::make_unique<RawClient>(port);
    RawClient second(port), refused(port), other(port);
    ASSERT_EQ(qvtest::logOn(*first, "viewer", "Look"), "RUN5K");
    ASSERT_EQ(qvtest::logOn(second, "viewer", "Look"), "RUN5K");
    EXPECT_EQ(qvtest::logOn(refused, "viewer", "Look"), "NAK|limit|logon|2");
    EXPECT_TRUE(refused.closedByServer());
    EXPECT_EQ(qvtest::logOn(other, "desk1", "Secret1"), "RUN5K") << "another logon is not kept out";
    // A log-on started again holds no place until its password is right.
    EXPECT_EQ(second.request("Hello|" + getVersionString()), "LogonRequired");
    RawClient third(port);
    EXPECT_EQ(qvtest::logOn(third, "viewer", "Look"), "RUN5K");
    EXPECT_EQ(second.request("Logon|viewer|Look|end"), "NAK|limit|logon|2");
    first.reset();
    EXPECT_TRUE(waitUntil([&] {
        RawClient next(port);
        return qvtest::logOn(next, "viewer", "Look") == "RUN5K";
    })) << "the place of a connection that ended is given back";
}

// A role with every record right still cannot run requests together, replace the files the
// server keeps, set counts out of range or upload more than the limit.
TEST_F(ServerSession, EditRightsStopAtTheServersOwnLimits) {
    constexpr int kUploadLimit = 64;
    ServerSetting uploadLimit("Server upload limit", kUploadLimit);
    // The listing uploaded at the limit is on the list already, which it leaves as it is.
    ASSERT_TRUE(writeRoleList("Entry", {"RES", "FITS"}));
    startServer();
    entryIndexBuilt();
    const char* kept[] = {"RUN5K.DTA", "QVRoles.xml", "QVClients.xml", "Roles/Entry.ini", "5K.FN2", "5K.TM4"};
    std::vector<std::string> before;
    for (const char* name : kept) before.push_back(race.file(name));
    const std::vector<int> fins = qvtest::finishersOf("5K");
    const int records = dbState().n_records, competitors = dbState().n_competitors;
    play("edit_refusals", {std::to_string(kUploadLimit)});
    for (size_t i = 0; i < std::size(kept); ++i) EXPECT_EQ(race.file(kept[i]), before[i]) << kept[i];
    for (const char* name : {"5k.tm2", "OTHER.FNA", "RUN5K.lock", "BIG.lst"})
        EXPECT_FALSE(std::filesystem::exists(race.dir() / name)) << name;
    EXPECT_EQ(race.file("FITS.lst"), std::string(kUploadLimit, 'L'));
    EXPECT_EQ(qvtest::finishersOf("5K"), fins);
    EXPECT_EQ(dbState().n_records.load(), records);
    EXPECT_EQ(dbState().n_competitors.load(), competitors);
}

TEST_F(ServerSession, ListingDisplaysGoToTheWorkstation) {
    ASSERT_TRUE(writeRoleList("Entry", {"ANN", "BOARD", "DUPS"}));
    race.write("ANN.lst",
               "ANNOUNCE\r\nRECORDS PER PAGE    3\r\nLAPS LEFT           2\r\n"
               "ANNOUNCE UPDATE SEC 5\r\nFIELD               Name\r\n");
    race.write("BOARD.lst",
               "LIVE RESULTS EX\r\nSCROLL SPEED        2.5\r\nSCROLL SIZE         3\r\n"
               "SCROLL DELAY        4\r\nEVENT               5K\r\nFIELD               Name\r\n");
    race.write("DUPS.lst", "REMOVE DUPLICATES\r\nFIELD               Sex\r\n");
    ServerSetting replyTimeOut("Server reply time-out", 1);
    startServer();
    const std::string name = std::to_string(fieldNumber("Name"));
    // The announcer: flags, records per page, laps left, update seconds, colours, lap flags,
    // no event, no header; then its columns (a leading blank one, then Name).
    const std::string elevenZeros = "|0|0|0|0|0|0|0|0|0|0|0";
    const std::string announce = "Announce|1|3|2|5|1|0|0|0|0|0|0|0||" +                                          //
                                 std::string("|||") + "|0|0|0|0" + "|0" + elevenZeros + "|7|0|0|7|7|5|0|0|0" +   //
                                 "|0" + "||||" +                                                                 //
                                 "|" + name + "||" + "|20|20|0|0" + "|0" + elevenZeros + "|7|0|0|0|0|0|0|0|0" +  //
                                 "|0" + "||Name||";
    // The board: scroll size, speed and delay, not full screen, not a window, no logo, the
    // footer, font size; then a blank column, the 5K time column and Name.
    const std::string board = "LiveResultsEx|3|2.5|4|0|0||Live results produced by Quoravel|0" + std::string("|||") +
                              "||5K|5K|0||0||0|7|0|0|0|" + "|" + name + "|20|Name||";
    play("displays", {announce, board});
}

TEST_F(ServerSession, WithoutLogonsOnlyTheLocalMachineIsServed) {
    race.remove("QVClients.xml");
    startServer();
    RawClient local(port);
    EXPECT_EQ(local.request("Hello|" + getVersionString()), "RUN5K") << "no log-on needed from this machine";
    EXPECT_EQ(local.request("GetN_records"), std::string("\x06\0\0\0", 4));
    const std::string other = qvtest::otherLocalAddress();
    if (other.empty()) GTEST_SKIP() << "no address but loopback to come from";
    RawClient remote(port, other.c_str());
    ASSERT_GE(remote.fd, 0);
    EXPECT_EQ(remote.request("Hello|" + getVersionString()), "NAK");
    EXPECT_TRUE(remote.closedByServer());
}

}  // namespace

namespace {

TEST(ClientOutputName, OnlyLettersDigitsPointsAndHyphensOfTheHostName) {
    struct Case {
        const char* host;
        const char* output;
    };
    static const Case cases[] = {
        {"desk-2.example.org", "desk-2.example.org"},
        {"../../etc/evil host!", "etcevilhost"},
        {"..", "client"},
        {"", "client"},
    };
    ServerShared shared;
    for (const Case& c : cases) {
        TCPServer connection(-1, c.host, "192.0.2.7", shared);
        EXPECT_EQ(connection.outputName(), c.output) << c.host;
    }
}

}  // namespace
