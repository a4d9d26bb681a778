// Workstations that fetch the race folder's files by name: each kind of file goes only to a
// role whose rights cover it, and the server's own secrets and logs to nobody else.

#include "core/app_globals.h"
#include "core/settings.h"
#include "core/version.h"
#include "listing/listing_runner.h"
#include "platform/settings_store.h"
#include "server/clients_table.h"
#include "server/master_server.h"
#include "server/password_hash.h"
#include "server/race_server.h"
#include "server/roles_table.h"
#include "server_peer_helpers.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using protocol::RoleRecord;
using qvtest::RawClient;

// The roles of the file tests, each with one kind of right.
std::vector<RoleRecord> fileRoles() {
    RoleRecord none = RoleRecord::withoutRights("None");
    RoleRecord results = RoleRecord::withoutRights("Results");
    results.results.access = 1;
    RoleRecord lister = RoleRecord::withoutRights("Lister");
    lister.listings.access = 1;
    RoleRecord timers = RoleRecord::withoutRights("Timers");
    timers.init_timers = 1;
    RoleRecord admin = RoleRecord::withoutRights("Admin");
    admin.administer = 1;
    return {none, results, lister, timers, admin};
}

class FileRightsOverTheWire : public ::testing::Test {
protected:
    void startServer() {
        ASSERT_TRUE(race.open());
        std::vector<ClientLogon> logons;
        for (const RoleRecord& role : fileRoles()) logons.push_back({role.name, hashPassword("pw", 1000), role.name});
        race.write("QVClients.xml", clientsFileText(logons));
        race.write("QVRoles.xml", rolesFileText(fileRoles()));
        const int port = qvtest::freeTcpPort();
        startRaceServer(race.master(), port);
        ASSERT_TRUE(qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s));
        for (const RoleRecord& role : fileRoles()) {
            clients[role.name] = std::make_unique<RawClient>(port);
            ASSERT_EQ(qvtest::logOn(*clients[role.name], role.name, "pw"), "RUN5K") << role.name;
        }
        this->port = port;
    }

    // The file as "GetFile" serves it, or "NAK".
    static std::string fetched(RawClient& c, const std::string& name) {
        c.send("GetFile|" + name);
        const std::string head = c.exact(3);
        if (head == "NAK") return head;
        const std::string size = head + c.exact(1);
        if (size.size() != 4) return "no answer";
        const uint32_t n = static_cast<uint8_t>(size[0]) | static_cast<uint8_t>(size[1]) << 8 |
                           static_cast<uint8_t>(size[2]) << 16 |
                           static_cast<uint32_t>(static_cast<uint8_t>(size[3])) << 24;
        return c.exact(n);
    }

    qvtest::SessionRace race;
    std::map<std::string, std::unique_ptr<RawClient>> clients;
    int port = 0;
};

// Each file goes to the roles whose rights cover what it holds and is refused to every other:
// the set-up a workstation opens the race with to every role; results and listing outputs with
// the results or listing rights; the files listings, devices and boards read with one of those
// rights; logs with the administrator's right; hidden files, keys, certificates and the settings
// to nobody, also where the race folder holds the home folder's settings.
TEST_F(FileRightsOverTheWire, EachRoleReadsOnlyTheFilesItsRightsCover) {
    const std::set<std::string> everyone = {"None", "Results", "Lister", "Timers", "Admin"};
    struct Case {
        std::string name;
        std::string bytes;  // written first, unless empty (a fixture file)
        std::set<std::string> readers;
    };
    const std::vector<Case> cases = {
        {"RUN5K.frm", "", everyone},
        {"RUN5K.INI", "", everyone},
        {"Events.xml", "", everyone},
        {"KEYS", "Name\r\n", everyone},
        {"events_mapping.ini", "Mat9=5K\r\n", everyone},
        {"5K.FN2", "", {"Results", "Lister"}},
        {"5K.PLC", std::string("QVPL\x01", 5) + std::string(24, '\0'), {"Results", "Lister"}},
        {"RUN5K.DDD", "a copy of the data file\r\n", {"Results", "Lister"}},
        {"results.csv", "Place,Bib, 5k\r\n1,101,20:00\r\n", {"Results", "Lister", "Admin"}},
        {"RUN5K.csv", "Place,Bib\r\n1,101\r\n", {"Results", "Lister", "Timers", "Admin"}},
        {"MergeProb.txt", "101 twice\r\n", {"Results", "Lister", "Admin"}},
        {"teams_lookup.dat", "101 RED\r\n", {"Results", "Lister", "Timers", "Admin"}},
        {"Debug.txt", "2025-01-01 trace\r\n", {"Admin"}},
        {"IgnoredRawChipReads.txt", "CHIP01 10:00\r\n", {"Admin"}},
        {"Logs/2025-01-01_quoravel.log", "log line\r\n", {"Admin"}},
        {".hidden.txt", "hidden\r\n", {}},
        {".private/notes.txt", "notes\r\n", {}},
        {"server-key.pem", "-----BEGIN PRIVATE KEY-----\r\n", {}},
        {"server-certificate.pem", "-----BEGIN CERTIFICATE-----\r\n", {}},
        {"settings.reg", "\"Log Level\"=dword:00000003\r\n", {}},
        {"home/.config/quoravel/settings.reg", "\"Key\"=hex:01\r\n", {}},
        {"home/.config/quoravel/server-key.pem", "KEY\r\n", {}},
    };
    for (const Case& k : cases)
        if (!k.bytes.empty()) race.write(k.name, k.bytes);
    startServer();
    for (const Case& k : cases) {
        const std::string stored = race.file(k.name);
        ASSERT_FALSE(stored.empty()) << k.name;
        for (const RoleRecord& role : fileRoles()) {
            SCOPED_TRACE(k.name + " for the role " + role.name);
            const bool reads = k.readers.count(role.name) > 0;
            const std::string got = fetched(*clients[role.name], k.name);
            if (reads) EXPECT_EQ(got, stored);
            else EXPECT_EQ(got, "NAK");
        }
    }
    // Every role still has what it needs of the program folder.
    EXPECT_EQ(clients["None"]->request("Ping"), "RUN5K");
}

// A role that may only run listings writes new files, or files that listing runs wrote and
// nobody changed since: the race's LOOK UP table and include file, a file the timer changed
// by hand, are refused with a word to the workstation and stay as they are. What the server's
// own run wrote, a workstation's run may write again.
TEST_F(FileRightsOverTheWire, AWorkstationsRunReplacesOnlyWhatListingRunsWrote) {
    race.write("teams_lookup.csv", "101,RED\r\n");
    race.write("header.txt", "RACE HEADER\r\n");
    race.write("ASK.lst", "DESTINATION         ?Output file name\r\nEVENT               5K\r\nFIELD               Name\r\n");
    race.write("SRV.lst", "DESTINATION         served.txt\r\nEVENT               5K\r\nFIELD               Name\r\n");
    startServer();
    {
        // The timer runs a listing at the server.
        qvtest::ScopedCurrentDir cwd(race.dir().path());
        ListingRunner runner(nullptr, &race.db());
        runner.DoThisFile("SRV.lst", kModePrint);
    }
    ASSERT_FALSE(race.file("served.txt").empty());
    RawClient& c = *clients["Lister"];
    // The run's answer once the output file is named: the output, or the warning.
    auto run = [&](const std::string& typed) {
        EXPECT_EQ(c.request("DoThisFile|ASK.lst|0"), "querystr|||DESTINATION|?Output file name");
        const std::string reply = c.request(typed);
        c.send("ACK");
        if (reply.rfind("warn|", 0) == 0) EXPECT_EQ(c.request("Ping"), "RUN5K") << "the run ended";
        else EXPECT_EQ(c.exact(1388).size(), 1388u) << "the print settings of the run";
        return reply;
    };
    const char* kRefused = "warn|A client's listing cannot replace a file that listing runs did not write";
    struct Case {
        const char* what;
        std::string typed;
        bool written;
        std::function<void()> before;
    };
    const Case cases[] = {
        {"a LOOK UP table of the timer's", "teams_lookup.csv", false, nullptr},
        {"an include file of the timer's", "header.txt", false, nullptr},
        {"a new file", "fresh.txt", true, nullptr},
        {"the file the last run wrote", "fresh.txt", true, nullptr},
        {"that file once the timer changed it", "fresh.txt", false, [&] { race.write("fresh.txt", "BY HAND\r\n"); }},
        {"what the server's own run wrote", "served.txt", true, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.before) k.before();
        std::error_code error;
        const std::string before = fs::exists(race / k.typed, error) ? race.file(k.typed) : std::string();
        const std::string reply = run(k.typed);
        if (k.written) {
            EXPECT_EQ(fs::path(reply).filename(), k.typed) << reply;
            EXPECT_NE(race.file(k.typed).find("JOHN SMITH"), std::string::npos);
        } else {
            EXPECT_EQ(reply.rfind(kRefused, 0), 0u) << reply;
            EXPECT_EQ(race.file(k.typed), before);
        }
    }
}

// The places file of an event is kept as its result files are: no role replaces it, under any
// spelling of its name, not even one with the administrator's right, and the bytes announced
// are dropped.
TEST_F(FileRightsOverTheWire, NoRoleReplacesThePlacesFile) {
    const std::string places = std::string("QVPL\x01", 5) + std::string(24, '\0');
    race.write("5K.PLC", places);
    startServer();
    const std::string forged = std::string("QVPL\x01", 5) + std::string(24, '\x7f');
    for (const char* name :
         {"5K.PLC", "5k.plc", "./5K.PLC", "5K.Plc", "START.PLC", "start.plc", "LAPS.PLC", "sub/../5K.PLC"}) {
        for (const RoleRecord& role : fileRoles()) {
            SCOPED_TRACE(std::string(name) + " from the role " + role.name);
            RawClient& c = *clients[role.name];
            EXPECT_EQ(c.request("sendFile|" + std::string(name) + "|" + std::to_string(forged.size()) + "|"), "NAK");
            EXPECT_EQ(c.request(forged), "NAK") << "the bytes dropped";
        }
    }
    EXPECT_EQ(race.file("5K.PLC"), places);
    for (const char* name : {"START.PLC", "start.plc", "LAPS.PLC", "5k.plc"}) EXPECT_FALSE(fs::exists(race / name)) << name;
}

// The other files the server keeps are refused the same way under every spelling of their names:
// case, "./", a way through another folder, and the dots and spaces that end a name, which a
// Windows machine sharing the race folder leaves out ("RUN5K.DDD." is RUN5K.DDD there). Among
// them the copy of the data file a rebuild of the form keeps, which the administrator may not
// replace either.
TEST_F(FileRightsOverTheWire, NoRoleReplacesAFileTheServerKeepsUnderAnySpelling) {
    race.write("RUN5K.DDD", "the records before the rebuild\r\n");
    race.write("5K.PLC", std::string("QVPL\x01", 5) + std::string(24, '\0'));
    startServer();
    struct Case {
        const char* spelling;
        const char* file;  // the file it names
    };
    static const Case cases[] = {
        {"RUN5K.DDD", "RUN5K.DDD"},        {"run5k.ddd", "RUN5K.DDD"},     {"RUN5K.ddd", "RUN5K.DDD"},
        {"./RUN5K.DDD", "RUN5K.DDD"},      {"RUN5K.DDD.", "RUN5K.DDD"},    {"run5k.DDD..", "RUN5K.DDD"},
        {"RUN5K.DDD ", "RUN5K.DDD"},       {"sub/../RUN5K.DDD", "RUN5K.DDD"}, {"RUN5K.DTA.", "RUN5K.DTA"},
        {"./run5k.dta", "RUN5K.DTA"},      {"5K.PLC.", "5K.PLC"},          {"./5k.plc ", "5K.PLC"},
        {"start.plc.", "START.PLC"},       {"5K.FN2.", "5K.FN2"},          {"./5k.tm4", "5K.TM4"},
        {"QVClients.xml.", "QVClients.xml"}, {"./qvroles.XML", "QVRoles.xml"}, {"Roles./../QVRoles.xml ", "QVRoles.xml"},
    };
    std::map<std::string, std::string> stored;
    for (const Case& c : cases) {
        std::error_code error;
        if (fs::exists(race / c.file, error)) stored[c.file] = race.file(c.file);
    }
    auto names = [&] {
        std::set<std::string> in;
        for (const fs::directory_entry& e : fs::directory_iterator(race.folder())) in.insert(e.path().filename());
        return in;
    };
    const std::set<std::string> before = names();
    const std::string forged = "forged\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spelling);
        // Every role's workstation at once: each refusal waits for the bytes to stop.
        for (const RoleRecord& role : fileRoles())
            clients[role.name]->send("sendFile|" + std::string(c.spelling) + "|" + std::to_string(forged.size()) + "|");
        for (const RoleRecord& role : fileRoles()) EXPECT_EQ(clients[role.name]->receive(), "NAK") << role.name;
        for (const RoleRecord& role : fileRoles()) clients[role.name]->send(forged);
        for (const RoleRecord& role : fileRoles())
            EXPECT_EQ(clients[role.name]->receive(), "NAK") << role.name << ": the bytes dropped";
        if (stored.count(c.file)) {
            EXPECT_EQ(race.file(c.file), stored[c.file]);
        } else {
            std::error_code error;
            EXPECT_FALSE(fs::exists(race / c.file, error));
        }
    }
    EXPECT_EQ(names(), before) << "a file was written";
    EXPECT_EQ(stored.count("RUN5K.DDD"), 1u);
    EXPECT_EQ(stored.count("RUN5K.DTA"), 1u);
}

// Uploads are bounded in total: once the files workstations sent take the race's room, the
// next is refused (its bytes dropped) and nothing of it is written; a file sent again takes
// the room of its last version, not more.
TEST_F(FileRightsOverTheWire, UploadsAreBoundedInTotal) {
    ASSERT_TRUE(race.open());
    race.write("QVClients.xml", clientsFileText({{"Admin", hashPassword("pw", 1000), "Admin"}}));
    race.write("QVRoles.xml", rolesFileText(fileRoles()));
    ServerSettings settings;
    settings.uploadTotal = 100 * 1024;
    MasterServer server(qvtest::freeTcpPort(), settings);
    server.start();
    ASSERT_TRUE(qvtest::waitUntil([&] { return server.listening(); }, 10s));
    RawClient admin(server.port());
    ASSERT_EQ(qvtest::logOn(admin, "Admin", "pw"), "RUN5K");
    const std::string bytes(40 * 1024, 'u');
    struct Case {
        const char* name;
        const char* reply;
    };
    const Case cases[] = {
        {"first.txt", "ACK"},
        {"second.txt", "ACK"},
        {"third.txt", "NAK"},
        {"first.txt", "ACK"},
        {"second.txt", "ACK"},
        {"fourth.txt", "NAK"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string answer = admin.request("sendFile|" + std::string(k.name) + "|" + std::to_string(bytes.size()) + "|");
        EXPECT_EQ(answer, k.reply);
        EXPECT_EQ(admin.request(bytes), k.reply) << (answer == "NAK" ? "the bytes dropped" : "the file written");
    }
    EXPECT_FALSE(fs::exists(race / "third.txt"));
    EXPECT_FALSE(fs::exists(race / "fourth.txt"));
    EXPECT_EQ(race.file("first.txt"), bytes);
    // Once one of them is gone, there is room again.
    race.remove("second.txt");
    EXPECT_EQ(admin.request("sendFile|third.txt|" + std::to_string(bytes.size()) + "|"), "ACK");
    EXPECT_EQ(admin.request(bytes), "ACK");
    server.ShutdownMasterServer();
}

// A race folder that holds the program's settings folder: nothing in it is served, whatever
// its name.
TEST_F(FileRightsOverTheWire, NothingInTheSettingsFolderIsServed) {
    const fs::path settings = platform::SettingsStore::userStorePath().parent_path();
    fs::create_directories(settings);
    const fs::path note = settings / "notes.txt";
    qvtest::writeFile(note, "kept beside the settings\r\n");
    // The race folder's link to the settings folder is followed, but leads outside it;
    // a race kept in the folder above the settings folder holds it.
    qvtest::SessionRace above(qvtest::RaceOptions().inFolder(settings.parent_path()));
    qvtest::copyFixture("races/session", settings.parent_path());
    ASSERT_TRUE(above.open());
    std::vector<ClientLogon> logons = {{"Admin", hashPassword("pw", 1000), "Admin"}};
    above.write("QVClients.xml", clientsFileText(logons));
    above.write("QVRoles.xml", rolesFileText(fileRoles()));
    const int serverPort = qvtest::freeTcpPort();
    startRaceServer(above.master(), serverPort);
    ASSERT_TRUE(qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s));
    RawClient admin(serverPort);
    ASSERT_EQ(qvtest::logOn(admin, "Admin", "pw"), "RUN5K");
    const std::string inside = settings.filename().string();
    EXPECT_EQ(fetched(admin, inside + "/notes.txt"), "NAK");
    EXPECT_EQ(fetched(admin, "RUN5K.frm"), above.file("RUN5K.frm")) << "the race's own files are served";
    above.close();
    for (const char* name : {"RUN5K.DTA", "RUN5K.frm", "RUN5K.INI", "RUN5K.val.xml", "Events.xml", "5K.FN2", "5K.TM4",
                             "QVClients.xml", "QVRoles.xml"})
        fs::remove(settings.parent_path() / name);
    fs::remove(note);
}

// With the trace on, a password typed into the name field of a log-on is not written to
// Debug.txt, which an administrator's workstation may fetch.
TEST_F(FileRightsOverTheWire, APasswordTypedAsTheNameNeverReachesTheTrace) {
    qvtest::ScopedCurrentDir cwd(race.dir().path());
    struct TraceOn {
        TraceOn() { Settings.debug = 1; }
        ~TraceOn() { Settings.debug = 0; }
    } traceOn;
    startServer();
    RawClient c(port);
    ASSERT_EQ(c.request("Hello|" + getVersionString()), "LogonRequired");
    EXPECT_EQ(c.request("Logon|Typed-Secret-42|x|end"), "NAK");
    EXPECT_TRUE(c.closedByServer());
    const std::string trace = fetched(*clients["Admin"], "Debug.txt");
    EXPECT_NE(trace.find("Could not find the user"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Typed-Secret-42"), std::string::npos);
}

}  // namespace
