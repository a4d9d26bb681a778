// The multi-user server against hostile and careless peers on loopback: file names that lead
// out of the race folder or past the rights of the role, changes with a number missing, junk
// before the log-on, and role lists where older servers kept them. (One machine taking every
// connection: other_machines_test.cpp.)

#include "core/app_globals.h"
#include "core/event_log.h"
#include "core/protocol/role_record.h"
#include "core/version.h"
#include "racedb/results_store.h"
#include "server/clients_table.h"
#include "server/logon_throttle.h"
#include "server/master_server.h"
#include "server/password_hash.h"
#include "server/race_server.h"
#include "server/request_table.h"
#include "server/role_lists.h"
#include "server/roles_table.h"
#include "server_peer_helpers.h"
#include "support/log_records.h"
#include "support/loopback_socket.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <resolv.h>
#include <arpa/nameser.h>
#include <sys/socket.h>

#include <csignal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <map>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using protocol::RoleRecord;
using qvtest::RawClient;

constexpr int kTestIterations = 1000;

using qvtest::logOn;
using qvtest::roleWith;

class HostileClients : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(race.open());
        race.write("QVClients.xml", clientsFileText({{"viewer", hashPassword("Look", kTestIterations), "Viewer"},
                                                     {"editor", hashPassword("Edit", kTestIterations), "Editor"},
                                                     {"admin", hashPassword("Boss", kTestIterations), "Admin"},
                                                     {"nobody", hashPassword("None", kTestIterations), "Nothing"}}));
        race.write("QVRoles.xml",
                   rolesFileText({roleWith("Viewer", true, false, false), roleWith("Editor", true, true, false),
                                  roleWith("Admin", true, true, true), roleWith("Nothing", false, false, false)}));
        race.write("RES.lst", "EVENT               5K\r\nFIELD               Name\r\n");
        race.write("AWARDS.lst", "EVENT               5K\r\nFIELD               Name\r\n");
        ASSERT_TRUE(writeRoleList("Viewer", {"RES"}));
        port = qvtest::freeTcpPort();
    }

    void startServer() {
        startRaceServer(race.master(), port);
        ASSERT_TRUE(qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s));
    }

    // The listing files a logged-on client is offered.
    static std::string listings(RawClient& c) {
        c.send("getLstFiles");
        std::string list;
        while (list.empty() || list.back() != '\x04') {
            std::string part = c.receive();
            if (part.empty()) break;
            list += part;
        }
        return list;
    }

    qvtest::SessionRace race;
    int port = 0;
};

// Each probe is refused with "NAK" (and an upload's bytes after it too); the files stay as
// they were, and nothing is written outside the race folder.
TEST_F(HostileClients, ProbesOfFilesAndRightsAreRefusedAndChangeNothing) {
    const fs::path outside = race.dir().sentinel() / "outside";
    fs::create_directories(outside);
    qvtest::writeFile(outside / "secret.txt", "secret\n");
    fs::create_symlink(outside / "secret.txt", race.dir() / "secret.txt");
    fs::create_symlink(outside, race.dir() / "out");
    fs::create_symlink(race.dir() / "Roles", race.dir() / "R");
    // A listing whose name holds a line break, made before such names were refused.
    race.write("old\r\nGHOST.lst", "EVENT               5K\r\n");
    race.write("RUN5K.lock", "");
    // Instant-print templates that append to the race's own files.
    race.write("DTACARD", "MESSAGE             x\r\nDESTINATION APPEND  RUN5K.DTA\r\nFIELD               Name\r\n");
    race.write("EVCARD", "MESSAGE             x\r\nDESTINATION APPEND  Events.xml\r\nFIELD               Name\r\n");
    startServer();

    struct Probe {
        const char* logon;
        std::string request;
        std::string upload;  // bytes sent after the answer, for "sendFile"
        const char* what;
    };
    const std::string version = getVersionString();
    static const Probe probes[] = {
        {"viewer", "GetFile|secret.txt", "", "a link that leads out of the race folder"},
        {"viewer", "GetFile|Roles/Viewer.ini", "", "a role list without the administrator's right"},
        {"viewer", "GetFile|./QVRoles.xml", "", "the role table under another spelling"},
        {"viewer", "GetFile|RUN5K.lock", "", "the race's lock"},
        {"nobody", "GetFile|RUN5K.DTA", "", "the data file without the right to read records"},
        {"nobody", "GetFile|5K.FN2", "", "a result file without the right to read results"},
        {"editor", "sendFile|out/x.lst|5|", "12345", "an upload through a folder link out of the race folder"},
        {"editor", "sendFile|./Roles/Viewer.ini|6|", "AWARDS", "another role's list under another spelling"},
        {"editor", "sendFile|R/Viewer.ini|6|", "AWARDS", "another role's list through a link"},
        {"editor", "sendFile|probe\r\nFAKE.LST|3|", "abc", "a name with a line break"},
        {"editor", "sendFile|RUN5K.frm|3|", "abc", "the form without the administrator's right"},
        {"editor", "sendFile|Events.xml|3|", "abc", "the events without the administrator's right"},
        {"editor", "sendFile|RUN5K.INI|3|", "abc", "the rules without the administrator's right"},
        {"viewer", "sendFile|events_mapping.ini|7|", "Mat9=5K", "the location mapping without a device right"},
        {"admin", "sendFile|RUN5K.DTA|3|", "abc", "the race's data file, which the server keeps"},
        {"admin", "sendFile|5K.journal|3|", "abc", "an event's journal, which the server keeps"},
        {"admin", "sendFile|5K.saving|3|", "abc", "an event's file being saved, which the server keeps"},
        {"editor", "Results|5K|setTimeEnd", "", "a time to append that is missing"},
        {"editor", "Results|5K|setFin|1", "", "a finisher to set that is missing"},
        {"viewer", "Results|5K|storeRead|0|1|3600000", "", "a device read without the right to record reads"},
        {"editor", "Results|5K|storeRead|0|1", "", "a device read without its time"},
        {"editor", "Results|5K|storeRead|0|1|3600000|0123456789012345678901234567890123456789012345678901234567890123X",
         "", "a device read whose id is too long"},
        {"editor", "Results|5K|deleteTime|", "", "a place to delete that is empty"},
        {"viewer", "Results|5K|storeEntry|0|0|1|3|0|0|0", "", "a typed entry without the right to change results"},
        {"editor", "Results|5K|storeEntry|3|0|1|3|0|0|0", "", "a typed entry of no kind"},
        {"editor", "Results|5K|storeEntry|0|0|4|3|0|0|0", "", "a typed entry that stores nothing"},
        {"editor", "Results|5K|storeEntry|0|0|17|3|0|0|0", "", "a typed entry of parts that have no meaning"},
        {"editor", "Results|5K|storeEntry|1|0|1|3|0|0|0", "", "a typed entry at place 0"},
        {"editor", "Results|5K|storeEntry|0|-1|1|3|0|0|0", "", "a typed entry on the end row below a place before 1"},
        {"editor", "Results|5K|storeEntry|0|0|1|-1|0|0|0", "", "a typed entry of no record"},
        {"editor", "Results|5K|storeEntry|0|0|2|0|-5|0|0", "", "a typed time below 0"},
        {"editor", "Results|5K|storeEntry|0|0|1|3|0|0", "", "a typed entry with a field missing"},
        {"editor", "Results|5K|storeEntry|0|0|1|3|0|0|0|9", "", "a typed entry with a field too many"},
        {"viewer", "Results|5K|editPlaces|0|1|7|1|0|0|0", "", "a delete as seen without the right to change results"},
        {"editor", "Results|5K|editPlaces|5|1|7|1|0|0|0", "", "an edit of no kind"},
        {"viewer", "Results|5K|editPlaces|4|1|5|1|0|0|0|0|0|2|0", "", "a put-back without the right to change results"},
        {"editor", "Results|5K|editPlaces|4|1|5|1|0|0|0", "", "a put-back in the short form of the other edits"},
        {"editor", "Results|5K|editPlaces|0|1|7|1|0|0|0|0|0|0|0", "", "a delete in the put-back's longer form"},
        {"editor", "Results|5K|editPlaces|4|1|261|1|0|0|0|0|0|2|0", "", "a put-back of parts that have no meaning"},
        {"editor", "Results|5K|editPlaces|4|1|3|0|0|0|0|0|0|0|0", "", "a whole place put back without its runner"},
        {"editor", "Results|5K|editPlaces|4|1|5|99999|0|0|0|0|0|2|0", "", "a runner put back whom the race does not hold"},
        {"editor", "Results|5K|editPlaces|4|1|5|-1|0|0|0|0|0|2|0", "", "a placeholder put back"},
        {"editor", "Results|5K|editPlaces|4|1|10|0|-5|0|0|0|0|0|0", "", "a time below 0 put back"},
        {"editor", "Results|5K|editPlaces|4|1|5|1|0|0|0|0|0|2", "", "a put-back with a field missing"},
        {"editor", "Results|5K|editPlaces|4|1|5|1|0|0|0|0|0|2|0|0", "", "a put-back with a field too many"},
        {"editor", "Results|5K|editPlaces|0|1|23|1|0|1|0", "", "a delete that names a next place seen"},
        {"editor", "Results|5K|editPlaces|0|1|12|1|0|0|0", "", "an edit that changes no half"},
        {"editor", "Results|5K|editPlaces|0|1|67|1|0|0|0", "", "an edit of parts that have no meaning"},
        {"editor", "Results|5K|editPlaces|2|0|3|0|0|0|0", "", "a placeholder put in at place 0"},
        {"editor", "Results|5K|editPlaces|1|1|7|1|0|-3|3", "", "an erase that saw counts below 0"},
        {"editor", "Results|5K|editPlaces|0|1|7|1|0|0", "", "an edit with a field missing"},
        {"editor", "Results|5K|editPlaces|0|1|7|1|0|0|0|0", "", "an edit with a field too many"},
        {"editor", "Results|5K|editPlaces|0|x|7|1|0|0|0", "", "an edit whose place is no number"},
        {"viewer", "Results|5K|deletePlace|1|-2147483648", "",
         "a whole place deleted without the right to change results"},
        {"viewer", "Results|5K|insertPlace|1|1|3600000|1", "",
         "a whole place put in without the right to change results"},
        {"viewer", "Results|5K|setPlace|1|1|3600000|1", "", "a place changed without the right to change results"},
        {"viewer", "Results|5K|swapPlaces|1|2|3", "", "places exchanged without the right to change results"},
        {"editor", "Results|5K|swapPlaces|1|2|0", "", "places exchanged with no halves named"},
        {"editor", "Results|5K|deletePlace|1|99999", "", "a place deleted that holds another runner"},
        {"viewer", "Results|5K|changeBlock|1|1|1|2|0|0|0|0|0|0|0|0|0", "",
         "a block command without the right to change results"},
        {"editor", "Results|5K|changeBlock|10|1|1|2|0|0|0|0|0|0|0|0|0", "", "a block change of no kind"},
        {"editor", "Results|5K|changeBlock|-1|1|1|2|0|0|0|0|0|0|0|0|0", "", "a block change of a kind below 0"},
        {"editor", "Results|5K|changeBlock|2|4|1|1|3|0|0|0|0|0|0|0|0", "", "a block change of lists that have no meaning"},
        {"editor", "Results|5K|changeBlock|1|1|1|2|0|0|3|1|0|2|0|0|0", "", "places seen without the mark that they were"},
        {"editor", "Results|5K|changeBlock|1|1|1|2|0|0|192|1|0|2|0|0|0", "", "places seen of halves that have no meaning"},
        {"editor", "Results|5K|changeBlock|2|3|1|1|1|0|0|0|0|0|0|0|0", "", "a move into its own block"},
        {"editor", "Results|5K|changeBlock|1|1|1|2|0|0|0|0|0|0|0|0", "", "a block change with a field missing"},
        {"editor", "Results|5K|changeBlock|1|1|1|2|0|0|0|0|0|0|0|0|0|0", "", "a block change with a field too many"},
        {"editor", "Results|5K|changeBlock|1|1|1|x|0|0|0|0|0|0|0|0|0", "", "a block change with a number that is none"},
        {"editor", "Enter|DeleteRecord", "", "a record to delete that is missing"},
        {"editor", "WriteRec", "", "a record to write that is missing"},
        {"editor", "swapRegID|1", "", "a record to swap with that is missing"},
        {"editor", "instantPrint|DTACARD|1|1", "", "a print appended to the race's data file"},
        {"editor", "instantPrint|EVCARD|1|1", "", "a print appended to the events"},
    };
    const std::string data = race.file("RUN5K.DTA");
    const std::string form = race.file("RUN5K.frm"), events = race.file("Events.xml"), rules = race.file("RUN5K.INI");
    const std::string viewerList = race.file("Roles/Viewer.ini");
    const std::vector<int> times = qvtest::timesOf("5K"), fins = qvtest::finishersOf("5K");

    std::map<std::string, std::unique_ptr<RawClient>> clients;
    const std::map<std::string, std::string> passwords = {
        {"viewer", "Look"}, {"editor", "Edit"}, {"admin", "Boss"}, {"nobody", "None"}};
    for (const auto& [logon, password] : passwords) {
        clients[logon] = std::make_unique<RawClient>(port);
        ASSERT_EQ(logOn(*clients[logon], logon, password), "RUN5K") << logon;
    }
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        RawClient& c = *clients[p.logon];
        EXPECT_EQ(c.request(p.request), "NAK");
        if (!p.upload.empty()) {
            EXPECT_EQ(c.request(p.upload), "NAK") << "the dropped bytes of the upload";
        }
    }

    EXPECT_EQ(race.file("RUN5K.DTA"), data);
    EXPECT_EQ(race.file("RUN5K.frm"), form);
    EXPECT_EQ(race.file("Events.xml"), events);
    EXPECT_EQ(race.file("RUN5K.INI"), rules);
    EXPECT_EQ(race.file("Roles/Viewer.ini"), viewerList);
    EXPECT_FALSE(fs::exists(race.dir() / "events_mapping.ini"));
    EXPECT_FALSE(fs::exists(race.dir() / "5K.journal"));
    EXPECT_FALSE(fs::exists(race.dir() / "5K.saving"));
    EXPECT_EQ(qvtest::timesOf("5K"), times);
    EXPECT_EQ(qvtest::finishersOf("5K"), fins);
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1)
        << "nothing written beside the secret";
    // Neither the refused name nor the old one with a line break shows as entries.
    EXPECT_EQ(listings(*clients["editor"]), "AWARDS.lst\r\nRES.lst\r\n\r\n\r\n\x04");

    // A record count past the records in the file, though below the allocated maximum.
    RawClient& editor = *clients["editor"];
    const int inFile = static_cast<int>(data.size()) / qvtest::SessionRace::kRecordLength;
    const std::string count = editor.request("GetN_records");
    EXPECT_EQ(editor.request("SetN_records|" + std::to_string(inFile + 1)), "NAK");
    EXPECT_EQ(editor.request("GetN_records"), count);
    EXPECT_EQ(editor.request("SetN_records|" + std::to_string(inFile)), "ACK") << "the records in the file";

    // What the rights do allow: the form to every role, the data file to a reader, a set-up
    // file to the administrator.
    RawClient& nobody = *clients["nobody"];
    nobody.send("GetFile|RUN5K.frm");
    EXPECT_EQ(nobody.exact(4 + form.size()).substr(4), form);
    RawClient& viewer = *clients["viewer"];
    viewer.send("GetFile|RUN5K.DTA");
    EXPECT_EQ(viewer.exact(4 + data.size()).substr(4), data);
    RawClient& admin = *clients["admin"];
    EXPECT_EQ(admin.request("sendFile|KEYS|12|"), "ACK");
    EXPECT_EQ(admin.request("Name\r\nA: x\r\n"), "ACK");
    EXPECT_EQ(race.file("KEYS"), "Name\r\nA: x\r\n");
    EXPECT_EQ(clients["editor"]->request("sendFile|KEYS|3|"), "NAK");
    EXPECT_EQ(clients["editor"]->request("abc"), "NAK");
    // A role that stores device reads saves the location mapping its rows made.
    EXPECT_EQ(clients["editor"]->request("sendFile|events_mapping.ini|7|"), "ACK");
    EXPECT_EQ(clients["editor"]->request("Mat9=5K"), "ACK");
    EXPECT_EQ(race.file("events_mapping.ini"), "Mat9=5K");
}

// A listing that a role with the listing rights alone runs writes only listing-output files of
// the race folder: a destination named in the file, typed at its question, appended to or
// given by a batch file that is one of the race's own files, or that leads out of the folder
// through a link, is refused with a clear message and nothing changes. The output of a run is
// served back only while it still is such a file.
TEST_F(HostileClients, AWorkstationsListingWritesOnlyListingOutputFiles) {
    RoleRecord lister = RoleRecord::withoutRights("Lister");
    lister.listings.access = lister.listings.create = lister.listings.edit = 1;
    race.write("QVClients.xml", clientsFileText({{"lister", hashPassword("List", kTestIterations), "Lister"}}));
    race.write("QVRoles.xml", rolesFileText({lister}));
    const fs::path outside = race.dir().sentinel() / "beside";
    fs::create_directories(outside);
    qvtest::writeFile(outside / "kept.txt", "kept\n");
    fs::create_symlink(race.dir().sentinel(), race.dir() / "lnkdir");
    fs::create_symlink(outside / "kept.txt", race.dir() / "lnk_out.txt");
    // Named like listing output, but a link to the logon table beside it.
    fs::create_symlink("QVClients.xml", race.dir() / "lnk_in.txt");
    race.write("Roles/Viewer.ini", "RES\r\n");
    startServer();
    RawClient c(port);
    ASSERT_EQ(logOn(c, "lister", "List"), "RUN5K");

    const char* kRefusal = "warn|A client's listing can write only a listing output file in the race folder";
    struct Case {
        const char* what;
        std::string listing;  // the lines before the field
        std::string typed;    // the answer to the destination's question, when it asks
    };
    const Case cases[] = {
        {"a role's listing list", "DESTINATION         Roles/Viewer.ini\r\n", ""},
        {"a result file", "OUTPUT FORMAT       TXT\r\nDESTINATION         5K.FN2\r\n", ""},
        {"the role table", "DESTINATION         QVRoles.xml\r\n", ""},
        {"the logon table", "DESTINATION         ~QVClients.xml\r\n", ""},
        {"the race's data file", "DESTINATION         RUN5K.DTA\r\n", ""},
        {"the form", "DESTINATION         run5k.FRM\r\n", ""},
        {"the rules", "OUTPUT TO           RUN5K.INI\r\n", ""},
        {"the race's own XML", "DESTINATION         RUN5K.val.xml\r\n", ""},
        {"a listing", "DESTINATION         RES.lst\r\n", ""},
        {"the events, typed at the question", "DESTINATION         ?Output file name\r\n", "Events.xml"},
        {"a folder link out of the race folder", "DESTINATION         lnkdir/x.txt\r\n", ""},
        {"an appended file through a link", "DESTINATION APPEND  lnk_out.txt\r\n", ""},
        {"the logon table through a link in the race folder", "DESTINATION         lnk_in.txt\r\n", ""},
        {"a category file through a link", "RESULTS CATEGORY    lnkdir/cat\r\n", ""},
    };
    const std::vector<std::string> kept = {"Roles/Viewer.ini", "5K.FN2",    "QVRoles.xml", "QVClients.xml",
                                           "RUN5K.DTA",        "RUN5K.frm", "RUN5K.INI",   "RUN5K.val.xml",
                                           "RES.lst",          "Events.xml"};
    std::map<std::string, std::string> before;
    for (const std::string& name : kept) before[name] = race.file(name);
    std::string reply;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        race.write("X.lst", k.listing + "EVENT               5K\r\nFIELD               Name\r\n");
        reply = c.request("DoThisFile|X.lst|0");
        if (!k.typed.empty()) {
            EXPECT_EQ(reply, "querystr|||DESTINATION|?Output file name");
            reply = c.request(k.typed);
        }
        EXPECT_EQ(reply.rfind(kRefusal, 0), 0u) << reply;
        // The workstation may send its next request right behind the warning's "ACK".
        EXPECT_EQ(c.request("ACKPing"), "RUN5K") << "the run ended with nothing more to say";
    }
    // The same for the warning of a file the listing includes that is not there.
    race.write("X.lst", ".include            nothere.txt\r\nEVENT               5K\r\nFIELD               Name\r\n");
    reply = c.request("DoThisFile|X.lst|0");
    EXPECT_EQ(reply.rfind("warn|Warning! Cannot find file: nothere.txt", 0), 0u) << reply;
    EXPECT_EQ(c.request("ACKPing"), "RUN5K");
    // A batch file's destination is checked the same way.
    race.write("@OUT.lst", "DESTINATION         Events.xml\r\nRES.lst\r\n");
    reply = c.request("DoThisFile|@OUT.lst|0");
    EXPECT_EQ(reply.rfind("warn|A client's listing can write only a listing output file in the race folder", 0), 0u)
        << reply;
    c.send("ACK");
    EXPECT_EQ(c.request("Ping"), "RUN5K");
    for (const std::string& name : kept) EXPECT_EQ(race.file(name), before[name]) << name;
    EXPECT_EQ(qvtest::readFile(outside / "kept.txt"), "kept\n");
    EXPECT_FALSE(fs::exists(race.dir().sentinel() / "x.txt"));
    EXPECT_FALSE(fs::exists(race.dir().sentinel() / "cat.GRU"));

    // A listing-output file is written and fetched; once it has become a link out of the
    // folder, the same name is no longer served.
    race.write("X.lst", "DESTINATION         results.txt\r\nEVENT               5K\r\nFIELD               Name\r\n");
    const std::string output = c.request("DoThisFile|X.lst|0");
    EXPECT_EQ(fs::path(output).filename(), "results.txt") << output;
    c.send("ACK");
    EXPECT_EQ(c.exact(1388).size(), 1388u);
    c.send("GetFile|" + output);
    const std::string written = race.file("results.txt");
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(c.exact(4 + written.size()).substr(4), written);
    race.remove("results.txt");
    fs::create_symlink(outside / "kept.txt", race.dir() / "results.txt");
    EXPECT_EQ(c.request("GetFile|" + output), std::string(4, '\0')) << "the file beside the race folder stays there";
}

// A listing's passwords and keys never reach a workstation, by either way of fetching it, and
// a workstation that saves the listing back keeps them on the server.
TEST_F(HostileClients, AListingsSecretsStayOnTheServerWhenItIsFetchedAndSaved) {
    const std::string listing =
        "FTP                 ftp.example\r\nFTP USER            timer\r\n"
        "FTP PASSWORD        Ftp-Secret\r\nEMAIL PASSWORD      Mail-Secret\r\n"
        "EMAIL APIKEY        Key-Secret\r\nEVENT               5K\r\nFIELD               Name\r\n";
    race.write("FTPPW.lst", listing);
    startServer();
    RawClient viewer(port), editor(port);
    ASSERT_EQ(logOn(viewer, "viewer", "Look"), "RUN5K");
    ASSERT_EQ(logOn(editor, "editor", "Edit"), "RUN5K");
    auto fetched = [](RawClient& c, const std::string& request) {
        c.send(request);
        const std::string size = c.exact(4);
        if (size.size() != 4) return std::string();
        const uint32_t n = static_cast<uint8_t>(size[0]) | static_cast<uint8_t>(size[1]) << 8 |
                           static_cast<uint8_t>(size[2]) << 16 |
                           static_cast<uint32_t>(static_cast<uint8_t>(size[3])) << 24;
        return c.exact(n);
    };
    for (const char* request : {"GetFile|FTPPW.lst", "GetQuoravelFile|FTPPW.lst"}) {
        SCOPED_TRACE(request);
        const std::string text = fetched(viewer, request);
        EXPECT_NE(text.find("FTP USER            timer"), std::string::npos) << text;
        for (const char* secret : {"Ftp-Secret", "Mail-Secret", "Key-Secret"})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
    // The editor changes the field and saves what it fetched.
    std::string text = fetched(editor, "GetFile|FTPPW.lst");
    text.replace(text.find("Name"), 4, "Bib");
    ASSERT_EQ(editor.request("sendFile|FTPPW.lst|" + std::to_string(text.size()) + "|"), "ACK");
    EXPECT_EQ(editor.request(text), "ACK");
    std::string kept = listing;
    kept.replace(kept.find("Name"), 4, "Bib");
    EXPECT_EQ(race.file("FTPPW.lst"), kept);
}

// The program folder serves a workstation only what it needs of it (pictures, sounds, the
// Common folder's listings and forms); a download over the size limit is refused; and files
// go from disk a piece at a time, so that requests side by side for a large file do not
// hold it in memory.
TEST_F(HostileClients, DownloadsAreTheProgramFoldersNamedFilesInPiecesWithinTheLimit) {
    qvtest::TempDir home;
    homePath = home.folder();
    qvtest::writeFile(home.path() / "qvserver", std::string(100000, '\x7f'));
    qvtest::writeFile(home.path() / "libquoravel.so", "ELF");
    qvtest::writeFile(home.path() / "server-key.pem", "KEY");
    qvtest::writeFile(home.path() / "logo.png", "PNG");
    qvtest::writeFile(home.path() / "Common" / "SHARED.lst", "EVENT               5K\r\nFTP PASSWORD        pw\r\n");
    qvtest::writeFile(home.path() / "Common" / "entry.frm", "FORM");
    const std::string big(40 * 1024 * 1024 + 17, 'b');
    race.write("BIG.DTA", big);
    race.write("HUGE.csv", std::string(3 * 1024 * 1024, 'h'));
    ServerSettings settings;
    settings.uploadLimit = 41 * 1024 * 1024;
    MasterServer server(port, settings);
    server.start();
    ASSERT_TRUE(qvtest::waitUntil([&] { return server.listening(); }, 10s));
    RawClient viewer(port);
    ASSERT_EQ(logOn(viewer, "viewer", "Look"), "RUN5K");
    struct Case {
        const char* request;
        std::string reply;
    };
    const Case cases[] = {
        {"GetFile|qvserver", "NAK"},
        {"getFileSize|qvserver", "NAK"},
        {"GetFile|libquoravel.so", "NAK"},
        {"GetFile|server-key.pem", "NAK"},
        {"GetFile|logo.png", std::string("\x03\0\0\0PNG", 7)},
        {"getFileSize|logo.png", std::string("\x03\0\0\0", 4)},
        {"GetFile|Common/entry.frm", std::string("\x04\0\0\0FORM", 8)},
        {"GetFile|Common/SHARED.lst", std::string("\x18\0\0\0EVENT               5K\r\n", 28)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        viewer.send(c.request);
        EXPECT_EQ(viewer.exact(c.reply.size()), c.reply);
    }
    EXPECT_EQ(viewer.request("Ping"), "RUN5K") << "nothing more was sent";

    settings.uploadLimit = 2 * 1024 * 1024;
    MasterServer limited(qvtest::freeTcpPort(), settings);
    limited.start();
    ASSERT_TRUE(qvtest::waitUntil([&] { return limited.listening(); }, 10s));
    RawClient small(limited.port());
    ASSERT_EQ(logOn(small, "viewer", "Look"), "RUN5K");
    EXPECT_EQ(small.request("GetFile|HUGE.csv"), "NAK") << "over the limit";
    limited.ShutdownMasterServer();

    // Three fetches of the large file at once: each gets it whole, and the server's memory
    // grows by far less than one copy of it.
    auto peakKilobytes = [] {
        std::istringstream status(qvtest::readFile("/proc/self/status"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
        return 0L;
    };
    const long before = peakKilobytes();
    std::vector<std::thread> fetches;
    std::vector<int64_t> received(3, 0);
    for (int i = 0; i < 3; ++i) {
        fetches.emplace_back([&, i] {
            RawClient c(port);
            if (logOn(c, "viewer", "Look") != "RUN5K") return;
            c.send("GetFile|BIG.DTA");
            const std::string size = c.exact(4);
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                received[static_cast<size_t>(i)] += n;
                if (received[static_cast<size_t>(i)] == static_cast<int64_t>(big.size())) break;
            }
        });
    }
    for (std::thread& t : fetches) t.join();
    for (int64_t n : received) EXPECT_EQ(n, static_cast<int64_t>(big.size()));
    EXPECT_LT(peakKilobytes() - before, 30 * 1024L) << "kilobytes more at the peak";
    server.ShutdownMasterServer();
}

// Every row of the request table that needs a right refuses a role without rights in its
// own form, however well-formed the request, and changes nothing.
TEST_F(HostileClients, EveryRequestThatNeedsARightRefusesARoleWithout) {
    startServer();
    RawClient nobody(port);
    ASSERT_EQ(logOn(nobody, "nobody", "None"), "RUN5K");
    // A well-formed request of each word; the answer a role without the right gets.
    static const std::map<std::string, std::pair<std::string, std::string>> samples = {
        {"GetCurr_record", {"GetCurr_record", "NAK"}},
        {"ReadRec", {"ReadRec|1", "NAK"}},
        {"ReadRecs", {"ReadRecs|1|2", "NAK"}},
        {"ReadField", {"ReadField|1|1", "NAK"}},
        {"ReadFieldBuffer", {"ReadFieldBuffer|1|1", "NAK"}},
        {"GetRecord", {"GetRecord", "NAK"}},
        {"SetRecord", {"SetRecord", "NAK"}},
        {"WriteRec", {"WriteRec|1", "NAK"}},
        {"SetN_records", {"SetN_records|1", "NAK"}},
        {"SetN_competitors", {"SetN_competitors|0", "NAK"}},
        {"SetCurr_record", {"SetCurr_record|1", "NAK"}},
        {"put_db", {"put_db|4711", "NAK"}},
        {"swapRegID", {"swapRegID|1|2", "NAK"}},
        {"CreateIndex", {"CreateIndex", "NAK"}},
        {"ReCreateIndex", {"ReCreateIndex|1|0", "NAK"}},
        {"StuffInKeyboard", {"StuffInKeyboard|65", "NAK"}},
        {"sendSMS", {"sendSMS|5550100|hello", "NAK"}},
        {"instantPrint", {"instantPrint|CARD|1|1", "NAK"}},
        {"DoThisFile", {"DoThisFile|RES.lst|0", "Cancel|Your role may not run listings"}},
        {"GetQuoravelFile", {"GetQuoravelFile|RES.lst", "NAK"}},
        {"CheckColorPriority", {"CheckColorPriority|RES.lst", "NAK"}},
        {"getComment", {"getComment|RES.lst", "NAK"}},
        {"getLstFiles", {"getLstFiles", "\r\n\r\n\x04"}},
    };
    const std::string data = race.file("RUN5K.DTA");
    int checked = 0;
    for (const RequestRow& row : TCPServer::requestTable()) {
        if (holdsRight(row.right, RoleRecord::withoutRights("Nothing"))) continue;
        SCOPED_TRACE(row.word);
        auto sample = samples.find(row.word);
        ASSERT_NE(sample, samples.end()) << "no sample request for the row";
        EXPECT_EQ(nobody.request(sample->second.first), sample->second.second);
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(samples.size())) << "a sample of a row that needs no right";
    EXPECT_EQ(race.file("RUN5K.DTA"), data);
    EXPECT_EQ(nobody.request("Ping"), "RUN5K") << "still served";
}

// A write that keeps the record's live flag ("WriteRec|n|keep") edits the record and nothing
// else: it needs the edit right whatever its image's first byte says, never adds, and needs no
// delete right to send a deleted image.
TEST_F(HostileClients, AWriteKeepingTheLiveFlagNeedsTheEditRightAndOnlyThat) {
    auto role = [](const char* name, bool create, bool edit) {
        RoleRecord r = RoleRecord::withoutRights(name);
        r.enter.access = r.browse.access = true;
        r.enter.create = r.browse.create = create;
        r.enter.edit = r.browse.edit = edit;
        return r;
    };
    race.write("QVClients.xml", clientsFileText({{"adder", hashPassword("Add", kTestIterations), "Adder"},
                                                 {"fixer", hashPassword("Fix", kTestIterations), "Fixer"}}));
    race.write("QVRoles.xml", rolesFileText({role("Adder", true, false), role("Fixer", false, true)}));
    startServer();
    RawClient adder(port), fixer(port);
    ASSERT_EQ(logOn(adder, "adder", "Add"), "RUN5K");
    ASSERT_EQ(logOn(fixer, "fixer", "Fix"), "RUN5K");
    const int records = race.recordCount();
    const std::string renamed = qvtest::sessionRecord("101", "JOHN RENAMED", "M");
    const std::string deleted = "\\" + renamed.substr(1);
    auto write = [](RawClient& c, const std::string& request, const std::string& image) {
        const std::string first = c.request(request);
        return first == "ACK" ? c.request(image) : "before the image: " + first;
    };

    const std::string data = race.file("RUN5K.DTA");
    EXPECT_EQ(write(adder, "WriteRec|1|keep", renamed), "NAK") << "an edit by a role that may only add";
    EXPECT_EQ(write(adder, "WriteRec|" + std::to_string(records) + "|keep", renamed), "NAK") << "an add";
    EXPECT_EQ(write(fixer, "WriteRec|1", deleted), "NAK") << "a delete by a role that may not delete";
    EXPECT_EQ(race.file("RUN5K.DTA"), data);
    EXPECT_EQ(race.recordCount(), records);

    ASSERT_TRUE(race.record(1)[0] != '\\');
    EXPECT_EQ(write(fixer, "WriteRec|1|keep", deleted), "ACK");
    EXPECT_EQ(race.record(1), renamed) << "edited, and live as it was";
    EXPECT_EQ(fixer.request("Ping"), "RUN5K");
}

// A list kept where older servers kept it, "<role>.ini" in the race folder, limits the role
// still: it is moved into the lists' folder; one under a name the race uses itself is copied.
TEST_F(HostileClients, RoleListsWhereOlderServersKeptThemStillLimitTheRole) {
    race.remove("Roles/Viewer.ini");
    race.write("Viewer.ini", "RES\r\n");
    race.write("5K.INI", "AWARDS\r\n");
    startServer();
    RawClient viewer(port);
    ASSERT_EQ(logOn(viewer, "viewer", "Look"), "RUN5K");
    EXPECT_EQ(listings(viewer), "RES.lst\r\n\r\n\r\n\x04");
    EXPECT_EQ(viewer.request("DoThisFile|AWARDS.lst|0"), "Cancel|Your role may not run AWARDS.lst");
    EXPECT_EQ(race.file("Roles/Viewer.ini"), "RES\r\n");
    EXPECT_FALSE(fs::exists(race.dir() / "Viewer.ini")) << "moved";

    // An event's own file of the same name stays where the event needs it.
    EXPECT_EQ(readRoleList("5K"), std::vector<std::string>{"AWARDS"});
    EXPECT_EQ(race.file("5K.INI"), "AWARDS\r\n");
    EXPECT_EQ(race.file("Roles/5K.ini"), "AWARDS\r\n");
}

// Junk before the log-on: refused, logged at most once a second with a count, and the
// connection closed after kMostRefusalsBeforeLogOn refusals.
TEST_F(HostileClients, JunkBeforeTheLogOnCostsOneLineASecondAndEndsTheConnection) {
    qvtest::TempDir logs;
    {
        qvtest::ScopedCurrentDir cwd(logs.path());
        ASSERT_EQ(Log::CreateInstance(), 0);
        startServer();
        RawClient junk(port);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= kMostRefusalsBeforeLogOn; ++i)
            EXPECT_EQ(junk.request("\x01junk " + std::string(300, 'x') + std::to_string(i)), "NAK") << i;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
        EXPECT_TRUE(junk.closedByServer());
        RawClient next(port);
        EXPECT_EQ(next.request("Ping"), "RUN5K") << "others are served";
        stopRaceServer();
        Log::DestroyInstance();

        int refused = 0, closed = 0;
        const std::string file = (logs.path() / "Logs" / (Log::timeStamp("%F") + "_quoravel.log")).string();
        for (const std::string& line : qvtest::decryptLines(qvtest::splitRecords(qvtest::readFile(file)))) {
            if (line.find("Refused \"?junk xxx") != std::string::npos) {
                ++refused;
                EXPECT_LT(line.size(), 300u) << "the peer's text is cut: " << line;
            }
            if (line.find("10 requests refused before log-on") != std::string::npos) ++closed;
        }
        EXPECT_GE(refused, 1);
        EXPECT_LE(refused, 2 + seconds.count()) << "at most one line a second";
        EXPECT_EQ(closed, 1);
    }
}

// A workstation's TLS end of a connection, made here so that the test can send what a real
// workstation never would: a record that arrives byte by byte.
class TlsTestPeer {
public:
    explicit TlsTestPeer(int port) : raw_(port) {
        context_ = SSL_CTX_new(TLS_client_method());
        ssl_ = SSL_new(context_);
        SSL_set_verify(ssl_, SSL_VERIFY_NONE, nullptr);
        SSL_set_fd(ssl_, raw_.fd);
    }
    ~TlsTestPeer() {
        SSL_free(ssl_);
        SSL_CTX_free(context_);
    }
    bool handshake() { return SSL_connect(ssl_) == 1; }
    bool send(const std::string& text) { return SSL_write(ssl_, text.data(), static_cast<int>(text.size())) > 0; }
    std::string request(const std::string& text) {
        if (SSL_write(ssl_, text.data(), static_cast<int>(text.size())) <= 0) return {};
        char buffer[512];
        const int n = SSL_read(ssl_, buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
    // The requests, each a record of its own, go out together in one delivery; the reply.
    std::string requestsAtOnce(const std::vector<std::string>& texts) {
        const int on = 1, off = 0;
        ::setsockopt(raw_.fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on);
        for (const std::string& t : texts) SSL_write(ssl_, t.data(), static_cast<int>(t.size()));
        ::setsockopt(raw_.fd, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
        char buffer[512];
        const int n = SSL_read(ssl_, buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
    std::string exact(size_t n) {
        std::string out;
        char buffer[512];
        while (out.size() < n) {
            const int r = SSL_read(ssl_, buffer, static_cast<int>(std::min(sizeof buffer, n - out.size())));
            if (r <= 0) break;
            out.append(buffer, static_cast<size_t>(r));
        }
        return out;
    }
    // Sends the bytes one every interval, under TLS, until the server ends the connection or
    // the wait is over; how long the server kept the connection, or nullopt when it never ended it.
    std::optional<std::chrono::milliseconds> trickle(const std::string& bytes, std::chrono::milliseconds interval,
                                                     std::chrono::seconds wait) {
        const auto start = std::chrono::steady_clock::now();
        size_t at = 0;
        while (std::chrono::steady_clock::now() - start < wait) {
            if (at < bytes.size() && ::send(raw_.fd, bytes.data() + at++, 1, MSG_NOSIGNAL) < 0) break;
            pollfd p{raw_.fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(interval.count())) > 0) {
                char byte;
                if (::recv(raw_.fd, &byte, 1, 0) <= 0) break;
            }
        }
        const auto kept =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (kept >= wait) return std::nullopt;
        return kept;
    }

private:
    RawClient raw_;
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
};

// A TLS peer that sends slowly is cut off at the log-on time-out, whatever it sends: a
// handshake, a record of its log-on or, once logged on, a record of a request, each byte by
// byte. It is logged once, and the server serves others meanwhile.
TEST_F(HostileClients, ASlowTlsPeerIsCutOffAtTheLogOnTimeOut) {
    qvtest::TempDir logs;
    qvtest::ScopedCurrentDir cwd(logs.path());
    ASSERT_EQ(Log::CreateInstance(), 0);
    ServerSettings settings;
    settings.logonTimeoutSeconds = 2;
    MasterServer server(port, settings);
    server.start();
    ASSERT_TRUE(qvtest::waitUntil([&] { return server.listening(); }, 10s));
    // The header of an application-data record that announces 16,000 bytes, then its bytes.
    const std::string record = std::string("\x17\x03\x03\x3e\x80", 5) + std::string(64, 'x');
    struct Case {
        const char* what;
        bool handshake;
        bool logOn;
        std::string bytes;
    };
    const Case cases[] = {
        {"a handshake", false, false,
         std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + std::string(64, 'r')},
        {"a record before the log-on", true, false, record},
        {"a record after the log-on", true, true, record},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TlsTestPeer peer(port);
        if (c.handshake) {
            ASSERT_TRUE(peer.handshake());
        }
        if (c.logOn) {
            ASSERT_EQ(peer.request("Hello|" + getVersionString()), "LogonRequired");
            ASSERT_EQ(peer.request("Logon|viewer|Look|end"), "Role|Viewer");
            ASSERT_EQ(peer.request("ACK").size(), static_cast<size_t>(protocol::kRoleRecordSize));
            ASSERT_EQ(peer.request("ACK"), "RUN5K");
            std::this_thread::sleep_for(2500ms);  // past the log-on time-out, logged on
        }
        const std::optional<std::chrono::milliseconds> kept = peer.trickle(c.bytes, 300ms, 8s);
        ASSERT_TRUE(kept.has_value()) << "the slow peer kept its connection";
        EXPECT_LT(kept->count(), 4000) << "cut off near the log-on time-out";
        RawClient next(port);
        EXPECT_EQ(next.request("Ping"), "RUN5K") << "others are served";
    }
    server.ShutdownMasterServer();
    Log::DestroyInstance();
    int cutOff = 0;
    const std::string file = (logs.path() / "Logs" / (Log::timeStamp("%F") + "_quoravel.log")).string();
    for (const std::string& line : qvtest::decryptLines(qvtest::splitRecords(qvtest::readFile(file))))
        if (line.find("was cut off") != std::string::npos || line.find("TLS handshake with") != std::string::npos)
            ++cutOff;
    EXPECT_EQ(cutOff, 3) << "each slow peer logged once";
}

// The tries of one machine are checked one at a time, each after the delay of its mistakes
// before it, even at four names at once; the wait for a check does not count against the
// log-on time-out: after four mistakes the owner's right password waits 4 s, twice the
// time-out, and still logs on. Tries at one name sent side by side from several machines are
// answered one at a time, each after the delay of the failures before it.
TEST_F(HostileClients, GuessesAtANameNeitherLockItsOwnerOutNorRunSideBySide) {
    ServerSettings settings;
    settings.logonTimeoutSeconds = 2;
    MasterServer server(port, settings);
    server.start();
    ASSERT_TRUE(qvtest::waitUntil([&] { return server.listening(); }, 10s));
    // Answers to tries sent at once, sorted, counted from when they were sent.
    auto answeredSideBySide = [&](const std::vector<std::pair<std::string, std::string>>& tries) {
        std::vector<std::unique_ptr<RawClient>> clients;
        for (const auto& [from, name] : tries) {
            clients.push_back(std::make_unique<RawClient>(port, "127.0.0.1", from.c_str()));
            EXPECT_EQ(clients.back()->request("Hello|" + getVersionString()), "LogonRequired") << from;
        }
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::chrono::milliseconds> answered(tries.size());
        std::vector<std::thread> waits;
        for (size_t i = 0; i < tries.size(); ++i)
            waits.emplace_back([&, i] {
                EXPECT_EQ(clients[i]->request("Logon|" + tries[i].second + "|Guess|end"), "NAK") << i;
                answered[i] =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            });
        for (std::thread& t : waits) t.join();
        std::sort(answered.begin(), answered.end());
        return answered;
    };
    // 0, 0.5, 1 and 2 s of delay one after another, not side by side.
    std::vector<std::chrono::milliseconds> answered = answeredSideBySide(
        {{"127.0.0.9", "admin"}, {"127.0.0.9", "editor"}, {"127.0.0.9", "nobody"}, {"127.0.0.9", "ghost"}});
    EXPECT_GE(answered.back(), 3200ms);
    EXPECT_GE(answered[2] - answered[1], 800ms);

    RawClient owner(port, "127.0.0.1", "127.0.0.9");
    const auto hello = std::chrono::steady_clock::now();
    ASSERT_EQ(owner.request("Hello|" + getVersionString()), "LogonRequired");
    ASSERT_EQ(owner.request("Logon|admin|Boss|end"), "Role|Admin");
    EXPECT_GE(std::chrono::steady_clock::now() - hello, 3500ms) << "the check waited for the owner's own mistakes";
    owner.send("ACK");
    EXPECT_EQ(owner.exact(protocol::kRoleRecordSize).size(), static_cast<size_t>(protocol::kRoleRecordSize));
    EXPECT_EQ(owner.request("ACK"), "RUN5K") << "the right password logs on";

    answered = answeredSideBySide(
        {{"127.0.0.11", "viewer"}, {"127.0.0.12", "viewer"}, {"127.0.0.13", "viewer"}, {"127.0.0.14", "viewer"}});
    EXPECT_GE(answered.back(), 3200ms);
    EXPECT_GE(answered[2] - answered[1], 800ms);
    server.ShutdownMasterServer();
}

// A right password is answered at once whatever other machines send, and a try whose
// connection closes leaves the queue at once: eight wrong passwords sent at once from one
// machine, and the owner typing for 3 s on another that never logged on before.
TEST_F(HostileClients, GuessesSentAtOnceFromOneMachineDoNotHoldTheOwnerBack) {
    MasterServer server(port, ServerSettings{});
    server.start();
    ASSERT_TRUE(qvtest::waitUntil([&] { return server.listening(); }, 10s));
    std::vector<std::unique_ptr<RawClient>> guesses;
    for (int i = 0; i < 8; ++i) {
        guesses.push_back(std::make_unique<RawClient>(port, "127.0.0.1", "127.0.0.2"));
        ASSERT_EQ(guesses.back()->request("Hello|" + getVersionString()), "LogonRequired") << i;
    }
    for (auto& g : guesses) g->send("Logon|admin|Guess|end");
    RawClient owner(port, "127.0.0.1", "127.0.0.9");
    ASSERT_EQ(owner.request("Hello|" + getVersionString()), "LogonRequired");
    std::this_thread::sleep_for(3s);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(owner.request("Logon|admin|Boss|end"), "Role|Admin");
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 2s) << "answered at once";
    owner.send("ACK");
    EXPECT_EQ(owner.exact(protocol::kRoleRecordSize).size(), static_cast<size_t>(protocol::kRoleRecordSize));
    EXPECT_EQ(owner.request("ACK"), "RUN5K");
    EXPECT_GT(server.shared().throttle.waiting(), 0u) << "the guesses still wait for their turns";
    guesses.clear();
    EXPECT_TRUE(qvtest::waitUntil([&] { return server.shared().throttle.waiting() == 0; }, 2s))
        << "closed tries leave at once";
    server.ShutdownMasterServer();
}

// Many machines guessing at one name, each reconnecting once answered: the owner logs on at
// once while they guess and after they stop; their guesses are answered one at a time.
TEST_F(HostileClients, ManyMachinesGuessingAtANameDoNotHoldTheOwnerBack) {
    MasterServer server(port, ServerSettings{});
    server.start();
    ASSERT_TRUE(qvtest::waitUntil([&] { return server.listening(); }, 10s));
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0};
    std::vector<std::thread> guessers;
    for (int i = 20; i < 30; ++i)
        guessers.emplace_back([&, from = "127.0.0." + std::to_string(i)] {
            while (!stop) {
                RawClient c(port, "127.0.0.1", from.c_str());
                if (c.request("Hello|" + getVersionString()) != "LogonRequired") return;
                c.send("Logon|admin|Guess|end");
                // Waits for the answer until told to stop, then leaves the try.
                pollfd p{c.fd, POLLIN, 0};
                while (!stop && ::poll(&p, 1, 50) == 0) {
                }
                if (!stop && c.receive() == "NAK") ++answered;
            }
        });
    auto ownerLogsOnAtOnce = [&](const char* what) {
        SCOPED_TRACE(what);
        RawClient owner(port, "127.0.0.1", "127.0.0.9");
        ASSERT_EQ(owner.request("Hello|" + getVersionString()), "LogonRequired");
        const auto sent = std::chrono::steady_clock::now();
        ASSERT_EQ(owner.request("Logon|admin|Boss|end"), "Role|Admin");
        EXPECT_LT(std::chrono::steady_clock::now() - sent, 2s);
        owner.send("ACK");
        EXPECT_EQ(owner.exact(protocol::kRoleRecordSize).size(), static_cast<size_t>(protocol::kRoleRecordSize));
        EXPECT_EQ(owner.request("ACK"), "RUN5K");
    };
    std::this_thread::sleep_for(1s);
    ownerLogsOnAtOnce("at 1 s");
    std::this_thread::sleep_for(2s);
    ownerLogsOnAtOnce("at 3 s");
    stop = true;
    for (std::thread& t : guessers) t.join();
    EXPECT_LE(answered.load(), 6) << "0, 0.5, 1, 2 and 4 s apart, not side by side";
    EXPECT_TRUE(qvtest::waitUntil([&] { return server.shared().throttle.waiting() == 0; }, 2s));
    ownerLogsOnAtOnce("once they stopped");
    server.ShutdownMasterServer();
}

// A name server that takes queries and never answers, on a loopback UDP port.
class SilentNameServer {
public:
    explicit SilentNameServer(uint16_t port = 0) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        address_ = qvtest::loopbackAddress(port);
        listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address_), sizeof address_) == 0;
        socklen_t length = sizeof address_;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address_), &length);
    }
    ~SilentNameServer() { ::close(fd_); }
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;
    bool listening() const { return listening_; }

    // A reverse look-up of the dotted address asked of this server, with the resolver's own
    // time-outs (5 s, twice).
    std::string hostNameOf(const std::string& dotted) const {
        in_addr a{};
        if (::inet_pton(AF_INET, dotted.c_str(), &a) != 1) return {};
        const uint32_t n = ntohl(a.s_addr);
        const std::string query = std::to_string(n & 0xFF) + "." + std::to_string((n >> 8) & 0xFF) + "." +
                                  std::to_string((n >> 16) & 0xFF) + "." + std::to_string(n >> 24) + ".in-addr.arpa";
        struct __res_state state {};
        if (res_ninit(&state) != 0) return {};
        state.nscount = 1;
        state.nsaddr_list[0] = address_;
        state.retrans = 5;
        state.retry = 2;
        unsigned char answer[512];
        const int length = res_nquery(&state, query.c_str(), ns_c_in, ns_t_ptr, answer, sizeof answer);
        res_nclose(&state);
        return length > 0 ? "answered" : "";
    }

private:
    int fd_ = -1;
    bool listening_ = false;
    sockaddr_in address_{};
};

// The most connections the system keeps waiting for an accept on the TCP socket listening at
// the port (the kernel's own count, read over its socket-diagnostics link); -1 when none
// listens there.
int listenBacklog(int port) {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return -1;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = 1u << 10;  // listening
    int backlog = -1;
    if (::send(fd, &message, sizeof message, 0) == static_cast<ssize_t>(sizeof message)) {
        alignas(nlmsghdr) char buffer[32768];
        for (bool done = false; !done;) {
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, n); h = NLMSG_NEXT(h, n)) {
                if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                    done = true;
                    break;
                }
                const auto* d = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
                if (ntohs(d->id.idiag_sport) == port) backlog = static_cast<int>(d->idiag_wqueue);
            }
        }
    }
    ::close(fd);
    return backlog;
}

// The clients' names are looked up off the accept loop: with a name server that never
// answers, five workstations logging on at once are all in within a couple of seconds, each
// named by its address; a name that comes names the connection, and names the next
// connection from that address at once. A burst of connections waits to be accepted. CTest
// also runs it in namespaces of its own whose resolver file names this machine's port 53
// (QV_TEST_SILENT_RESOLVER): the look-up is then the system's own.
TEST_F(HostileClients, ASlowNameLookUpHoldsNoConnectionBack) {
    const bool systemResolver = std::getenv("QV_TEST_SILENT_RESOLVER") != nullptr;
    // The look-up may outlive the server (it ends by itself): it keeps its name server.
    auto silent = std::make_shared<SilentNameServer>(systemResolver ? 53 : 0);
    ASSERT_TRUE(silent->listening());
    HostNameLookups::LookUp lookUp = [silent](const std::string& a) { return silent->hostNameOf(a); };
    if (systemResolver) lookUp = [silent](const std::string& a) { return platform::hostNameOf(a); };
    MasterServer server(port, ServerSettings{}, lookUp);
    server.start();
    ASSERT_TRUE(qvtest::waitUntil([&] { return server.listening(); }, 10s));
    // A burst of connections waits to be accepted instead of being dropped (a dropped one
    // tries again only after a second or more): as many as the system allows, up to 4096.
    int most = 4096, system = 0;
    if (std::ifstream in("/proc/sys/net/core/somaxconn"); in >> system && system > 0) most = std::min(system, 4096);
    EXPECT_EQ(listenBacklog(port), most);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<RawClient>> desks(5);
    std::vector<std::thread> logOns;
    std::atomic<int> in{0};
    for (size_t i = 0; i < desks.size(); ++i)
        logOns.emplace_back([&, i] {
            desks[i] = std::make_unique<RawClient>(port, "127.0.0.1", ("127.0.0." + std::to_string(40 + i)).c_str());
            if (logOn(*desks[i], "viewer", "Look") == "RUN5K") ++in;
        });
    for (std::thread& t : logOns) t.join();
    EXPECT_EQ(in.load(), 5);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    for (const MasterServer::ClientLine& line : server.clientLines()) EXPECT_EQ(line.name, line.address);
    server.ShutdownMasterServer();

    MasterServer named(qvtest::freeTcpPort(), ServerSettings{}, [](const std::string& a) {
        return a == "127.0.0.50" ? std::string("desk-50") : std::string();
    });
    named.start();
    ASSERT_TRUE(qvtest::waitUntil([&] { return named.listening(); }, 10s));
    // The name of the newest connection from the address.
    auto nameOf = [&](const char* address) {
        std::string name;
        for (const MasterServer::ClientLine& line : named.clientLines())
            if (line.address == address) name = line.name;
        return name;
    };
    auto first = std::make_unique<RawClient>(named.port(), "127.0.0.1", "127.0.0.50");
    RawClient nameless(named.port(), "127.0.0.1", "127.0.0.51");
    ASSERT_EQ(first->request("Ping"), "RUN5K");
    ASSERT_EQ(nameless.request("Ping"), "RUN5K");
    EXPECT_TRUE(qvtest::waitUntil([&] { return nameOf("127.0.0.50") == "desk-50"; }, 5s));
    first = std::make_unique<RawClient>(named.port(), "127.0.0.1", "127.0.0.50");
    ASSERT_EQ(first->request("Ping"), "RUN5K");
    EXPECT_EQ(nameOf("127.0.0.50"), "desk-50") << "kept for the next connection";
    EXPECT_EQ(nameOf("127.0.0.51"), "127.0.0.51");
    named.ShutdownMasterServer();
}

// Careless and stalled workstations: a "Hello" again long after the log-on logs on anew on the
// same connection; a request sent while a listing waits for an answer cancels the run instead
// of being taken for the answer; an upload that stops half-way ends at the reply time-out and
// leaves nothing; two requests that come in one go are refused together, not answered.
TEST_F(HostileClients, CarelessAndStalledWorkstationsGetClearAnswers) {
    ServerSettings settings;
    settings.logonTimeoutSeconds = 2;
    settings.replyTimeoutSeconds = 2;
    MasterServer server(port, settings);
    server.start();
    ASSERT_TRUE(qvtest::waitUntil([&] { return server.listening(); }, 10s));
    RawClient c(port);
    ASSERT_EQ(logOn(c, "viewer", "Look"), "RUN5K");
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(logOn(c, "editor", "Edit"), "RUN5K") << "another user, past the log-on time-out";
    EXPECT_EQ(c.request("Ping"), "RUN5K");

    race.write("ASK.lst",
               "DESTINATION         ?Output file name\r\nEVENT               5K\r\nFIELD               Name\r\n");
    race.write("NUM.lst", "RECORDS/PAGE        ?Per page\r\nEVENT               5K\r\nFIELD               Name\r\n");
    EXPECT_EQ(c.request("DoThisFile|ASK.lst|0"), "querystr|||DESTINATION|?Output file name");
    EXPECT_EQ(c.request("WriteRec|3"), "Cancel|The answer to the listing's question was not understood");
    EXPECT_EQ(c.request("DoThisFile|NUM.lst|0"), "query|?Per page|RECORDS/PAGE");
    EXPECT_EQ(c.request("WriteRec"), "Cancel|The answer to the listing's question was not understood");
    EXPECT_EQ(c.request("Ping"), "RUN5K") << "the runs said nothing more";
    EXPECT_FALSE(fs::exists(race.dir() / "WriteRec|3"));

    RawClient stalled(port);
    ASSERT_EQ(logOn(stalled, "editor", "Edit"), "RUN5K");
    ASSERT_EQ(stalled.request("sendFile|STALL.lst|1048576|"), "ACK");
    stalled.send(std::string(1024, 'x'));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(stalled.closedByServer());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
    auto stallFiles = [&] {
        int n = 0;
        for (const fs::directory_entry& e : fs::directory_iterator(race.dir().path()))
            n += e.path().filename().string().find("STALL") != std::string::npos;
        return n;
    };
    EXPECT_TRUE(qvtest::waitUntil([&] { return stallFiles() == 0; }, 5s)) << "no file, whole or partial";

    // Two requests, each a record of its own, read one after the other from one delivery.
    TlsTestPeer tls(port);
    ASSERT_TRUE(tls.handshake());
    ASSERT_EQ(tls.request("Hello|" + getVersionString()), "LogonRequired");
    ASSERT_EQ(tls.request("Logon|viewer|Look|end"), "Role|Viewer");
    ASSERT_EQ(tls.request("ACK").size(), static_cast<size_t>(protocol::kRoleRecordSize));
    ASSERT_EQ(tls.request("ACK"), "RUN5K");
    EXPECT_EQ(tls.requestsAtOnce({"GetN_records", "GetN_records"}), "NAK");
    EXPECT_EQ(tls.request("Ping"), "RUN5K") << "nothing more came of the two";
    server.ShutdownMasterServer();
}

// A port that another program holds: said once, where the timer looks, and tried again until
// it is free; then workstations are served.
// A server stopped while it sends a long TLS reply to a workstation that reads no more: the
// connection is cut under the send, whose failure raises no SIGPIPE (which would end the
// program), and the stop ends.
TEST_F(HostileClients, AServerStoppedInTheMiddleOfALongTlsReplyStopsWithoutSigpipe) {
    // SIGPIPE's own action, which ends the process (a library of the tests ignores it).
    struct sigaction ignored {}, fallback {};
    fallback.sa_handler = SIG_DFL;
    ASSERT_EQ(::sigaction(SIGPIPE, &fallback, &ignored), 0);
    race.write("BIG.DTA", std::string(32 * 1024 * 1024, 'b'));
    MasterServer server(port, ServerSettings{});
    server.start();
    ASSERT_TRUE(qvtest::waitUntil([&] { return server.listening(); }, 10s));
    TlsTestPeer tls(port);
    ASSERT_TRUE(tls.handshake());
    ASSERT_EQ(tls.request("Hello|" + getVersionString()), "LogonRequired");
    ASSERT_EQ(tls.request("Logon|viewer|Look|end"), "Role|Viewer");
    ASSERT_EQ(tls.request("ACK").size(), static_cast<size_t>(protocol::kRoleRecordSize));
    ASSERT_EQ(tls.request("ACK"), "RUN5K");
    ASSERT_TRUE(tls.send("GetFile|BIG.DTA"));
    ASSERT_EQ(tls.exact(4).size(), 4u) << "the reply began";
    server.ShutdownMasterServer();
    EXPECT_EQ(server.clientCount(), -1) << "every connection ended";
    ::sigaction(SIGPIPE, &ignored, nullptr);
}

TEST_F(HostileClients, AServerWhosePortIsTakenSaysSoAndListensOnceItIsFree) {
    qvtest::TempDir logs;
    qvtest::ScopedCurrentDir cwd(logs.path());
    ASSERT_EQ(Log::CreateInstance(), 0);
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    MasterServer server(port, ServerSettings{});
    server.start();
    std::this_thread::sleep_for(2500ms);
    EXPECT_FALSE(server.listening());
    ::close(holder);
    ASSERT_TRUE(qvtest::waitUntil([&] { return server.listening(); }, 20s)) << "listens once the port is free";
    RawClient c(port);
    EXPECT_EQ(c.request("Ping"), "RUN5K");
    server.ShutdownMasterServer();
    Log::DestroyInstance();
    int told = 0, listening = 0;
    const std::string file = (logs.path() / "Logs" / (Log::timeStamp("%F") + "_quoravel.log")).string();
    for (const std::string& line : qvtest::decryptLines(qvtest::splitRecords(qvtest::readFile(file)))) {
        told += line.find("cannot listen on port " + std::to_string(port)) != std::string::npos;
        listening += line.find("now listens on port " + std::to_string(port)) != std::string::npos;
    }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(listening, 1);
}

}  // namespace

namespace {

// The tries of one address at names it got wrong are checked one at a time, each after the
// delay its wrong ones earned, whatever other addresses did; a right password forgets the
// address's wrong ones at that name only. Wrong answers at one name go out one at a time, each
// after the name's delay. A try that is abandoned leaves its wait.
TEST(LogonThrottle, AddressesWaitForTheirOwnMistakesAndWrongAnswersTakeTurns) {
    using Clock = LogonThrottle::Clock;
    LogonThrottle throttle;
    auto never = [] { return false; };
    auto checkWait = [&](const std::string& address, const std::string& name) {
        std::optional<LogonThrottle::Check> check = throttle.awaitCheck(address, name, never);
        return check ? check->waited : -1ms;
    };
    // A wrong try: checked in its turn, and the address's turn its answer takes.
    auto wrongTry = [&](const std::string& address, const std::string& name) {
        std::optional<LogonThrottle::Check> check = throttle.awaitCheck(address, name, never);
        return check ? check->failed() : Clock::time_point{};
    };
    // How long after `from` a check of the address's try at the name begins.
    auto checkedAfter = [&](const std::string& address, const std::string& name, Clock::time_point from) {
        std::optional<LogonThrottle::Check> check = throttle.awaitCheck(address, name, never);
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from);
    };
    const Clock::time_point first = wrongTry("192.0.2.1", "desk1");
    const Clock::time_point again = wrongTry("192.0.2.1", "DESK1");
    const Clock::time_point third = wrongTry("192.0.2.1", "desk2");
    EXPECT_GE(again - first, 450ms) << "a name the address got wrong waits for its turn";
    EXPECT_GE(third - again, 950ms) << "a wrong try at another name takes the next turn";
    EXPECT_LT(checkWait("10.0.0.1", "desk1"), 100ms) << "another address is checked at once";
    EXPECT_LT(checkWait("192.0.2.1", "desk9"), 100ms) << "a name the address never got wrong is checked at once";
    {
        std::optional<LogonThrottle::Check> check = throttle.awaitCheck("192.0.2.1", "Desk1", never);
        const auto after = Clock::now() - third;
        EXPECT_GE(after, 1950ms) << "three wrong tries: 2 s";
        EXPECT_LT(after, 3000ms);
        check->succeeded();
    }
    // One more wrong try: with the one at desk2 that makes two (1 s), not four (4 s).
    const Clock::time_point fourth = wrongTry("192.0.2.1", "desk3");
    std::chrono::milliseconds waited = checkedAfter("192.0.2.1", "desk3", fourth);
    EXPECT_GE(waited, 950ms) << "the wrong try at desk2 still counts";
    EXPECT_LT(waited, 2500ms) << "the mistakes at desk1 are forgotten";
    EXPECT_LT(checkWait("192.0.2.1", "desk1"), 100ms) << "desk1 logged on: checked at once again";

    // While an address's try at a name is being checked, its next try at the name waits;
    // another address's does not, nor does the address's try at another name.
    std::optional<LogonThrottle::Check> held = throttle.awaitCheck("192.0.2.2", "desk1", never);
    std::atomic<bool> second{false};
    std::thread next([&] {
        std::optional<LogonThrottle::Check> check = throttle.awaitCheck("192.0.2.2", "DESK1", never);
        second = true;
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_LT(checkWait("192.0.2.3", "desk1"), 100ms);
    EXPECT_LT(checkWait("192.0.2.2", "desk2"), 100ms);
    EXPECT_FALSE(second.load()) << "one try of an address at a name at a time";
    held.reset();
    next.join();

    // Wrong tries at four names checked at once from one address: answered in the address's
    // turns, 0, 0.5, 1 and 2 s apart; then its try at one of them waits 4 s more.
    {
        std::vector<std::optional<LogonThrottle::Check>> checks;
        for (const char* name : {"a", "b", "c", "d"}) checks.push_back(throttle.awaitCheck("192.0.2.4", name, never));
        const auto start = Clock::now();
        std::vector<Clock::time_point> turns;
        for (auto& c : checks) turns.push_back(c->failed());
        EXPECT_LT(turns[0] - start, 100ms);
        EXPECT_GE(turns[1] - turns[0], 450ms);
        EXPECT_GE(turns[2] - turns[1], 950ms);
        EXPECT_GE(turns[3] - turns[2], 1950ms);
        waited = checkedAfter("192.0.2.4", "a", turns[3]);
        EXPECT_GE(waited, 3950ms);
        EXPECT_LT(waited, 5000ms);
    }

    // Four wrong tries at one name from four addresses: answered 0, 0.5, 1 and 2 s apart.
    std::vector<std::chrono::steady_clock::time_point> answered;
    std::mutex mutex;
    std::vector<std::thread> answers;
    for (int i = 0; i < 4; ++i)
        answers.emplace_back([&] {
            std::chrono::milliseconds w{0};
            EXPECT_TRUE(throttle.awaitWrongAnswer("runner", LogonThrottle::Clock::now(), never, w));
            std::lock_guard lock(mutex);
            answered.push_back(std::chrono::steady_clock::now());
        });
    for (std::thread& t : answers) t.join();
    std::sort(answered.begin(), answered.end());
    EXPECT_GE(answered[3] - answered[2], 1900ms);
    EXPECT_GE(answered[2] - answered[1], 950ms);
    EXPECT_GE(answered[1] - answered[0], 450ms);

    // Abandoned tries give up their places at once, at the name and at the address's turn.
    std::atomic<bool> gone{false};
    std::vector<std::thread> abandoned;
    for (int i = 0; i < 3; ++i)
        abandoned.emplace_back([&, i] {
            std::chrono::milliseconds w{0};
            EXPECT_FALSE(throttle.awaitWrongAnswer(
                "runner", LogonThrottle::Clock::now() + (i == 0 ? 60s : 0s), [&] { return gone.load(); }, w));
        });
    EXPECT_TRUE(qvtest::waitUntil([&] { return throttle.waiting() == 3; }, 5s));
    gone = true;
    for (std::thread& t : abandoned) t.join();
    EXPECT_EQ(throttle.waiting(), 0u);
    EXPECT_FALSE(throttle.awaitCheck("192.0.2.9", "desk1", [] { return true; }).has_value());
}

}  // namespace
