// The workstation's link to the server: log-on against the real server on loopback (TLS and
// plain text), the server's certificate pinned at the first connection, and the replies the
// real server never gives played by a scripted server: another version, a reply split over
// several receives, a role record cut short, a reply that never comes.

#include "client/core/client_settings.h"
#include "client/core/link_attempt.h"
#include "client/core/refusal_text.h"
#include "client/core/workstation_outputs.h"
#include "client/core/tcp_client.h"
#include "core/protocol/role_record.h"
#include "core/debug_log.h"
#include "core/registry.h"
#include "core/settings.h"
#include "core/version.h"
#include "support/scripted_server_helpers.h"
#include "server/clients_table.h"
#include "server/master_server.h"
#include "server/password_hash.h"
#include "server/race_server.h"
#include "server/roles_table.h"
#include "server/server_tls.h"
#include "support/loopback_socket.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"
#include "timing/device_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using protocol::RoleRecord;
using qvtest::expectBytes;
using qvtest::PeerStep;
using qvtest::ScriptedServer;
using qvtest::sendBytes;
using LogonStatus = TCPClient::LogonStatus;

// Passed to hashPassword when SetUp writes the account desk1. The expectations below depend on the
// stored hash matching Secret1, not on this count.
constexpr int kTestIterations = 1000;

// Starts from a role without rights, so desk1 holds just what is switched on here. The refused
// text message test relies on that: granting the right to send texts here would break it. The same
// role goes into QVRoles.xml, into the scripted replies and into the comparisons, so a change here
// moves both sides together.
RoleRecord deskRole() {
    RoleRecord role = RoleRecord::withoutRights("Desk");
    role.enter = {1, 1, 1, 0};
    role.browse.access = 1;
    role.init_timers = 1;
    return role;
}

// The answers of the person at the workstation, and what the link showed.
struct Person {
    // The default name and password match the account SetUp writes, so an untouched Person logs
    // on. A test changes only the answer it is about.
    std::string name = "desk1";
    std::string password = "Secret1";
    bool trust = true;
    bool cancel = false;
    // How long the person reads or types before each answer.
    std::chrono::milliseconds thinks{0};
    // The name as it stood in the question, before the answer replaced it.
    std::string nameOffered;
    int logonAsked = 0;
    int trustAsked = 0;
    std::string fingerprintShown;
    std::vector<std::string> warnings;

    // The callbacks capture this Person by its address, so it must stay in place until the link or
    // attempt that holds them has finished asking. The counters have no lock; the tests read them
    // after Hello or the attempt has returned.
    LogonQuestions questions() {
        LogonQuestions q;
        q.askLogon = [this](std::string& n, std::string& p) {
            ++logonAsked;
            // The name parameter is both input and output, so the offered name has to be saved
            // before the typed one overwrites it.
            nameOffered = n;
            std::this_thread::sleep_for(thinks);
            n = name;
            p = password;
            return !cancel;
        };
        q.warn = [this](const std::string& text) { warnings.push_back(text); };
        q.trustServer = [this](const std::string&, const std::string& fingerprint) {
            ++trustAsked;
            fingerprintShown = fingerprint;
            std::this_thread::sleep_for(thinks);
            return trust;
        };
        return q;
    }
};

LinkOptions plainText() {
    LinkOptions o;
    o.tls = false;
    return o;
}

// Runs the real server inside the test process. Starting it is left to each test, so that a test
// can first change the race folder, as the one without users does by removing QVClients.xml.
class ServerLink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(race.open());
        // The third value, Desk, names the role that the next step writes to QVRoles.xml. The two
        // names must agree, or desk1 would not get the rights of deskRole().
        race.write("QVClients.xml", clientsFileText({{"desk1", hashPassword("Secret1", kTestIterations), "Desk"}}));
        race.write("QVRoles.xml", rolesFileText({deskRole()}));
        port = qvtest::freeTcpPort();
    }
    // GoogleTest calls this even after a body stopped at a failed ASSERT, so the device rows are
    // stopped on every way out of a test.
    void TearDown() override { stopDeviceRows(); }

    // Puts the two settings in place before the server starts. An ASSERT that fails in here leaves
    // only this helper, and the test body goes on, so a failed start is usually followed by
    // failures further down; the first one is the one to read.
    void startServer(bool acceptPlain = true, int logonTimeoutSeconds = 10) {
        ASSERT_TRUE(openRegKey());
        ASSERT_TRUE(writeRegByte("Accept plain-text clients", acceptPlain ? 1 : 0));
        ASSERT_TRUE(writeRegDword("Server log-on time-out", static_cast<uint32_t>(logonTimeoutSeconds)));
        ASSERT_TRUE(closeRegKey());
        startRaceServer(race.master(), port);
        // The server is not taken to be listening as soon as startRaceServer returns. Without this
        // wait the first connection of a test could be refused.
        ASSERT_TRUE(qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s));
    }

    qvtest::SessionRace race;
    int port = 0;
};

TEST_F(ServerLink, LogsOnOverTlsAndPlainTextAndTheServerJudgesThePassword) {
    startServer();
    // A null warning marks a row whose log-on must succeed; a row with a text must fail with
    // exactly that one warning.
    struct Case {
        const char* name;
        bool tls;
        const char* password;
        LogonStatus status;
        const char* warning;
    };
    // The last row differs from the right password only in its first letter, secret1 against
    // Secret1, so it also shows that case counts.
    static const Case cases[] = {
        {"TLS", true, "Secret1", LogonStatus::Ok, nullptr},
        {"plain text", false, "Secret1", LogonStatus::Ok, nullptr},
        {"wrong password over TLS", true, "Secret2", LogonStatus::WrongLogon, "Invalid Logon or password"},
        {"wrong password in plain text", false, "secret1", LogonStatus::WrongLogon, "Invalid Logon or password"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new Person and a new link, so the counts start from zero and nothing
        // carries over from the row before.
        Person person;
        person.password = c.password;
        LinkOptions options;
        options.tls = c.tls;
        TCPClient link("127.0.0.1", port, options);
        // The constructor already connects, so a server that cannot be reached stops the test here
        // and is not mistaken for a refused password in Hello.
        ASSERT_TRUE(link.connected()) << link.lastError();
        EXPECT_EQ(link.Hello(getVersionString(), "", person.questions()), c.status);
        EXPECT_EQ(person.logonAsked, 1);
        if (c.warning) {
            ASSERT_EQ(person.warnings.size(), 1u);
            EXPECT_EQ(person.warnings[0], c.warning);
            EXPECT_FALSE(link.loggedOn());
            continue;
        }
        // What follows << is evaluated only when the check fails, so warnings[0] is not touched
        // while the list is empty.
        EXPECT_TRUE(person.warnings.empty()) << person.warnings[0];
        EXPECT_TRUE(link.loggedOn());
        EXPECT_EQ(link.logonName(), "desk1");
        EXPECT_EQ(link.roleName(), "Desk");
        // Compares the packed form of both roles, so whatever the record carries over the wire has
        // to agree, not just the role's name.
        EXPECT_EQ(protocol::packRoleRecord(link.role()), protocol::packRoleRecord(deskRole()));
        EXPECT_EQ(link.databaseName(), "RUN5K");
        // A ping's reply carries the database name again, so the name is checked once more
        // afterwards to see that the ping left it right.
        EXPECT_TRUE(link.Ping());
        EXPECT_EQ(link.databaseName(), "RUN5K");
    }
}

TEST_F(ServerLink, ThePasswordCrossesTheNetworkOnlyInsideTls) {
    startServer();
    for (bool tls : {true, false}) {
        SCOPED_TRACE(tls ? "TLS" : "plain text");
        // Stands between link and server and keeps what the workstation sends. Each round has its
        // own relay.
        qvtest::Relay relay(port);
        Person person;
        LinkOptions options;
        options.tls = tls;
        TCPClient link("127.0.0.1", relay.port(), options);
        // The log-on must have gone through before the bytes are searched: after a failed one, the
        // password would be missing from the TLS round for the wrong reason. The plain-text round
        // is the counterpart that shows the search does find it.
        ASSERT_EQ(link.Hello(getVersionString(), "", person.questions()), LogonStatus::Ok);
        const std::string wire = relay.sent();
        // The relay sees the bytes; only a plain-text link shows the log-on.
        EXPECT_EQ(wire.find("Secret1") != std::string::npos, !tls) << wire.size() << " bytes";
        EXPECT_EQ(wire.find("Hello|") != std::string::npos, !tls);
    }
}

// A peer that fails the TLS handshake (a plain-text server, or one in the middle that strips
// TLS) gets no log-on in the clear: the workstation does not fall back to plain text.
TEST(ServerLinkTls, AFailedHandshakeNeverFallsBackToPlainText) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 lets the system choose a free port; getsockname then writes the chosen one back into
    // this address, where the link below reads it with ntohs.
    sockaddr_in a = qvtest::loopbackAddress(0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);
    // The peer answers every connection as a plain-text server would, and keeps what came.
    std::string heard;
    // Only this flag is used by both threads at the same time. The plain string beside it is
    // written by the peer thread and read here only after join(), so it needs no lock.
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        while (!stop) {
            // Waiting in steps of 100 ms lets the thread notice the stop flag. A blocking accept
            // would leave join() waiting for a connection that never comes.
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const int c = ::accept(listener, nullptr, nullptr);
            if (c < 0) continue;
            // Bounds the time spent on one connection. The peer serves them one after another, so
            // a second connection, which is how a fallback could arrive, must not wait forever
            // behind an idle first one.
            const auto end = std::chrono::steady_clock::now() + 3s;
            while (std::chrono::steady_clock::now() < end && !stop) {
                pollfd q{c, POLLIN, 0};
                if (::poll(&q, 1, 100) <= 0) continue;
                char buffer[2048];
                const ssize_t n = ::recv(c, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                const std::string got(buffer, static_cast<size_t>(n));
                // A Hello in the clear is answered with LogonRequired, which invites the
                // workstation to go on and send its password; a fallback would thus leave both in
                // this string. The lengths 13 and 3 in the send are those of LogonRequired and NAK
                // and must change with the texts.
                heard += got;
                ::send(c, got.rfind("Hello|", 0) == 0 ? "LogonRequired" : "NAK", got.rfind("Hello|", 0) == 0 ? 13 : 3,
                       MSG_NOSIGNAL);
            }
            ::close(c);
        }
    });
    Person person;
    TCPClient link("127.0.0.1", ntohs(a.sin_port));
    // The exact failure is left open. What counts is that no log-on succeeds and that nothing
    // readable was heard.
    EXPECT_NE(link.Hello(getVersionString(), "", person.questions()), LogonStatus::Ok);
    EXPECT_FALSE(link.loggedOn());
    // Gives the peer time to read bytes still under way when Hello returned. Stopping at once
    // could miss the very text the checks below look for.
    std::this_thread::sleep_for(500ms);
    stop = true;
    peer.join();
    ::close(listener);
    EXPECT_EQ(heard.find("Hello|"), std::string::npos) << "a Hello in the clear";
    EXPECT_EQ(heard.find("Secret1"), std::string::npos) << "the password in the clear";
    EXPECT_EQ(heard.find("Logon|"), std::string::npos);
}

TEST_F(ServerLink, AServerThatRefusesPlainTextStillServesTls) {
    startServer(false);
    Person person;
    TCPClient plain("127.0.0.1", port, plainText());
    EXPECT_EQ(plain.Hello(getVersionString(), "", person.questions()), LogonStatus::Refused);
    EXPECT_EQ(person.warnings, std::vector<std::string>{"Problem logging on"});
    // The refusal comes before the log-on question, so nobody types a password for a connection
    // the server will not serve.
    EXPECT_EQ(person.logonAsked, 0);

    // Without options the link uses TLS. It goes to the same running server, so the refusal
    // concerned the one plain connection and not the workstation.
    TCPClient tls("127.0.0.1", port);
    EXPECT_EQ(tls.Hello(getVersionString(), "", person.questions()), LogonStatus::Ok) << tls.lastError();
}

TEST_F(ServerLink, TheServersCertificateIsPinnedAtTheFirstConnection) {
    startServer();
    // Pins are kept under address and port together, in this form.
    const std::string server = "127.0.0.1:" + std::to_string(port);
    // Taken from the server's own certificate store, so the expected value does not come from the
    // link being tested.
    const std::string fingerprint = ServerTls::load(ServerTls::userFolder())->fingerprint();
    ASSERT_FALSE(fingerprint.empty());
    // The server's key is the user's alone.
    const auto key = std::filesystem::status(ServerTls::userFolder() / "server-key.pem").permissions();
    // Masks out all but the group and other bits, which must be empty. Mode 0600 leaves nothing
    // and passes; 0640 would leave the group's read bit and fail.
    EXPECT_EQ(key & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);

    // Not trusted: nothing is pinned and nothing is sent.
    {
        Person person;
        person.trust = false;
        TCPClient link("127.0.0.1", port);
        EXPECT_EQ(link.Hello(getVersionString(), "", person.questions()), LogonStatus::UntrustedServer);
        EXPECT_EQ(person.fingerprintShown, fingerprint);
        EXPECT_EQ(person.logonAsked, 0);
        EXPECT_EQ(pinnedFingerprint(server), "");
    }
    // Trusted once, known from then on.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Person person;
        TCPClient link("127.0.0.1", port);
        EXPECT_EQ(link.Hello(getVersionString(), "", person.questions()), LogonStatus::Ok);
        // Round 0 asks and pins. Round 1 has a new Person and a new link and still asks nothing,
        // so the answer comes from the stored pin.
        EXPECT_EQ(person.trustAsked, round == 0 ? 1 : 0);
        EXPECT_EQ(pinnedFingerprint(server), fingerprint);
    }
    // Another certificate at that address is refused before a byte of the log-on goes out.
    ScriptedServer impostor({qvtest::silence(300)}, true);
    // The impostor listens on another port, which would count as a first connection. Storing the
    // real server's fingerprint under the impostor's address makes its certificate a changed one.
    ASSERT_TRUE(pinFingerprint("127.0.0.1:" + std::to_string(impostor.port()), fingerprint));
    Person person;
    TCPClient link("127.0.0.1", impostor.port());
    EXPECT_EQ(link.Hello(getVersionString(), "", person.questions()), LogonStatus::UntrustedServer);
    // This Person would have answered yes. A changed certificate is therefore not put as a
    // question at all: it is refused with a warning that shows the new fingerprint.
    EXPECT_EQ(person.trustAsked, 0);
    ASSERT_EQ(person.warnings.size(), 1u);
    EXPECT_NE(person.warnings[0].find(impostor.fingerprint()), std::string::npos);
    EXPECT_EQ(impostor.finish(), "");
    EXPECT_EQ(impostor.received(), "");
}

// A connect attempt as the main window runs it, its questions answered on this thread.
LinkAttempt::Result attemptLogOn(int port, Person& person, const std::string& savedName, const std::string& offered) {
    // Guards only the list of posted tasks, which the attempt may fill from another thread while
    // this one empties it.
    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    std::optional<LinkAttempt::Result> result;
    LinkAttempt::Request request;
    request.address = "127.0.0.1";
    request.port = port;
    request.version = getVersionString();
    request.savedName = savedName;
    request.offeredName = offered;
    // Declared after the list, the mutex and the result that its callbacks refer to, so it is
    // destroyed before them.
    LinkAttempt attempt(
        request, person.questions(),
        [&](std::function<void()> task) {
            std::lock_guard lock(mutex);
            posted.push_back(std::move(task));
        },
        [&](LinkAttempt::Result r) { result = std::move(r); });
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!result && std::chrono::steady_clock::now() < deadline) {
        // The tasks are moved out under the lock and run without it. A task may sleep for seconds
        // as the person thinks, or post another one, which would deadlock if the mutex were still
        // held.
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex);
            tasks.swap(posted);
        }
        for (auto& task : tasks) task();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(result) << "the attempt did not end within 60 s";
    // After a time-out the caller gets a default Result, so its own checks fail and no empty
    // optional is read.
    return result ? std::move(*result) : LinkAttempt::Result{};
}

// The server gives a connection a few seconds to log on; a person reading the fingerprint and
// typing the password takes longer. No connection waits for them: the attempt logs on at the
// first try, with the name given on the command line offered.
TEST_F(ServerLink, APersonSlowerThanTheLogOnTimeOutLogsOnAtTheFirstTry) {
    startServer(true, 1);
    Person person;
    // With a time-out of 1 s, each answer alone outlasts it. The first attempt asks two questions,
    // 5 s of thinking in all.
    person.thinks = 2500ms;
    LinkAttempt::Result result = attemptLogOn(port, person, "desk1", "desk1");
    EXPECT_EQ(result.status, LogonStatus::Ok);
    EXPECT_EQ(person.trustAsked, 1);
    EXPECT_EQ(person.logonAsked, 1);
    EXPECT_EQ(person.nameOffered, "desk1");
    EXPECT_TRUE(person.warnings.empty()) << person.warnings[0];
    ASSERT_TRUE(result.link);
    EXPECT_TRUE(result.link->loggedOn());
    EXPECT_EQ(result.link->roleName(), "Desk");
    EXPECT_EQ(result.logonName, "desk1");

    // Trusted now and typed slowly again: one question, and the log-on still works.
    Person again;
    again.thinks = 2500ms;
    result = attemptLogOn(port, again, "", "desk1");
    EXPECT_EQ(result.status, LogonStatus::Ok);
    // The first attempt stored the pin for this address, so the fingerprint is not shown again and
    // only the log-on question is left.
    EXPECT_EQ(again.trustAsked, 0);
    EXPECT_EQ(again.logonAsked, 1);

    // A connection that waits for the person meets the time-out, and says so: the password was
    // never judged.
    Person waited;
    waited.thinks = 2500ms;
    // Calls Hello directly, without LinkAttempt, so the connection stays open while the question
    // waits. The server's 1 s runs out well before the answer at 2.5 s.
    TCPClient link("127.0.0.1", port);
    EXPECT_EQ(link.Hello(getVersionString(), "", waited.questions()), LogonStatus::TimedOut);
    EXPECT_EQ(waited.warnings, std::vector<std::string>{kLogonTimedOutText});
}

// A workstation of another version hears both versions from the real server, over TLS as in
// plain text: the server ends the session after its answer with TLS's closing alert, so that
// the answer is not taken for a cut connection.
TEST_F(ServerLink, AnotherVersionHearsBothVersionsOverTlsAndPlainText) {
    startServer();
    // Sent in place of the real version; it must differ from getVersionString(), or the server
    // would carry on with the log-on.
    const std::string other = "Version 0.0.0.1";
    for (bool tls : {true, false}) {
        SCOPED_TRACE(tls ? "TLS" : "plain text");
        Person person;
        LinkOptions options;
        options.tls = tls;
        TCPClient link("127.0.0.1", port, options);
        ASSERT_TRUE(link.connected()) << link.lastError();
        EXPECT_EQ(link.Hello(other, "", person.questions()), LogonStatus::OtherVersion) << link.lastError();
        ASSERT_EQ(person.warnings.size(), 1u);
        // rfind with position 0 matches only at the start of the text. The server's version
        // follows this prefix, and the version sent above must come after it on its own line.
        EXPECT_EQ(person.warnings[0].rfind("ERROR: Versions do not match\nQVServer: ", 0), 0u) << person.warnings[0];
        EXPECT_NE(person.warnings[0].find("\nQVClient: " + other), std::string::npos) << person.warnings[0];
    }
}

// A text message asked of a server whose role may not send one is refused, and the refusal
// reaches the person with the right the role lacks.
TEST_F(ServerLink, ARefusedTextMessageIsToldWithTheMissingRight) {
    startServer();
    Person person;
    TCPClient link("127.0.0.1", port);
    ASSERT_EQ(link.Hello(getVersionString(), "", person.questions()), LogonStatus::Ok);
    std::vector<std::string> refused;
    link.setRefusedHandler([&](const std::string& request) { refused.push_back(request); });
    WorkstationListingOutputs outputs([&] { return &link; });
    EXPECT_FALSE(outputs.sendTexts(1, "Runner 12 finished", {"5551234"}));
    // Stops the test here if no refusal arrived, since refused[0] is read next.
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refusalText(refused[0], link.role()),
              "Refused: the role \"Desk\" lacks the right Send text messages (a right set on the server) (the text "
              "message).");
    EXPECT_TRUE(link.Ping()) << "the link goes on";
}

TEST_F(ServerLink, ASavedNameIsTriedFirstAndTheDialogFollowsItsRefusal) {
    startServer();
    // desk1 has a password: refused without one, so the dialog asks.
    Person person;
    TCPClient link("127.0.0.1", port);
    EXPECT_EQ(link.Hello(getVersionString(), "desk1", person.questions()), LogonStatus::Ok);
    EXPECT_EQ(person.logonAsked, 1);
    // The silent try with the saved name fails, but that refusal is not shown. Otherwise the
    // person would be told of an invalid password before typing one.
    EXPECT_TRUE(person.warnings.empty());
    EXPECT_EQ(link.roleName(), "Desk");
}

TEST_F(ServerLink, AServerWithoutUsersLogsOnWithTheDefaultRole) {
    // Must come before startServer, so that the server starts with no accounts at all.
    race.remove("QVClients.xml");
    startServer();
    Person person;
    TCPClient link("127.0.0.1", port);
    EXPECT_EQ(link.Hello(getVersionString(), "", person.questions()), LogonStatus::Ok);
    EXPECT_EQ(person.logonAsked, 0);
    // The role equals a default-constructed record, not deskRole(), although QVRoles.xml still
    // holds Desk.
    EXPECT_EQ(link.role(), RoleRecord());
    EXPECT_EQ(link.databaseName(), "RUN5K");
}

TEST_F(ServerLink, ExchangesFromSeveralThreadsNeverInterleave) {
    startServer();
    Person person;
    TCPClient link("127.0.0.1", port);
    ASSERT_EQ(link.Hello(getVersionString(), "", person.questions()), LogonStatus::Ok);
    // Four threads may count failures at once, hence the atomic. Together they make 40 pings over
    // one link; a reply read by the wrong thread would show as a failed ping or a wrong database
    // name.
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i)
                if (!link.Ping() || link.databaseName() != "RUN5K") ++failed;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_FALSE(link.lost());
}

// ---- Replies the real server does not give ----

const std::string kVersion = "Hello|" + getVersionString();

// The record is binary and may contain zero bytes, so its length is passed along; building the
// string from the pointer alone would cut it at the first zero.
std::string roleRecordBytes(const RoleRecord& role) {
    auto bytes = protocol::packRoleRecord(role);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Joins scripts in the order given. It is needed because sendInPieces yields a list of steps,
// which cannot stand beside single steps in one braced list.
std::vector<PeerStep> join(std::initializer_list<std::vector<PeerStep>> parts) {
    std::vector<PeerStep> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

struct TranscriptCase {
    const char* name;
    std::vector<PeerStep> transcript;
    LogonStatus status;
    std::string warning;      // the one warning shown, if any
    std::string databaseName;  // when logged on
};

TEST(ServerLinkTranscripts, EachReplyIsReadToItsWholeShapeWithinTheDeadline) {
    // The exact bytes the link must send for an untouched Person; it has to follow that struct's
    // default name and password.
    const std::string logon = "Logon|desk1|Secret1|end";
    const std::string longName(23, 'D');
    // A full log-on runs Hello, LogonRequired, Logon, the role name, ACK, the role record, ACK,
    // the database name. Each row breaks off or distorts this at one point. The short record stops
    // after 20 bytes, and the link must report a bad record instead of using what came; an empty
    // role name counts as a wrong log-on.
    const std::vector<TranscriptCase> cases = {
        {"another version",
         {expectBytes(kVersion), sendBytes("ERROR: 9.9.9.9")},
         LogonStatus::OtherVersion,
         "ERROR: Versions do not match\nQVServer: 9.9.9.9\nQVClient: " + getVersionString(),
         ""},
        {"refused", {expectBytes(kVersion), sendBytes("NAK")}, LogonStatus::Refused, "Problem logging on", ""},
        {"every reply split over several receives",
         join({{expectBytes(kVersion)},
               qvtest::sendInPieces("LogonRequired", 5, 120),
               {expectBytes(logon)},
               qvtest::sendInPieces("Role|Desk", 4, 10),
               {expectBytes("ACK")},
               qvtest::sendInPieces(roleRecordBytes(deskRole()), 10, 150),
               {expectBytes("ACK")},
               qvtest::sendInPieces(longName, 12, 10),
               {qvtest::silence(200)}}),
         LogonStatus::Ok,
         "",
         longName},
        {"a role record cut short",
         {expectBytes(kVersion), sendBytes("LogonRequired"), expectBytes(logon), sendBytes("Role|Desk"),
          expectBytes("ACK"), sendBytes(roleRecordBytes(deskRole()).substr(0, 20)), qvtest::silence(3000)},
         LogonStatus::BadRoleRecord,
         "",
         ""},
        {"no role name", {expectBytes(kVersion), sendBytes("LogonRequired"), expectBytes(logon), sendBytes("Role|")},
         LogonStatus::WrongLogon, "Invalid Logon or password", ""},
        {"a reply that never comes", {expectBytes(kVersion), qvtest::silence(3000)}, LogonStatus::NotConnected, "", ""},
    };
    for (const TranscriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer peer(c.transcript, false);
        Person person;
        LinkOptions options = plainText();
        // Must stay well below the scripted silences of 3000 ms, so that it is the link that gives
        // up first and not the peer.
        options.replyTimeout = 800ms;
        TCPClient link("127.0.0.1", peer.port(), options);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(link.Hello(getVersionString(), "", person.questions()), c.status);
        // Within the reply time-out (800 ms), long before a silent peer gives up (3 s).
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
        if (c.warning.empty()) EXPECT_TRUE(person.warnings.empty()) << person.warnings[0];
        else EXPECT_EQ(person.warnings, std::vector<std::string>{c.warning});
        if (c.status == LogonStatus::Ok) {
            EXPECT_EQ(link.databaseName(), c.databaseName);
            EXPECT_EQ(protocol::packRoleRecord(link.role()), protocol::packRoleRecord(deskRole()));
        } else {
            EXPECT_FALSE(link.loggedOn());
        }
        // The tests take an empty string as the script having run as written, which also checks
        // what the link sent, including its ACKs.
        EXPECT_EQ(peer.finish(), "");
    }
}

TEST(ServerLinkTranscripts, APingReadsTheWholeNameAndALostLinkIsToldOnce) {
    // The 23 letters are sent as 9, a pause, then 14. A ping that took the first receive for the
    // whole name would store nine letters and leave the other 14 to be read as the next reply.
    const std::string name(23, 'N');
    ScriptedServer peer({expectBytes(kVersion), sendBytes("FIRST"), expectBytes("Ping"), sendBytes(name.substr(0, 9)),
                         qvtest::pause(15), sendBytes(name.substr(9)), expectBytes("Ping"), qvtest::silence(3000)},
                        false);
    Person person;
    LinkOptions options = plainText();
    options.replyTimeout = 600ms;
    TCPClient link("127.0.0.1", peer.port(), options);
    ASSERT_EQ(link.Hello(getVersionString(), "", person.questions()), LogonStatus::Ok);
    EXPECT_EQ(link.databaseName(), "FIRST");
    int told = 0;
    // Set only after the log-on, so the count covers the losses during the pings alone.
    link.setLostHandler([&](const std::string&) { ++told; });
    EXPECT_TRUE(link.Ping());
    EXPECT_EQ(link.databaseName(), name);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.Ping());
    // The silent second ping should end near the 600 ms reply time-out. The limit of 2 s leaves
    // room for a slow machine and still lies below the peer's 3 s of silence.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(link.lost());
    // Later requests fail at once and tell nobody again.
    EXPECT_FALSE(link.Ping());
    EXPECT_FALSE(link.pingIfIdle());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(peer.finish(), "");
}

// With the trace on, the name typed at log-on is not written to the workstation's Debug.txt,
// which keeps it on the disk: a password typed into the name field would be kept there.
TEST(ServerLinkTranscripts, TheNameTypedAtLogOnNeverReachesTheTrace) {
    qvtest::TempDir dir;
    // The trace file is looked for in the temporary folder, so that has to be the current one.
    // Declared after the folder, this object is destroyed first, and the old current folder is
    // restored before the temporary one goes.
    qvtest::ScopedCurrentDir cwd(dir.path());
    // Settings is shared by the whole process. The destructor switches the trace off on every way
    // out, so it does not stay on for later tests.
    struct TraceOn {
        TraceOn() { Settings.debug = 1; }
        ~TraceOn() { Settings.debug = 0; }
    } traceOn;
    const std::string typed = "Typed-Secret-42";
    ScriptedServer peer({expectBytes(kVersion), sendBytes("LogonRequired"), expectBytes("Logon|" + typed + "|x|end"),
                         sendBytes("NAK")},
                        false);
    Person person;
    person.name = typed;
    person.password = "x";
    TCPClient link("127.0.0.1", peer.port(), plainText());
    // A NAK after Logon means a wrong log-on; the same NAK straight after Hello means Refused, as
    // in the transcripts above.
    EXPECT_EQ(link.Hello(getVersionString(), "", person.questions()), LogonStatus::WrongLogon);
    EXPECT_EQ(peer.finish(), "");
    const std::string trace = qvtest::readFile(dir.path() / kDebugLogFile);
    // Checked first because an empty or absent trace would also pass the next check without
    // proving anything.
    EXPECT_NE(trace.find("Logon|"), std::string::npos) << "the log-on left no line in the trace: " << trace;
    EXPECT_EQ(trace.find(typed), std::string::npos) << trace;
}

// The user's cache folder for one test.
struct CacheHomeForTest {
    explicit CacheHomeForTest(const std::string& path) {
        // Copies the old value into a string, since the pointer from getenv may no longer be valid
        // once setenv has changed the variable.
        if (const char* old = std::getenv("XDG_CACHE_HOME")) before = old;
        ::setenv("XDG_CACHE_HOME", path.c_str(), 1);
    }
    ~CacheHomeForTest() {
        if (before) ::setenv("XDG_CACHE_HOME", before->c_str(), 1);
        else ::unsetenv("XDG_CACHE_HOME");
    }
    // Empty when the variable was not set at all. The destructor then removes it, which is not the
    // same as setting it to an empty text.
    std::optional<std::string> before;
};

TEST(ClientWorkFolder, EachServerHasItsOwnAndLeftoversGoFromThereOnly) {
    qvtest::TempDir dir;
    CacheHomeForTest cache(dir.path().string());
    qvtest::ScopedCurrentDir cwd{dir.path()};
    const std::filesystem::path folder = clientWorkFolder("../../10.0.0.5/x", 5000);
    EXPECT_EQ(folder, dir / "quoravel" / "client" / "10.0.0.5x_5000");
    EXPECT_NE(clientWorkFolder("10.0.0.6", 5000), folder);
    std::filesystem::create_directories(folder);
    // OLD.XML shows that the extension is matched whatever its case, and keep.txt that files of
    // other kinds are left alone.
    for (const char* name : {"old.lst", "OLD.XML", "keep.txt"}) qvtest::writeFile(folder / name, "x");
    for (const char* name : {"mine.lst", "mine.xml"}) qvtest::writeFile(dir / name, "x");
    ASSERT_TRUE(prepareClientWorkFolder(folder));
    EXPECT_FALSE(std::filesystem::exists(folder / "old.lst"));
    EXPECT_FALSE(std::filesystem::exists(folder / "OLD.XML"));
    EXPECT_TRUE(std::filesystem::exists(folder / "keep.txt"));
    // The current folder is not the workstation's.
    EXPECT_TRUE(std::filesystem::exists(dir / "mine.lst"));
    EXPECT_TRUE(std::filesystem::exists(dir / "mine.xml"));
}

}  // namespace
