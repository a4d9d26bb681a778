// The workstation opens the server's race: its files are fetched into the work folder (the
// server's secrets left out), the race is loaded from them, saved files go back to the
// server, and the race's close deletes the copies. File replies the real server never gives
// (hostile names, sizes beyond the cap, a reply cut off) are played by a scripted server.

#include "client/core/client_race.h"
#include "client/core/client_settings.h"
#include "client/core/file_requests.h"
#include "client/core/listing_requests.h"
#include "client/core/remote_race_files.h"
#include "client/core/tcp_client.h"
#include "core/protocol/file_replies.h"
#include "core/protocol/wire_ints.h"
#include "core/race_keys.h"
#include "core/race_paths.h"
#include "core/version.h"
#include "racedb/race_events.h"
#include "racedb/race_files.h"
#include "racedb/results_store.h"
#include "support/scripted_server_helpers.h"
#include "server/clients_table.h"
#include "server/password_hash.h"
#include "server/roles_table.h"
#include "support/served_race_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using qvtest::plainLink;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qvtest::expectBytes;
using qvtest::sendBytes;

const std::string kHelloRequest = "Hello|" + getVersionString();

std::unique_ptr<TCPClient> logOnPlain(int port, std::chrono::milliseconds timeout = 10s) {
    auto link = std::make_unique<TCPClient>("127.0.0.1", port, plainLink(timeout));
    EXPECT_EQ(link->Hello(getVersionString(), "", LogonQuestions{}), TCPClient::LogonStatus::Ok) << link->lastError();
    return link;
}

std::vector<std::string> workFiles(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ClientRaceOpen : public ::testing::Test {
protected:
    qvtest::ScopedCacheFolder cache;
    qvtest::ServedRace server;
};

TEST_F(ClientRaceOpen, TheRaceIsFetchedIntoTheWorkFolderLoadedAndItsCopiesGoAtClose) {
    // The server's rules hold its text-message key; the client never sees it.
    qvtest::writeFile(server / "RUN5K.INI",
                      qvtest::readFile(server / "RUN5K.INI") + "SMS API KEY         SERVERKEY77\r\n");
    ASSERT_TRUE(server.start());
    auto link = logOnPlain(server.port());
    const fs::path work = clientWorkFolder("127.0.0.1", server.port());
    ASSERT_TRUE(work.string().starts_with(cache.path().string())) << work;

    ClientRace race;
    ASSERT_EQ(race.open(*link), ClientRace::OpenStatus::Ok);
    EXPECT_TRUE(race.isOpen());
    EXPECT_EQ(raceFolder, work.string() + "/");
    EXPECT_EQ(raceName, "RUN5K");
    // The race is loaded as the engine loads it: its two events are here.
    EXPECT_EQ(raceEvents().count(), 2);
    // The form was read and its copy deleted; the rules came without the secret.
    const std::vector<std::string> copies = workFiles(work);
    EXPECT_EQ(std::count(copies.begin(), copies.end(), "RUN5K.frm"), 0);
    EXPECT_EQ(std::count(copies.begin(), copies.end(), "Events.xml"), 1);
    ASSERT_EQ(std::count(copies.begin(), copies.end(), "RUN5K.ini"), 1);
    const std::string rules = qvtest::readFile(work / "RUN5K.ini");
    EXPECT_NE(rules.find("RACE NAME"), std::string::npos);
    EXPECT_EQ(rules.find("SERVERKEY77"), std::string::npos);

    // A template's mail password stays on the server; a line naming a setting is no secret.
    qvtest::writeFile(server / "label.txt",
                      "EMAIL SERVER        mail.example\r\nEMAIL PASSWORD      hunter2\r\n"
                      "email apikey=KEY-9\r\nEMAIL PASSWORD      setting:Mail password\r\n");
    EXPECT_EQ(qvtest::readFile(raceFiles().openForReading("label.txt")),
              "EMAIL SERVER        mail.example\r\nEMAIL PASSWORD      setting:Mail password\r\n");

    // A listing whose include is missing: the server's loader warns, the link stays in step.
    qvtest::writeFile(server / "A.LST", "HEADER\r\n.include MISSING.LST\r\nLINE\r\n");
    ASSERT_EQ(remoteRaceFiles()->fetch("A.LST", true), FileStatus::Ok);
    EXPECT_NE(qvtest::readFile(work / "A.LST").find("LINE\r\n"), std::string::npos);
    EXPECT_TRUE(link->Ping());

    // A race file is fetched on demand; a saved one goes to the server and its copy goes.
    qvtest::writeFile(server / "notes.txt", "from the server\r\n");
    const std::string notes = raceFiles().openForReading("notes.txt");
    ASSERT_EQ(notes, (work / "notes.txt").string());
    EXPECT_EQ(qvtest::readFile(notes), "from the server\r\n");
    const std::string saved = raceFiles().pathForWriting("saved.lst");
    ASSERT_EQ(fs::path(saved).parent_path(), work);
    qvtest::writeFile(saved, "HEADER\r\n");
    EXPECT_TRUE(raceFiles().save("saved.lst"));
    EXPECT_EQ(qvtest::readFile(server / "saved.lst"), "HEADER\r\n");
    EXPECT_FALSE(fs::exists(saved));
    // Names that lead out of the race are refused.
    EXPECT_EQ(raceFiles().openForReading("../RUN5K.INI"), "");
    EXPECT_EQ(raceFiles().pathForWriting("/etc/passwd"), "");

    race.close();
    EXPECT_FALSE(race.isOpen());
    EXPECT_EQ(workFiles(work), std::vector<std::string>{}) << "the work copies are deleted at close";
    EXPECT_EQ(raceFolder, "");
    // The race files are the local ones again.
    EXPECT_EQ(raceFiles().openForReading("notes.txt"), "");
}

// A race whose events are in the older "EVENTS" file only opens with those events, and the
// copy goes once they are read.
TEST_F(ClientRaceOpen, ARaceWithTheOlderEventsFileOpensWithItsEvents) {
    fs::remove(server / "Events.xml");
    qvtest::writeFile(server / "EVENTS", "Start START\r\n5K FIN\r\n");
    ASSERT_TRUE(server.start());
    auto link = logOnPlain(server.port());
    ClientRace race;
    ASSERT_EQ(race.open(*link), ClientRace::OpenStatus::Ok);
    std::vector<std::string> names;
    for (EventResults* e : raceEvents().all()) names.push_back(e->name);
    EXPECT_EQ(names, (std::vector<std::string>{"Start", "5K"}));
    const std::vector<std::string> copies = workFiles(clientWorkFolder("127.0.0.1", server.port()));
    EXPECT_EQ(std::count(copies.begin(), copies.end(), "EVENTS"), 0);
    // The events are the server's: a finish set there is read here.
    EventResults* finish = raceEvents().byName("5K");
    ASSERT_NE(finish, nullptr);
    EXPECT_GT(finish->getN_bibs(), 0);
}

// A file the workstation fetched without the server's secret lines and sends back edited
// keeps them on the server; a secret line the workstation typed is kept as typed.
TEST_F(ClientRaceOpen, AFileSavedBackKeepsTheServersSecretLines) {
    struct SaveCase {
        const char* name;
        const char* file;
        std::string stored;
        std::string from, to;  // the workstation's edit of its copy
        std::string kept;      // the server's file afterwards
    };
    const std::vector<SaveCase> cases = {
        {"rules edited around the key", "RUN5K.INI",
         "RACE NAME  Spring\r\nSMS API KEY         K-1\r\nSMS FROM PHONE 555\r\n", "555", "777",
         "RACE NAME  Spring\r\nSMS API KEY         K-1\r\nSMS FROM PHONE 777\r\n"},
        {"a line added above a listing's first line", "MAIL.lst",
         "EMAIL PASSWORD      hunter2\r\nEMAIL TO            Name\r\nFIELD Name\r\n", "EMAIL TO",
         "TITLE Mail\r\nEMAIL TO",
         "EMAIL PASSWORD      hunter2\r\nTITLE Mail\r\nEMAIL TO            Name\r\nFIELD Name\r\n"},
        {"a new password typed", "label.txt", "EMAIL SERVER s\r\nEMAIL PASSWORD      hunter2\r\nEND\r\n",
         "END\r\n", "EMAIL PASSWORD      newpass\r\nEND\r\n",
         "EMAIL SERVER s\r\nEMAIL PASSWORD      newpass\r\nEND\r\n"},
        {"a setting named instead", "label2.txt", "EMAIL SERVER s\r\nemail apikey=KEY-9\r\n", "EMAIL SERVER s\r\n",
         "EMAIL SERVER s\r\nEMAIL APIKEY setting:Mail key\r\n",
         "EMAIL SERVER s\r\nEMAIL APIKEY setting:Mail key\r\n"},
        {"the line it followed deleted", "notes.txt", "A\r\nB\r\nSMS API KEY k\nC\r\n", "B\r\n", "",
         "A\r\nC\r\nSMS API KEY k\n"},
        {"the last line without its end", "last.txt", "A\r\nSMS API KEY k", "A\r\n", "A\r\nB",
         "A\r\nSMS API KEY k\r\nB"},
        {"a file without secrets stays as sent", "plain.txt", "A\r\nB\r\n", "B", "EMAIL PASSWORD x",
         "A\r\nEMAIL PASSWORD x\r\n"},
    };
    // Set-up files are replaced by a role that administers the race.
    protocol::RoleRecord admin("Admin");
    admin.administer = 1;
    qvtest::writeFile(server / "QVClients.xml", clientsFileText({{"boss", hashPassword("Secret1", 1000), "Admin"}}));
    qvtest::writeFile(server / "QVRoles.xml", rolesFileText({admin}));
    ASSERT_TRUE(server.start());
    auto link = std::make_unique<TCPClient>("127.0.0.1", server.port(), plainLink(10s));
    LogonQuestions person;
    person.askLogon = [](std::string& name, std::string& password) {
        name = "boss";
        password = "Secret1";
        return true;
    };
    ASSERT_EQ(link->Hello(getVersionString(), "", person), TCPClient::LogonStatus::Ok) << link->lastError();
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir dir;
        qvtest::writeFile(server / c.file, c.stored);
        ASSERT_EQ(GetFile(*link, c.file, dir.path()), FileStatus::Ok);
        std::string copy = qvtest::readFile(dir / c.file);
        EXPECT_EQ(copy.find("hunter2"), std::string::npos);
        const size_t at = copy.find(c.from);
        ASSERT_NE(at, std::string::npos) << copy;
        copy.replace(at, c.from.size(), c.to);
        qvtest::writeFile(dir / c.file, copy);
        ASSERT_EQ(sendFile(*link, dir / c.file, c.file), FileStatus::Ok);
        EXPECT_EQ(qvtest::readFile(server / c.file), c.kept);
    }
}

TEST_F(ClientRaceOpen, ARaceWithoutItsFormDoesNotOpenAndLeavesNothing) {
    // The form goes while the server has its race open.
    ASSERT_TRUE(server.start());
    auto link = logOnPlain(server.port());
    fs::remove(server / "RUN5K.frm");
    ClientRace race;
    EXPECT_EQ(race.open(*link), ClientRace::OpenStatus::NoForm);
    EXPECT_FALSE(race.isOpen());
    EXPECT_EQ(race.formName(), "RUN5K.frm");
    EXPECT_EQ(workFiles(clientWorkFolder("127.0.0.1", server.port())), std::vector<std::string>{});
    EXPECT_EQ(raceFolder, "");
    EXPECT_TRUE(link->connected()) << "the link stays logged on";
}

// One file request against a scripted server, then a "Ping" that must still be in step.
struct FetchCase {
    const char* name;
    std::string serverName;
    std::vector<qvtest::PeerStep> reply;
    FileStatus status;
    const char* keptAs;  // the file in the work folder, or null
    bool inStep;         // the link is still usable
};

TEST(ClientFileTranscripts, FetchedFilesStayInTheWorkFolderAndWithinTheCap) {
    const std::string body = "0123456789";
    const std::string size10 = protocol::intBytes(10);
    auto pieces = qvtest::sendInPieces(size10 + body, 3, 20);
    std::vector<FetchCase> cases = {
        {"a name that climbs out",
         "..\\..\\outside.txt",
         {sendBytes(size10 + body)},
         FileStatus::Ok,
         "outside.txt",
         true},
        {"a name with folders", "/etc/cron.d/job", {sendBytes(size10 + body)}, FileStatus::Ok, "job", true},
        {"a reply split over receives", "split.txt", pieces, FileStatus::Ok, "split.txt", true},
        {"a missing file", "none.txt", {sendBytes(protocol::intBytes(0))}, FileStatus::Missing, nullptr, true},
        {"a refused name", "QVClients.xml", {sendBytes("NAK")}, FileStatus::Refused, nullptr, true},
        {"a size beyond the cap",
         "big.bin",
         {sendBytes(protocol::intBytes(protocol::kMaxFetchedFileSize + 1))},
         FileStatus::LinkFailed,
         nullptr,
         false},
        {"a size beyond the cap, its bytes sent and dropped",
         "big.bin",
         {sendBytes(protocol::intBytes(protocol::kMaxFetchedFileSize + 1) +
                    std::string(static_cast<size_t>(protocol::kMaxFetchedFileSize) + 1, 'z'))},
         FileStatus::TooLarge,
         nullptr,
         true},
        {"a negative size", "neg.bin", {sendBytes(protocol::intBytes(-5))}, FileStatus::LinkFailed, nullptr, false},
        {"a file cut off",
         "cut.txt",
         {sendBytes(size10 + "01234"), qvtest::silence(2000)},
         FileStatus::LinkFailed,
         nullptr,
         false},
    };
    for (const FetchCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir dir;
        const fs::path work = dir / "work";
        fs::create_directories(work);
        std::vector<qvtest::PeerStep> transcript = {expectBytes(kHelloRequest), sendBytes("RUN5K"),
                                                    expectBytes("GetFile|" + c.serverName)};
        transcript.insert(transcript.end(), c.reply.begin(), c.reply.end());
        if (c.inStep) transcript.insert(transcript.end(), {expectBytes("Ping"), sendBytes("RUN5K")});
        qvtest::ScriptedServer peer(transcript, false);
        auto link = logOnPlain(peer.port(), 700ms);
        EXPECT_EQ(GetFile(*link, c.serverName, work), c.status);
        if (c.keptAs) {
            EXPECT_EQ(qvtest::readFile(work / c.keptAs), body);
        }
        EXPECT_EQ(workFiles(work).size(), c.keptAs ? 1u : 0u);
        EXPECT_EQ(dir.outside(), std::vector<std::string>{}) << "nothing written beside the folder";
        EXPECT_EQ(workFiles(dir.path()), std::vector<std::string>{"work"});
        EXPECT_EQ(link->Ping(), c.inStep);
        if (c.inStep) {
            EXPECT_EQ(peer.finish(), "");
        }
    }
}

TEST(ClientFileTranscripts, AFileThatCannotBeWrittenIsAFailureAndListsKeepBareNames) {
    qvtest::TempDir dir;
    const std::string size3 = protocol::intBytes(3);
    qvtest::ScriptedServer peer(
        {expectBytes(kHelloRequest), sendBytes("RUN5K"), expectBytes("GetFile|a.txt"), sendBytes(size3 + "abc"),
         expectBytes("getLstFiles"), sendBytes("RESULTS.LST\r\n../up.lst\r\nAW"), qvtest::pause(30),
         sendBytes("ARDS.lst\r\n\r\n\x04"), expectBytes("Ping"), sendBytes("RUN5K")},
        false);
    auto link = logOnPlain(peer.port());
    EXPECT_EQ(GetFile(*link, "a.txt", dir / "no-such-folder"), FileStatus::NotWritten);
    std::optional<std::vector<std::string>> list = getLstFiles(*link);
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<std::string>{"RESULTS.LST", "AWARDS.lst"}));
    EXPECT_TRUE(link->Ping());
    EXPECT_EQ(peer.finish(), "");
}

TEST(ClientFileTranscripts, AListingFileComesAfterTheServersWarningsAreAnswered) {
    qvtest::TempDir dir;
    const std::string text = "HEADER\r\n";
    qvtest::ScriptedServer peer({expectBytes(kHelloRequest), sendBytes("RUN5K"), expectBytes("GetQuoravelFile|A.LST"),
                                 sendBytes("warn|Warning! Cannot find file: B.LST"), expectBytes("Y"),
                                 sendBytes("warn|Warning! Cannot find file: C.LST"), expectBytes("Y"),
                                 sendBytes(protocol::intBytes(static_cast<int>(text.size())) + text),
                                 expectBytes("GetFile|A.LST"), sendBytes("warn|x")},
                                false);
    auto link = logOnPlain(peer.port(), 700ms);
    EXPECT_EQ(GetQuoravelFile(*link, "A.LST", dir.path()), FileStatus::Ok);
    EXPECT_EQ(qvtest::readFile(dir / "A.LST"), text);
    // Only a listing's loader warns: to "GetFile" it is a broken reply.
    EXPECT_EQ(GetFile(*link, "A.LST", dir.path()), FileStatus::LinkFailed);
    EXPECT_TRUE(link->lost());
    EXPECT_EQ(peer.finish(), "");
}

// The listing file a race fetches goes through the listing exchange: the loader's question
// for an include is answered as Cancel would, and the text still comes.
TEST(ClientFileTranscripts, AListingFileWhoseLoaderAsksIsFetchedIntoTheFolder) {
    qvtest::TempDir dir;
    const std::string text = "LINE\r\n";
    qvtest::ScriptedServer peer({expectBytes(kHelloRequest), sendBytes("RUN5K"), expectBytes("GetQuoravelFile|ASK.LST"),
                                 sendBytes("querystr|||.include|?Which file"), expectBytes(" "),
                                 sendBytes(protocol::intBytes(static_cast<int>(text.size())) + text),
                                 expectBytes("Ping"), sendBytes("RUN5K")},
                                false);
    auto link = logOnPlain(peer.port(), 700ms);
    EXPECT_EQ(GetQuoravelFile(*link, "ASK.LST", dir.path()), FileStatus::Ok);
    EXPECT_EQ(qvtest::readFile(dir / "ASK.LST"), text);
    EXPECT_TRUE(link->Ping());
    EXPECT_EQ(peer.finish(), "");
}

TEST(ClientFileTranscripts, ADatabaseNameThatLeadsElsewhereOpensNoRace) {
    qvtest::ScopedCacheFolder cache;
    for (const char* name : {"../../evil", "a/b", "..", ".hidden"}) {
        SCOPED_TRACE(name);
        qvtest::ScriptedServer peer({expectBytes(kHelloRequest), sendBytes(name), expectBytes("Ping"), sendBytes("X")},
                                    false);
        auto link = logOnPlain(peer.port(), 700ms);
        ClientRace race;
        EXPECT_EQ(race.open(*link), ClientRace::OpenStatus::NoDatabase);
        EXPECT_EQ(raceName, "");
        // Nothing was asked of the server before the next request.
        EXPECT_TRUE(link->Ping());
        EXPECT_EQ(peer.finish(), "");
    }
}

TEST(ClientRaceKeys, EachLetterIsItsKeyInEitherCase) {
    // The rights are the commands' (the table refuses a key the role lacks the right for).
    struct Case {
        int key;
        RaceKey race;
    };
    static const Case cases[] = {
        {'b', RaceKey::Browse},  {'E', RaceKey::EnterNames},     {'l', RaceKey::Listings},
        {'R', RaceKey::Results}, {'q', RaceKey::Close},          {'I', RaceKey::InitializeMenu},
        {'m', RaceKey::MiscMenu}, {'x', RaceKey::None},          {300, RaceKey::None},
        {-1, RaceKey::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(raceKeyFor(c.key), c.race);
        if (c.key >= 0 && c.key < 256 && std::isalpha(c.key)) {
            EXPECT_EQ(raceKeyFor(c.key ^ 0x20), c.race) << "the other case";
        }
    }
}

}  // namespace
