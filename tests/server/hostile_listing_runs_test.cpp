// Listing runs a workstation asks of the server ("DoThisFile"): what they read is what the
// role may fetch with "GetFile", and what they write counts against the room workstations
// have on the server's disk; an output that could not be written whole is never named to the
// workstation as its output. The race folder (and the Common folder) lie on small file
// systems of their own for the full-disk cases (tmpfs, mounted by the test; skipped where
// they cannot be mounted).

#include "core/app_globals.h"
#include "core/version.h"
#include "server/clients_table.h"
#include "server/master_server.h"
#include "server/password_hash.h"
#include "server/role_lists.h"
#include "server/roles_table.h"
#include "server_peer_helpers.h"
#include "support/loopback_socket.h"
#include "support/session_fixture_helpers.h"
#include "support/small_disk.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using protocol::RoleRecord;
using qvtest::RawClient;

// Hidden files of this process beside the outputs ("." and a name, then the process's number
// and a count): a write that never finished would leave one.
std::vector<std::string> hiddenFiles(const fs::path& folder) {
    const std::string ofThisProcess = "." + std::to_string(::getpid()) + ".";
    std::vector<std::string> hidden;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".", 0) == 0 && name.find(ofThisProcess) != std::string::npos) hidden.push_back(name);
    }
    return hidden;
}

// A listing of the finishers of 5K whose lines each carry `blanks` blanks: an output of about
// three times that.
std::string listingOf(const std::string& destination, int blanks) {
    return (destination.empty() ? std::string() : "DESTINATION         " + destination + "\r\n") +
           "EVENT               5K\r\nFIELD               Name\r\nSPACE               " + std::to_string(blanks) +
           "\r\n";
}

class ListingRunsOverTheWire : public ::testing::Test {
protected:
    void start(qvtest::SessionRace& race, ServerSettings settings = {}) {
        ASSERT_TRUE(race.open());
        RoleRecord lister = RoleRecord::withoutRights("Lister");
        lister.listings.access = lister.listings.create = lister.listings.edit = 1;
        RoleRecord admin = qvtest::roleWith("Admin", true, true, true);
        race.write("QVClients.xml", clientsFileText({{"lister", hashPassword("pw", 1000), "Lister"},
                                                     {"admin", hashPassword("pw", 1000), "Admin"}}));
        race.write("QVRoles.xml", rolesFileText({lister, admin}));
        server = std::make_unique<MasterServer>(qvtest::freeTcpPort(), settings);
        server->start();
        // As the program's race does: the server stops before the race's data is freed.
        race.master().addStopper("multi-user server", [this] { server->ShutdownMasterServer(); });
        ASSERT_TRUE(qvtest::waitUntil([&] { return server->listening(); }, 10s));
    }

    std::unique_ptr<RawClient> logOn(const char* name) {
        auto c = std::make_unique<RawClient>(server->port());
        EXPECT_EQ(qvtest::logOn(*c, name, "pw"), "RUN5K") << name;
        return c;
    }

    // Runs the listing: the server's first answer, with the run then ended as QVClient ends it
    // (a warning acknowledged, an error answered No, an output taken with its print settings).
    static std::string run(RawClient& c, const std::string& listing) {
        const std::string reply = c.request("DoThisFile|" + listing + "|0");
        if (reply.rfind("warn|", 0) == 0) {
            c.send("ACK");
        } else if (reply.rfind("error|", 0) == 0) {
            c.send("N");
        } else if (!reply.empty() && reply.find('|') == std::string::npos && reply != "ACK") {
            c.send("ACK");
            EXPECT_EQ(c.exact(1388).size(), 1388u) << "the print settings of the run";
        }
        EXPECT_EQ(c.request("Ping"), "RUN5K") << "the run said nothing more";
        return reply;
    }

    // The file as "GetFile" serves it.
    static std::string fetched(RawClient& c, const std::string& name) {
        c.send("GetFile|" + name);
        const std::string size = c.exact(4);
        if (size.size() != 4) return "no answer";
        const uint32_t n = static_cast<uint8_t>(size[0]) | static_cast<uint8_t>(size[1]) << 8 |
                           static_cast<uint8_t>(size[2]) << 16 |
                           static_cast<uint32_t>(static_cast<uint8_t>(size[3])) << 24;
        return c.exact(n);
    }

    void TearDown() override {
        if (server) server->ShutdownMasterServer();
    }

    std::unique_ptr<MasterServer> server;
};

// A role without the administrator's right runs no file of the race folder but a listing, and
// its run loads, includes and reads only files the role may fetch: the logs and the trace,
// named, linked, included, listed in a batch or read by a statement, are refused, and nothing
// of them comes back. The administrator's run reads them, as "GetFile" serves them to it.
TEST_F(ListingRunsOverTheWire, ARunReadsOnlyWhatItsRoleMayFetch) {
    qvtest::SessionRace race;
    start(race);
    const std::string kSecret = "SECRET-TRACE-LINE";
    race.write("Debug.txt", kSecret + "\r\n");
    race.write("Logs/2025-01-01_quoravel.log", kSecret + " OF THE LOG\r\n");
    race.write("header.txt", "HEADER\r\nRACE HEADER\r\n.end\r\n");
    fs::create_symlink("Debug.txt", race.dir() / "SNEAKY.lst");
    const std::string tail = "EVENT               5K\r\nFIELD               Name\r\n";
    race.write("INC.lst", ".include            Debug.txt\r\n" + tail);
    race.write("INCLOG.lst", ".include            Logs/2025-01-01_quoravel.log\r\n" + tail);
    race.write("@LOGS.lst", "Debug.txt\r\n");
    race.write("INI.lst", "PROCESS INI FILE    Debug.txt\r\n" + tail);
    race.write("HEAD.lst", ".include            header.txt\r\n" + tail);
    auto lister = logOn("lister");
    auto admin = logOn("admin");

    struct Case {
        const char* what;
        RawClient* client;
        std::string listing;
        std::string reply;  // how the answer begins
    };
    const Case cases[] = {
        {"the trace named as the listing", lister.get(), "Debug.txt", "Cancel|Only a listing file can be run: Debug.txt"},
        {"a listing name linked to the trace", lister.get(), "SNEAKY.lst", "warn|Warning! Cannot find file: SNEAKY.lst"},
        {"the trace included", lister.get(), "INC.lst", "warn|Warning! Cannot find file: Debug.txt"},
        {"a log included", lister.get(), "INCLOG.lst",
         "warn|Warning! Cannot find file: Logs/2025-01-01_quoravel.log"},
        {"the trace in a batch", lister.get(), "@LOGS.lst", "warn|Warning! Cannot find file: Debug.txt"},
        {"the trace read by a statement", lister.get(), "INI.lst", "warn|Your role may not read Debug.txt"},
        {"the administrator's run", admin.get(), "INC.lst", "error|Invalid command\n" + kSecret},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string reply = run(*k.client, k.listing);
        EXPECT_EQ(reply.rfind(k.reply, 0), 0u) << reply;
        if (k.client == lister.get()) {
            EXPECT_EQ(reply.find(kSecret), std::string::npos) << reply;
        }
    }
    // What the role may fetch, its run includes.
    const std::string output = run(*lister, "HEAD.lst");
    EXPECT_NE(fetched(*lister, output).find("RACE HEADER"), std::string::npos) << output;
}

// With a total of 2 MB, uploads take it whole; a run then is refused before it writes, and,
// once an upload is gone, a run writes what is left and no more: a run past it ends with a word
// and leaves nothing of its output. What runs wrote counts against the total as uploads do (a
// file a run writes again counts once).
TEST_F(ListingRunsOverTheWire, RunsWriteWithinTheTotalOfUploads) {
    qvtest::SessionRace race;
    ServerSettings settings;
    settings.uploadTotal = 2 * 1024 * 1024;
    start(race, settings);
    race.write("MID.lst", listingOf("mid.txt", 100 * 1024));
    race.write("BIG.lst", listingOf("big.txt", 400 * 1024));
    // The listings it uploads join the role's list.
    ASSERT_TRUE(writeRoleList("Lister", {"MID", "BIG"}));
    auto lister = logOn("lister");
    const std::string upload(512 * 1024, 'u');
    auto send = [&](const std::string& name, const std::string& bytes) {
        const std::string answer = lister->request("sendFile|" + name + "|" + std::to_string(bytes.size()) + "|");
        EXPECT_EQ(lister->request(bytes), answer) << "the bytes written, or dropped";
        return answer;
    };
    for (const char* name : {"FILL1.lst", "FILL2.lst", "FILL3.lst", "FILL4.lst"}) EXPECT_EQ(send(name, upload), "ACK");
    EXPECT_EQ(send("FILL5.lst", upload), "NAK") << "the total is taken";

    std::string reply = run(*lister, "MID.lst");
    EXPECT_EQ(reply.rfind("Cancel|No room is left for the listing's output: the workstations' files would take more than 2 MB", 0), 0u)
        << reply;
    EXPECT_FALSE(fs::exists(race.dir() / "mid.txt"));

    race.remove("FILL4.lst");
    reply = run(*lister, "MID.lst");
    EXPECT_EQ(fs::path(reply).filename(), "mid.txt") << reply;
    const std::string mid = race.file("mid.txt");
    EXPECT_GT(mid.size(), 300u * 1024);
    EXPECT_EQ(fetched(*lister, reply), mid) << "written whole";
    EXPECT_EQ(fs::path(run(*lister, "MID.lst")).filename(), "mid.txt") << "written again in its own room";

    reply = run(*lister, "BIG.lst");
    EXPECT_EQ(reply.rfind("warn|The listing's output could not be written whole: the workstations' files would take more "
                          "than 2 MB",
                          0),
              0u)
        << reply;
    EXPECT_FALSE(fs::exists(race.dir() / "big.txt"));
    EXPECT_EQ(hiddenFiles(race.dir().path()), std::vector<std::string>{});
    EXPECT_EQ(send("FILL4.lst", std::string(300 * 1024, 'u')), "NAK") << "the run's output counts";
    race.remove("mid.txt");
    EXPECT_EQ(send("FILL4.lst", std::string(300 * 1024, 'u')), "ACK");
}

// On small disks: a run that would leave less than the reserve on the race folder's disk ends
// with a word and leaves nothing, and the race's results are still saved; an output the Common
// folder's full disk cuts short leaves the file as it was, replaced or appended to; once the race
// folder's disk is full, a run is refused before it writes.
TEST_F(ListingRunsOverTheWire, OnFullDisksNoOutputIsServedCutShort) {
    qvtest::TempDir raceDir, home;
    qvtest::copyFixture("races/session", raceDir.path());
    fs::create_directories(home.path() / "Common");
    qvtest::SmallDisk disk(raceDir.path(), 40 * 1024 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why();
    qvtest::SmallDisk common(home.path() / "Common", 1024 * 1024);
    ASSERT_TRUE(common.mounted()) << common.why();
    homePath = home.folder();
    qvtest::SessionRace race(qvtest::RaceOptions().inFolder(raceDir.path()));
    start(race);
    const std::string shared = (home.path() / "Common" / "shared.txt").string();
    race.write("SMALL.lst", listingOf("small.txt", 0));
    race.write("SHARED.lst", listingOf(shared, 0));
    race.write("SHAREDBIG.lst", listingOf(shared, 400 * 1024));
    race.write("APPENDBIG.lst", "DESTINATION APPEND  " + shared + "\r\n" + listingOf("", 400 * 1024));
    race.write("BIG.lst", listingOf("big.txt", 4 * 1024 * 1024));
    auto lister = logOn("lister");

    std::string reply = run(*lister, "SMALL.lst");
    EXPECT_EQ(fs::path(reply).filename(), "small.txt") << reply;
    const std::string small = race.file("small.txt");
    EXPECT_EQ(fetched(*lister, reply), small);
    EXPECT_EQ(fs::path(run(*lister, "SHARED.lst")).filename(), "shared.txt");
    const std::string sharedBefore = qvtest::readFile(shared);
    ASSERT_FALSE(sharedBefore.empty());
    for (const char* listing : {"SHAREDBIG.lst", "APPENDBIG.lst"}) {
        SCOPED_TRACE(listing);
        reply = run(*lister, listing);
        EXPECT_EQ(reply, "warn|The listing's output could not be written whole: shared.txt: No space left on device");
        EXPECT_TRUE(qvtest::readFile(shared) == sharedBefore) << "the file as it was";
        EXPECT_EQ(hiddenFiles(home.path() / "Common"), std::vector<std::string>{});
    }

    reply = run(*lister, "BIG.lst");
    EXPECT_EQ(reply.rfind("warn|The listing's output could not be written whole: the race folder's disk is nearly full", 0), 0u)
        << reply;
    EXPECT_FALSE(fs::exists(raceDir.path() / "big.txt"));
    EXPECT_EQ(hiddenFiles(raceDir.path()), std::vector<std::string>{});
    auto admin = logOn("admin");
    EXPECT_EQ(admin->request("Results|5K|save"), "ACK") << "the reserve kept for the race";

    ASSERT_TRUE(disk.fill());
    reply = run(*lister, "SMALL.lst");
    EXPECT_EQ(reply.rfind("Cancel|No room is left for the listing's output: the race folder's disk is nearly full", 0), 0u)
        << reply;
    EXPECT_EQ(race.file("small.txt"), small);
}

}  // namespace
