// Listing runs that the workstation asks of the server: the real server runs a listing of its
// open race and the workstation keeps the same output the server's own run writes; the
// server's questions and notes reach the person at the workstation; a missing listing fails
// cleanly; and names, sizes and counts a hostile server sends keep to the work folder and the
// workstation's limits.

#include "client/core/listing_requests.h"
#include "client/core/tcp_client.h"
#include "core/protocol/listing_replies.h"
#include "core/protocol/wire_ints.h"
#include "core/settings.h"
#include "core/version.h"
#include "listing/listing_host.h"
#include "listing/listing_runner.h"
#include "support/scripted_server_helpers.h"
#include "server/master_server.h"
#include "server/race_server.h"
#include "support/loopback_socket.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"
#include "timing/device_rows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using namespace std::chrono_literals;
using qvtest::expectBytes;
using qvtest::PeerStep;
using qvtest::ScriptedServer;
using qvtest::sendBytes;
namespace fs = std::filesystem;

// What the server's messages showed and asked at the workstation.
struct ListingDesk {
    // Messages of every kind go into one list, each with a prefix for the callback it came
    // through, so a single comparison checks kind, text and order.
    std::vector<std::string> shown;
    std::vector<std::string> asked;
    std::vector<std::vector<int>> browsed;
    // An empty value stands for a person who gives no number, which ends the run. The default of
    // 12 has to match what LocalAnswers gives, or the outputs compared in ListingRuns could differ
    // in their page length.
    std::optional<int> number = 12;
    std::string answerText = "7";

    // The callbacks capture this desk by pointer, so it must outlive the run they are passed to. A
    // test changes number or answerText beforehand, and the callbacks read them when a question
    // arrives.
    ListingRunQuestions questions() {
        ListingRunQuestions q;
        // True means go on, which the server gets as "Y".
        q.okCancel = [this](const std::string& text) {
            shown.push_back("error: " + text);
            return true;
        };
        q.warn = [this](const std::string& text) { shown.push_back("warn: " + text); };
        q.inform = [this](const std::string& text) { shown.push_back("inform: " + text); };
        q.askNumber = [this](const std::string& question, const std::string& second) {
            asked.push_back(question + "|" + second);
            return number;
        };
        // The four parts are joined again with separators, so the record equals the message
        // without its first word: "querystr|||.Prompt|?Name" is kept as "||.Prompt|?Name".
        q.askText = [this](const std::string& t1, const std::string& t2, const std::string& keyword,
                           const std::string& value) -> std::optional<std::string> {
            asked.push_back(t1 + "|" + t2 + "|" + keyword + "|" + value);
            return answerText;
        };
        q.browseListing = [this](const std::vector<int>& records) { browsed.push_back(records); };
        return q;
    }
};

// The server's own run of a listing: the run a client's request makes, with every question
// answered as the desk answers it, on this process's race.
class LocalAnswers : public ListingClientLink {
public:
    std::string clientName() const override { return "server-own"; }
    bool sendText(const std::string&) override { return true; }
    std::optional<char> askClient(const std::string&) override { return 'Y'; }
    // A number question is answered with two integers, the number and then 1 for "given". Calls
    // therefore alternate: the first returns 12, the second 1, the third 12 again. An odd number
    // of reads would put later answers out of step.
    std::optional<int> receiveInt() override { return ints_++ % 2 == 0 ? 12 : 1; }
    std::optional<std::string> receiveReply(size_t) override { return std::string("ACK"); }
    bool sendIndexBrowse(const std::vector<int>&) override { return true; }
    bool mayRead(const std::string&) override { return true; }

private:
    int ints_ = 0;
};

// Runs the listing in this process on the same open race, and returns the text of the file it
// wrote. The file is removed after reading so that no run leaves output behind for the next. A run
// that does not return 1 yields "(no output)", which shows up as a plain mismatch in the caller's
// comparison.
std::string serversOwnOutput(qvtest::SessionRace& race, const std::string& listing, int mode) {
    LocalAnswers answers;
    RemoteListingHost host(answers, nullptr);
    ListingRunner runner(&host, &race.db());
    if (runner.DoThisFile(listing, mode) != 1) return "(no output)";
    std::string file = runner.getOutputFile();
    std::string text = qvtest::readFile(file);
    fs::remove(file);
    return text;
}

// The common body of the three listings in the fixture. ASK.lst puts a question before it and
// WITHINC.lst an include of GONE.lst, which is never written.
constexpr const char* kResultsListing = "NO PAGE NUMBERS\nEVENT               5K\nFIELD               Name\n";

// Runs the real race server inside the test process on a free port and logs a client on to it over
// the loopback address. Both ends share the one race, which is what lets a test compare a remote
// run with serversOwnOutput.
class ListingRuns : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(race.open());
        race.write("RES.lst", kResultsListing);
        race.write("ASK.lst", std::string("RECORDS/PAGE        ?Per page\n") + kResultsListing);
        race.write("WITHINC.lst", std::string(".include            GONE.lst\n") + kResultsListing);
        fs::create_directories(work);
        port = qvtest::freeTcpPort();
        startRaceServer(race.master(), port);
        // The server has to be listening before the client is built, since the client's connection
        // is checked straight afterwards. The lambda also copes with there being no server object
        // yet.
        ASSERT_TRUE(qvtest::waitUntil([] { return raceServer() && raceServer()->listening(); }, 10s));
        link = std::make_unique<TCPClient>("127.0.0.1", port);
        ASSERT_TRUE(link->connected()) << link->lastError();
        LogonQuestions trusting;
        trusting.trustServer = [](const std::string&, const std::string&) { return true; };
        ASSERT_EQ(link->Hello(getVersionString(), "", trusting), TCPClient::LogonStatus::Ok);
    }
    // The link is closed first, while its server still runs. Left to the member's own destruction,
    // it would outlive the server.
    void TearDown() override {
        link.reset();
        stopRaceServer();
        stopDeviceRows();
    }

    // The order of these members matters: the current folder is changed once the temporary folder
    // exists, and is changed back before that folder is destroyed, because members are destroyed
    // in reverse.
    qvtest::TempDir dir;
    // The server writes browser output into its current folder.
    qvtest::ScopedCurrentDir cwd{dir.path()};
    qvtest::SessionRace race;
    fs::path work = dir / "work";
    int port = 0;
    std::unique_ptr<TCPClient> link;
};

TEST_F(ListingRuns, TheWorkstationKeepsTheOutputOfTheServersOwnRunInEachMode) {
    struct Case {
        const char* name;
        int mode;
        const char* listing;
        const char* local;
    };
    // Print and editor output share a local name, and only the browser case ends in HTML. The last
    // case must give the same bytes as the server's own run although a question was answered on
    // the way.
    static const Case cases[] = {
        {"editor", kModeEditor, "RES.lst", "QVTMP$$$.TXT"},
        {"printer", kModePrint, "RES.lst", "QVTMP$$$.TXT"},
        {"browser", kModeBrowser, "RES.lst", "QVTMP$$$.HTML"},
        {"a question on the way", kModeEditor, "ASK.lst", "QVTMP$$$.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode is carried by two flags: toEditor for the editor, html for the browser, and
        // neither for the printer.
        PrtCtl asked;
        asked.toEditor = c.mode == kModeEditor;
        asked.html = c.mode == kModeBrowser;
        ListingDesk desk;
        ListingRunEnd end;
        ASSERT_EQ(DoThisFile(*link, c.listing, asked, work, desk.questions(), end), ListingRunStatus::Ok);
        ASSERT_EQ(end.output, work / c.local);
        const std::string received = qvtest::readFile(end.output);
        EXPECT_NE(received.find("SMITH"), std::string::npos) << received;
        // Compared byte for byte. For ASK.lst this holds only because both sides answer the
        // question with 12.
        EXPECT_EQ(received, serversOwnOutput(race, c.listing, c.mode));
        ASSERT_TRUE(end.prt.has_value());
        // The settings that come back must name the file as it was stored in the work folder, not
        // the path the server wrote to.
        EXPECT_EQ(end.prt->destination, end.output.string()) << "the server's folders mean nothing here";
        EXPECT_EQ(end.prt->html, c.mode == kModeBrowser);
        if (std::string(c.listing) == "ASK.lst") {
            EXPECT_EQ(desk.asked, std::vector<std::string>{"?Per page|RECORDS/PAGE"});
        }
        // Several cases use the same local name, so a file left here could let a later case pass
        // on old output.
        fs::remove(end.output);
    }
    // The link is in step after every run.
    EXPECT_TRUE(link->Ping());
    // Bytes left over from an earlier run would be taken for the reply to this later request, so a
    // correct name shows that nothing was left unread.
    EXPECT_EQ(link->databaseName(), "RUN5K");
}

// A warning ends the workstation's run; the server sends nothing more of that run, so the
// next request is answered in step.
TEST_F(ListingRuns, AMissingListingFailsCleanlyAndItsWarningReachesTheDesk) {
    for (const char* listing : {"NOPE.lst", "WITHINC.lst"}) {
        SCOPED_TRACE(listing);
        // WITHINC.lst itself exists, so the warning has to name the file it includes.
        const std::string missing = std::string(listing) == "NOPE.lst" ? "NOPE.lst" : "GONE.lst";
        ListingDesk desk;
        ListingRunEnd end;
        PrtCtl asked;
        asked.toEditor = true;
        // A run ended by a warning still returns Ok. What tells it from a run with output is the
        // empty output path and the absent print settings.
        EXPECT_EQ(DoThisFile(*link, listing, asked, work, desk.questions(), end), ListingRunStatus::Ok);
        EXPECT_TRUE(end.output.empty());
        EXPECT_FALSE(end.prt.has_value());
        EXPECT_EQ(desk.shown, std::vector<std::string>{"warn: Warning! Cannot find file: " + missing});
        EXPECT_TRUE(link->Ping());
        EXPECT_EQ(link->databaseName(), "RUN5K");
    }

    // From here the listing's text is fetched instead of the listing being run. The desk only
    // supplies callbacks, since a warning in a fetch comes back through the status and text.
    ListingDesk desk;

    struct Case {
        const char* name;
        const char* listing;
        ListingFileStatus status;
        // For Ok this is just the beginning of the expected text; for the other outcomes it is the
        // whole of it.
        std::string text;
    };
    const Case cases[] = {
        {"a listing of the race", "RES.lst", ListingFileStatus::Ok, "NO PAGE NUMBERS\r\n"},
        {"no such listing", "NOPE.lst", ListingFileStatus::Missing, ""},
        {"a listing whose include is missing", "WITHINC.lst", ListingFileStatus::Warned,
         "Warning! Cannot find file: GONE.lst"},
        {"a name outside the race folder", "../RES.lst", ListingFileStatus::Refused, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        EXPECT_EQ(GetQuoravelFile(*link, c.listing, desk.questions(), text), c.status);
        // The listing was written with "\n" line ends and arrives with "\r\n", so the expected
        // beginning "NO PAGE NUMBERS\r\n" also checks the line end.
        if (c.status == ListingFileStatus::Ok) EXPECT_EQ(text.substr(0, c.text.size()), c.text);
        else EXPECT_EQ(text, c.text);
        EXPECT_TRUE(link->Ping()) << "in step after the reply";
    }

    std::optional<std::vector<std::string>> names = getLstFiles(*link);
    ASSERT_TRUE(names.has_value());
    // The names must come in this order, and the missing GONE.lst must not appear among them.
    EXPECT_EQ(*names, (std::vector<std::string>{"ASK.lst", "RES.lst", "WITHINC.lst"}));
    EXPECT_TRUE(fs::is_empty(work)) << "nothing was kept";
}

// ---- What a hostile or broken server sends ----

std::string zeroBytes(size_t n) { return std::string(n, '\0'); }

// Puts a 4-byte size before the bytes, the form in which the server sends a file: "the output" is
// sent as the number 10 and then its ten characters.
std::string sizedBytes(const std::string& bytes) { return protocol::intBytes(static_cast<int>(bytes.size())) + bytes; }

struct HostileCase {
    const char* name;
    // What the scripted peer plays in order: bytes it must receive and bytes it sends.
    std::vector<PeerStep> transcript;
    ListingRunStatus status;
    std::string kept;  // the file kept in the work folder, empty for none
    // True when the client must end with its link lost. It also tells the loop below not to add a
    // quiet period after the transcript.
    bool lost = false;
    std::vector<std::string> shown = {};
};

TEST(ListingRunTranscripts, NamesSizesAndCountsFromTheServerStayInsideTheWorkstationsLimits) {
    // The print settings block has a fixed size and follows the client's ACK of the output name.
    // It is sent before the file can be fetched.
    const std::string block = zeroBytes(kPrtCtlBlockSize);
    // The exchange of a run with output: request, name, ACK, settings block, fetch, sized file.
    // The client asks for the file by the name exactly as the server gave it; only the name used
    // on the workstation's disk is reduced. The "1" in the request is the editor mode set in the
    // loop.
    auto output = [&](const std::string& name) {
        return std::vector<PeerStep>{expectBytes("DoThisFile|X.lst|1"), sendBytes(name),   expectBytes("ACK"),
                                     sendBytes(block),                  expectBytes("GetFile|" + name),
                                     sendBytes(sizedBytes("the output"))};
    };
    // Names lose their folders and drive, so "../../../outside.txt" is kept as "outside.txt" and
    // "D:drive.txt" as "drive.txt". A name with nothing usable left, such as "/tmp/..", is
    // answered with NAK and the run still ends Ok. A size of 0x7fffffff or a browse count of
    // 99999999 fails the run and loses the link, while a refused fetch leaves the link usable.
    const std::vector<HostileCase> cases = {
        {"a path up out of the work folder", output("../../../outside.txt"), ListingRunStatus::Ok, "outside.txt"},
        {"an absolute path", output("/etc/cron.d/evil"), ListingRunStatus::Ok, "evil"},
        {"a Windows path", output("C:\\Race\\..\\winout.txt"), ListingRunStatus::Ok, "winout.txt"},
        {"a drive and a bare name", output("D:drive.txt"), ListingRunStatus::Ok, "drive.txt"},
        {"a name that is only a folder", {expectBytes("DoThisFile|X.lst|1"), sendBytes("/tmp/.."), expectBytes("NAK")},
         ListingRunStatus::Ok, ""},
        {"untitled output is answered", {expectBytes("DoThisFile|X.lst|1"), sendBytes("untitled.txt"), expectBytes("NAK")},
         ListingRunStatus::Ok, ""},
        {"an output size over the limit",
         {expectBytes("DoThisFile|X.lst|1"), sendBytes("out.txt"), expectBytes("ACK"), sendBytes(block),
          expectBytes("GetFile|out.txt"), sendBytes(protocol::intBytes(0x7fffffff)), qvtest::silence(300)},
         ListingRunStatus::Failed, "", true},
        {"a refused fetch keeps nothing",
         {expectBytes("DoThisFile|X.lst|1"), sendBytes("out.txt"), expectBytes("ACK"), sendBytes(block),
          expectBytes("GetFile|out.txt"), sendBytes("NAK")},
         ListingRunStatus::Ok, ""},
        {"a browse count over the limit",
         {expectBytes("DoThisFile|X.lst|1"), sendBytes("IndexBrowse|99999999"), qvtest::silence(300)},
         ListingRunStatus::Failed, "", true},
        {"no records to browse, then the end",
         {expectBytes("DoThisFile|X.lst|1"), sendBytes("IndexBrowse|0"), expectBytes("ACK"), sendBytes("ACK")},
         ListingRunStatus::Ok, "", false, {"inform: No records to browse"}},
        {"the server cancels",
         {expectBytes("DoThisFile|X.lst|1"), sendBytes("info|Half way"), expectBytes("ACK"),
          sendBytes("Cancel|Stopped|here")},
         ListingRunStatus::Cancelled, "", false, {"warn: Half way", "warn: Stopped|here"}},
        {"the announcer is refused and the server's cancel ends the run",
         {expectBytes("DoThisFile|X.lst|1"), sendBytes("Announce|1|2|3"), expectBytes("NAK"),
          sendBytes("Cancel|The workstation did not take the listing's display")},
         ListingRunStatus::Cancelled, "", false, {"warn: The workstation did not take the listing's display"}},
        {"the server goes away mid-run", {expectBytes("DoThisFile|X.lst|1"), sendBytes("info|Half way")},
         ListingRunStatus::Failed, "", true, {"warn: Half way"}},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        qvtest::TempDir dir;
        const fs::path work = dir / "work";
        fs::create_directories(work);
        // A peer that stays after its transcript, unless the case is its going away.
        std::vector<PeerStep> transcript = c.transcript;
        // The two cases over a limit bring their own silence, so only the server that goes away
        // closes straight after its last message.
        if (!c.lost) transcript.push_back(qvtest::silence(300));
        ScriptedServer peer(transcript, false);
        LinkOptions options;
        options.tls = false;
        // Short, so that a client waiting in vain gives up well inside the 3 s checked below,
        // which is five of these time-outs.
        options.replyTimeout = 600ms;
        TCPClient link("127.0.0.1", peer.port(), options);
        ASSERT_TRUE(link.connected());
        PrtCtl asked;
        asked.toEditor = true;
        ListingDesk desk;
        ListingRunEnd end;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(DoThisFile(link, "X.lst", asked, work, desk.questions(), end), c.status);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
        // finish() returns a description of the first departure from the transcript, and an empty
        // string when the client kept to it.
        EXPECT_EQ(peer.finish(), "");
        EXPECT_EQ(link.lost(), c.lost);
        EXPECT_EQ(desk.shown, c.shown);
        std::vector<std::string> kept;
        // The walk starts at the folder above work, so a file written beside work would show up as
        // an extra entry.
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            kept.push_back(fs::relative(entry.path(), dir.path()).string());
        // A directory iterator gives its entries in no fixed order, so they are sorted before the
        // comparison.
        std::sort(kept.begin(), kept.end());
        // The work folder is itself an entry of the walk and is expected in every case, even when
        // nothing was kept.
        std::vector<std::string> expected = {"work"};
        if (!c.kept.empty()) {
            expected.push_back("work/" + c.kept);
            EXPECT_EQ(end.output, work / c.kept);
            EXPECT_EQ(qvtest::readFile(work / c.kept), "the output");
        } else {
            EXPECT_TRUE(end.output.empty());
        }
        EXPECT_EQ(kept, expected) << "nothing lands outside the work folder";
    }
}

// A size whose first bytes read "NAK" is still a size; "NAK" alone is a refusal; a name that
// would change the request is never sent.
TEST(ListingRunTranscripts, AListingFileReplyTellsARefusalFromASizeThatBeginsLikeOne) {
    // That is 4,931,918 bytes. With the lowest byte first the size is sent as 4E 41 4B 00, and the
    // first three are the letters N, A, K. The client therefore cannot decide on three bytes
    // alone.
    std::string text(0x4B414E, 'x');  // 4-byte size "NAK\0"
    // Guards the premise of the test: with another byte order the size would no longer look like a
    // refusal, and the check on BIG.lst would prove nothing.
    ASSERT_EQ(protocol::intBytes(static_cast<int>(text.size())).substr(0, 3), "NAK");
    // The first request expected is the one for BIG.lst, so if any of the three bad names were
    // sent, the transcript would fail at once. For ASK.lst a question comes where the size would
    // be; the client answers "7" from the desk and then reads the sized text.
    ScriptedServer peer({expectBytes("GetQuoravelFile|BIG.lst"), sendBytes(sizedBytes(text)),
                         expectBytes("GetQuoravelFile|NO.lst"), sendBytes("NAK"),
                         expectBytes("GetQuoravelFile|ASK.lst"), sendBytes("querystr|||.include|?Which file"),
                         expectBytes("7"), sendBytes(sizedBytes("LINE\r\n"))},
                        false);
    LinkOptions options;
    options.tls = false;
    options.replyTimeout = 2s;
    TCPClient link("127.0.0.1", peer.port(), options);
    ListingDesk desk;
    std::string got;
    // A name that would add fields to the request, or holds a line end, is refused unsent.
    for (const std::string& bad : {std::string("A.lst|x"), std::string("A.lst\r\nPing"), std::string(130, 'L')})
        EXPECT_EQ(GetQuoravelFile(link, bad, desk.questions(), got), ListingFileStatus::Refused) << bad;
    EXPECT_EQ(GetQuoravelFile(link, "BIG.lst", desk.questions(), got), ListingFileStatus::Ok);
    EXPECT_EQ(got.size(), text.size());
    got.clear();
    EXPECT_EQ(GetQuoravelFile(link, "NO.lst", desk.questions(), got), ListingFileStatus::Refused);
    EXPECT_EQ(GetQuoravelFile(link, "ASK.lst", desk.questions(), got), ListingFileStatus::Ok);
    EXPECT_EQ(got, "LINE\r\n");
    EXPECT_EQ(desk.asked, std::vector<std::string>{"||.include|?Which file"});
    const std::string failure = peer.finish();
    // The failure text is cut to 200 characters, as this transcript holds a reply of several
    // megabytes.
    EXPECT_TRUE(failure.empty()) << failure.substr(0, 200);
    EXPECT_FALSE(link.lost());
}

}  // namespace

namespace {

// What the person answers to a question of the run is sent, never written to the debug log.
TEST(ListingRunTranscripts, AnAnswerToAPasswordQuestionStaysOutOfTheDebugLog) {
    qvtest::TempDir dir;
    // The debug log is written to the current folder, so the test moves into its own and finds
    // Debug.txt there.
    qvtest::ScopedCurrentDir cwd{dir.path()};
    // Settings is shared by the whole process. The old value is put back right after the run, and
    // no check that could leave the test early stands in between.
    const int debugBefore = Settings.debug;
    Settings.debug = 1;
    ScriptedServer peer({expectBytes("DoThisFile|MAIL.lst|0"), sendBytes("querystr|||EMAIL PASSWORD|?Password"),
                         expectBytes("Hush123"), sendBytes("ACK"), qvtest::silence(300)},
                        false);
    LinkOptions options;
    options.tls = false;
    TCPClient link("127.0.0.1", peer.port(), options);
    ListingDesk desk;
    desk.answerText = "Hush123";
    ListingRunEnd end;
    EXPECT_EQ(DoThisFile(link, "MAIL.lst", PrtCtl(), dir / "work", desk.questions(), end), ListingRunStatus::Ok);
    Settings.debug = debugBefore;
    EXPECT_EQ(peer.finish(), "");
    const std::string log = qvtest::readFile(dir / "Debug.txt");
    // Shows that logging was on and reached this run. Without it, the missing answer in the next
    // check could simply mean an empty log.
    EXPECT_NE(log.find("DoThisFile|MAIL.lst|0"), std::string::npos) << "the run was logged";
    EXPECT_EQ(log.find("Hush123"), std::string::npos) << log;
}

}  // namespace

namespace {

// The main window's keep-alive ticks while a box of the run is open, on the thread that holds
// the link for the run: the link is busy, not idle, and the tick returns at once.
TEST(ListingRunTranscripts, AKeepAliveTickInsideABoxOfTheRunDoesNotWaitForTheLink) {
    ScriptedServer peer({expectBytes("DoThisFile|X.lst|0"), sendBytes("error|Go on?"), expectBytes("Y"),
                         sendBytes("ACK"), qvtest::silence(300)},
                        false);
    LinkOptions options;
    options.tls = false;
    // Held by a bare pointer because the detached thread may still be using it when the test gives
    // up. It is deleted only once the run has ended.
    auto* link = new TCPClient("127.0.0.1", peer.port(), options);
    // Shared with the thread, so the promise stays alive for a late result even after the test has
    // returned.
    auto done = std::make_shared<std::promise<ListingRunStatus>>();
    std::future<ListingRunStatus> run = done->get_future();
    // Detached because joining a run that waits for its own link would hang the whole test
    // program. The wait of 10 s on the future turns that into a failure.
    std::thread([link, done] {
        ListingRunQuestions q;
        // Two ticks in a row, since it takes two for an idle link to have a ping due. Both must
        // return true for the box to be answered "Y"; a ping actually sent would break the
        // transcript as well.
        q.okCancel = [link](const std::string&) { return link->pingIfIdle() && link->pingIfIdle(); };
        ListingRunEnd end;
        done->set_value(DoThisFile(*link, "X.lst", PrtCtl(), "/nonexistent", q, end));
    }).detach();
    if (run.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "the run waited for its own link";
        return;  // the link stays with the stuck run
    }
    EXPECT_EQ(run.get(), ListingRunStatus::Ok);
    EXPECT_EQ(peer.finish(), "");
    EXPECT_FALSE(link->lost());
    // DoThisFile, the thread's last use of the link, returned before the result was set, so
    // nothing uses the link any more.
    delete link;
}

}  // namespace

namespace {

// The answers to the run's questions, as the server reads them.
TEST(ListingRunTranscripts, QuestionsAreAnsweredInTheFormTheServerReads) {
    using protocol::intBytes;
    struct Case {
        const char* name;
        std::string question;
        std::optional<int> number;
        std::string text;
        std::string answer;  // the bytes the server reads
        // False when the client ends the run itself after its answer. The peer then sends no ACK,
        // as nobody would read it.
        bool goesOn;         // the server's next message is read
        std::vector<std::string> asked;
    };
    // A number is answered with two integers, the value and 1, or 0 and 0 when none was given.
    // "query|25|..." carries its own number, so 25 is sent and the desk's 12 is not asked for. A
    // text goes as bare characters: an empty one becomes a single blank so that the server has
    // something to read, and 50 characters for .Prompt are cut to 35.
    const std::vector<Case> cases = {
        {"a plain number is its own answer", "query|25|RECORDS/PAGE", 12, "", intBytes(25) + intBytes(1), true, {}},
        {"a number from the desk", "query|?Per page|RECORDS/PAGE", 12, "", intBytes(12) + intBytes(1), true,
         {"?Per page|RECORDS/PAGE"}},
        {"no number ends the run", "query|?Per page|RECORDS/PAGE", std::nullopt, "", intBytes(0) + intBytes(0), false,
         {"?Per page|RECORDS/PAGE"}},
        {"an empty text is a blank", "querystr|A|B|TITLE|?x", 12, "", " ", true, {"A|B|TITLE|?x"}},
        {"a long prompt answer is cut", "querystr|||.Prompt|?Name", 12, std::string(50, 'n'), std::string(35, 'n'),
         true, {"||.Prompt|?Name"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PeerStep> transcript = {expectBytes("DoThisFile|X.lst|0"), sendBytes(c.question),
                                            expectBytes(c.answer)};
        if (c.goesOn) transcript.push_back(sendBytes("ACK"));
        transcript.push_back(qvtest::silence(300));
        ScriptedServer peer(transcript, false);
        LinkOptions options;
        options.tls = false;
        options.replyTimeout = 2s;
        TCPClient link("127.0.0.1", peer.port(), options);
        ListingDesk desk;
        desk.number = c.number;
        desk.answerText = c.text;
        ListingRunEnd end;
        // Each of these runs ends Ok, even the one without a number. No output is ever announced,
        // so the folder that does not exist is not needed.
        EXPECT_EQ(DoThisFile(link, "X.lst", PrtCtl(), "/nonexistent", desk.questions(), end), ListingRunStatus::Ok);
        EXPECT_EQ(desk.asked, c.asked);
        EXPECT_EQ(peer.finish(), "");
        // Compares everything the peer received, so bytes sent after the expected answer, such as
        // the cut-off rest of a long text, are caught too.
        EXPECT_EQ(peer.received(), "DoThisFile|X.lst|0" + c.answer) << "nothing more than the answer";
        EXPECT_FALSE(link.lost());
    }
}

}  // namespace
