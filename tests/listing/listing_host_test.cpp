// A client's run: every question and report goes over its connection in the protocol's words,
// and a lost connection stops the run.

#include "core/registry.h"
#include "core/settings.h"
#include "core/race_state.h"
#include "listing/ftp_hand_off.h"
#include "listing/listing_online_hooks.h"
#include "listing/listing_runner.h"
#include "listing_race_helpers.h"
#include "support/scoped_install.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace qvtest {
namespace {

// A client link that records what was sent and answers from a script; an empty script
// answers as a lost connection.
class FakeLink : public ListingClientLink {
public:
    // The process id keeps the names of two test processes apart, and with them the output files
    // that carry the client's name.
    std::string name = "client" + std::to_string(::getpid());
    std::vector<std::string> sent;
    std::deque<char> answers;
    std::deque<int> ints;
    std::deque<std::string> replies;
    bool lost = false;

    std::string clientName() const override { return name; }
    bool sendText(const std::string& text) override {
        sent.push_back(text);
        return !lost;
    }
    // The question is recorded before the loss is looked at, so a test can see what was asked even
    // when no answer comes. A script that has run out and a set lost flag look the same to the
    // caller.
    std::optional<char> askClient(const std::string& text) override {
        sent.push_back(text);
        if (lost || answers.empty()) return std::nullopt;
        char c = answers.front();
        answers.pop_front();
        return c;
    }
    std::optional<int> receiveInt() override {
        if (lost || ints.empty()) return std::nullopt;
        int v = ints.front();
        ints.pop_front();
        return v;
    }
    std::optional<std::string> receiveReply(size_t) override {
        if (lost || replies.empty()) return std::nullopt;
        std::string r = replies.front();
        replies.pop_front();
        return r;
    }
    bool sendIndexBrowse(const std::vector<int>& records) override {
        sent.push_back("IndexBrowse|" + std::to_string(records.size()));
        return !lost;
    }
    bool mayRead(const std::string&) override { return true; }
};

TEST(RemoteListingHost, QuestionsAndReportsSpeakTheClientProtocol) {
    FakeLink link;
    RemoteListingHost host(link, nullptr);
    // One number question reads two integers: the number itself, 25, and then a status, where 1
    // lets it stand. The last argument does not show up in what is sent.
    link.ints = {25, 1};
    EXPECT_EQ(host.askNumber("?Records per page", "RECORDS/PAGE", "unused"), 25);
    link.replies = {"out.txt"};
    EXPECT_EQ(host.askText("", "", "DESTINATION", "?Output file", "unused"), "out.txt");
    ListingProblem problem;
    problem.message = "Can't find field";
    problem.keyword = "FIELD";
    problem.value = "Nmae";
    link.answers = {'Y', 'y'};
    EXPECT_TRUE(host.reportError(problem));
    EXPECT_FALSE(host.reportError(problem)) << "only 'Y' goes on";
    // The parts are joined with bars, and empty parts keep theirs, so DESTINATION stays the third
    // part after querystr. In an error the keyword is filled with blanks to ten columns before its
    // value: FIELD, five blanks, then Nmae.
    EXPECT_EQ(link.sent, (std::vector<std::string>{
                             "query|?Records per page|RECORDS/PAGE", "querystr|||DESTINATION|?Output file",
                             "error|Can't find field\nFIELD     Nmae", "error|Can't find field\nFIELD     Nmae"}));
}

TEST(RemoteListingHost, ClientStatusZeroOrLostConnectionStopsAQuestion) {
    FakeLink link;
    RemoteListingHost host(link, nullptr);
    link.ints = {25, 0};
    EXPECT_FALSE(host.askNumber("?", "RECORDS/PAGE", "").has_value()) << "the client said stop";
    // Assigning replaces the queue, so here the number is there but the read of the status finds
    // nothing. A number without its status must not be taken as an answer.
    link.ints = {25};
    EXPECT_FALSE(host.askNumber("?", "RECORDS/PAGE", "").has_value()) << "the status never came";
    EXPECT_FALSE(host.askText("", "", "DESTINATION", "?x", "").has_value());
    EXPECT_FALSE(host.reportError(ListingProblem{}));
}

TEST(RemoteListingHost, LostConnectionDuringAClientsRunStopsIt) {
    ListingRace race;
    writeFile(race.path("ASK.lst"),
              "RECORDS/PAGE        ?Per page\nEVENT               5K\nFIELD               Name\n");
    FakeLink link;  // nothing scripted: the connection is gone when the question is asked
    RemoteListingHost host(link, nullptr);
    ListingRunner runner(&host, &race.db());
    // The question mark in front of the RECORDS/PAGE value makes the runner ask before it prints.
    // With no reply the run gives 0, where a finished run gives 1, and no output file is left
    // behind.
    EXPECT_EQ(runner.DoThisFile("ASK.lst", kModePrint), 0);
    ASSERT_FALSE(link.sent.empty());
    EXPECT_EQ(link.sent.front(), "query|?Per page|RECORDS/PAGE");
    EXPECT_FALSE(std::filesystem::exists(runner.getOutputFile()));
}

TEST(RemoteListingHost, ClientRunLeavesItsOutputInItsOwnFile) {
    ListingRace race;
    writeFile(race.path("RES.lst"), "NO PAGE NUMBERS\nEVENT               5K\nFIELD               Name\n");
    FakeLink link;
    link.answers = {'Y'};  // go on past the runner who finished the 5K twice
    RemoteListingHost host(link, nullptr);
    ListingRunner runner(&host, &race.db());
    EXPECT_EQ(runner.DoThisFile("RES.lst", kModeEditor), 1);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(
        link.sent[0],
        "error|The runner with bib number   101 in place 4 in event 5K\nhas already finished in place 2 in event 5K.");
    std::string file = runner.getOutputFile();
    // The client's name stands in front of the temporary file's name, so clients that run listings
    // at the same time do not write over one another.
    EXPECT_NE(file.find(link.name + ".QVTMP$$$.TXT"), std::string::npos);
    EXPECT_NE(readFile(file).find("JONES MARY"), std::string::npos);
    std::filesystem::remove(file);
}

TEST(RemoteListingHost, PlaceholderQuestionsOfAClientsRunGoToThatClient) {
    ListingRace race;
    writeFile(race.path("JSON.lst"),
              "EXTERNAL REPORT TO  runsignup\nEVENT               5K\nFIELD               Name\n");
    static int localDialogs = 0;
    struct Windows : ListingWindows {
        // Reached only if the run asks on the server. It counts the call and still gives an
        // answer, so a wrong turn shows up in the count below.
        std::optional<std::optional<std::string>> askPlaceholder(const std::string&, bool&) override {
            ++localDialogs;
            return std::optional<std::string>("[TIME]");
        }
    } windows;
    auto installed = std::make_unique<qvtest::ScopedInstall<ListingWindows>>(listingWindowsSlot(), windows);
    FakeLink link;
    link.answers = {'Y'};  // go on past the runner who finished the 5K twice
    // One reply for each heading in column order: Place, 5k and Name. The last one, a single 0xff
    // byte, means that the heading is to be ignored, and it ends up in the file as a name with
    // nothing after the equals sign.
    link.replies = {"[PLACE]", "[TIME]", "\xff"};
    RemoteListingHost host(link, nullptr);
    host.setRights({true, true, true});
    ListingRunner runner(&host, &race.db());
    runner.DoThisFile("JSON.lst", kModePrint);
    installed.reset();
    EXPECT_EQ(localDialogs, 0) << "no dialog on the server's screen";
    const std::string choices = "[NAME];[FIRST_NAME];[LAST_NAME];[SPLIT_TIME];[TIME];[CHIP_TIME];[CLOCK_TIME];[PLACE]";
    std::vector<std::string> questions;
    // The link has also recorded the report on the runner who finished twice, so only the
    // placeholder questions are picked out.
    for (const std::string& s : link.sent) {
        if (s.rfind("querystr|Placeholder|", 0) == 0) questions.push_back(s);
    }
    EXPECT_EQ(questions, (std::vector<std::string>{"querystr|Placeholder|" + choices + "|Place|",
                                                   "querystr|Placeholder|" + choices + "|5k|",
                                                   "querystr|Placeholder|" + choices + "|Name|"}));
    EXPECT_EQ(readFile(race.path("RunSignUp_placeholder_mapping.ini")), "Place=[PLACE]\n5k=[TIME]\nName=\n");
}

TEST(RemoteListingHost, APellmarkRacesClientChoosesAResultFieldAndItsIdIsKept) {
    ListingRace race;
    // The middle entry has no fieldId and is left out of the choices. The id of the last one is a
    // number, not a text, and still reaches the mapping file as 77.
    writeFile(race.path("PellmarkMapping.txt"),
              R"({"data": [{"fieldLabel": "Final Time", "fieldId": "ft-1"}, {"fieldLabel": "No id"},)"
              R"( {"fieldLabel": "Full Name", "fieldId": 77}]})");
    writeFile(race.path("JSON.lst"), "EXTERNAL REPORT TO  runsignup\nFIELD               Name\n");
    // Shared by the whole process, so it goes back to 0 after the run; a later test would
    // otherwise run with this platform set.
    raceState().onlineSystem = kPlatformPellmark;
    FakeLink link;
    link.replies = {"Full Name"};
    RemoteListingHost host(link, nullptr);
    host.setRights({true, true, true});
    ListingRunner runner(&host, &race.db());
    runner.DoThisFile("JSON.lst", kModePrint);
    raceState().onlineSystem = 0;
    EXPECT_NE(std::find(link.sent.begin(), link.sent.end(), "querystr|Placeholder|Final Time;Full Name|Name|"),
              link.sent.end());
    EXPECT_EQ(readFile(race.path("RunSignUp_placeholder_mapping.ini")), "Name=77\n");
}

TEST(RemoteListingHost, AClientsAnswerToAPasswordQuestionIsNeverLogged) {
    ListingRace race;
    writeFile(race.path("MAIL.lst"),
              "EMAIL TO            timer@example.org\nEMAIL PASSWORD      ?Password\n"
              "FTP                 ftp.example.org\nFTP PASSWORD        ?FTP password\n"
              "FIELD               Name\n");
    FakeLink link;
    link.replies = {"hunter2", "swordfish"};
    RemoteListingHost host(link, nullptr);
    // The trace is read from the race folder, so that folder is made the current one before
    // tracing is switched on.
    ScopedCurrentDir here(race.path(""));
    Settings.debug = 1;
    ListingRunner runner(&host, &race.db());
    runner.DoThisFile("MAIL.lst", kModePrint);
    Settings.debug = 0;
    const std::string trace = readFile(race.path("Debug.txt"));
    // Without this check an empty or absent trace would pass the next two.
    EXPECT_NE(trace.find("Password"), std::string::npos) << "the question itself is traced";
    EXPECT_EQ(trace.find("hunter2"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("swordfish"), std::string::npos) << trace;
}

TEST(RemoteListingHost, AClientsListingCannotReadASecretFromTheServersSettings) {
    ASSERT_TRUE(openRegKey());
    ASSERT_TRUE(writeRegString("Listing ftp password", "from-the-settings"));
    closeRegKey();
    ListingRace race;
    writeFile(race.path("FTP.lst"),
              "FTP                 ftp.example.org\nFTP PASSWORD        setting:Listing ftp password\n"
              "FIELD               Name\n");
    std::vector<std::string> passwords;
    // Stands in for the real FTP session: it keeps the argument of the password steps and reports
    // a start without connecting. The vector comes in by reference, as a local struct cannot reach
    // the function's own variables.
    struct Outputs : ListingOutputs {
        std::vector<std::string>& passwords;
        explicit Outputs(std::vector<std::string>& p) : passwords(p) {}
        FtpStart startFtpSession(const std::vector<FtpCommand>& steps, int) override {
            for (const FtpCommand& step : steps) {
                if (step.code == FtpCommand::kPassword) passwords.push_back(step.argument);
            }
            return FtpStart::Started;
        }
    } outputs{passwords};
    qvtest::ScopedInstall<ListingOutputs> installed(listingOutputsSlot(), outputs);
    // The same listing runs twice, first for a local host and then for a client, and the two
    // entries in passwords follow that order. The local run gets the stored value; the client's
    // run still reaches the FTP start, but without it.
    RecordingHost local;
    race.runWith(local, "FTP.lst", readFile(race.path("FTP.lst")));
    FakeLink link;
    RemoteListingHost remote(link, nullptr);
    ScopedCurrentDir here(race.path(""));
    ListingRunner runner(&remote, &race.db());
    runner.DoThisFile("FTP.lst", kModePrint);
    EXPECT_EQ(passwords, (std::vector<std::string>{"from-the-settings", ""}));
}

}  // namespace
}  // namespace qvtest
