// What a listing may make the system do: commands run without a shell and never for a
// client; a client's listing cannot name files outside the race folder; batch files that
// name themselves stop.

#include "listing/listing_runner.h"
#include "listing_race_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qvtest {
namespace {


bool saidStartingWith(const RecordingHost& host, const std::string& prefix) {
    return std::any_of(host.said.begin(), host.said.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

TEST(ListingSafety, SystemCommandRunsItsWordsWithoutAShell) {
    ListingRace race;
    RecordingHost host;
    race.runWith(host, "CMD.lst", line("SYSTEM COMMAND", "touch one;touch \"two words\""));
    EXPECT_TRUE(std::filesystem::exists(race.path("one;touch")));
    EXPECT_TRUE(std::filesystem::exists(race.path("two words")));
    EXPECT_FALSE(std::filesystem::exists(race.path("one"))) << "a shell would have run a second command";
}

TEST(ListingSafety, FailingSystemCommandIsReported) {
    ListingRace race;
    RecordingHost host;
    race.runWith(host, "CMD.lst", line("SYSTEM COMMAND", "false"));
    EXPECT_TRUE(saidStartingWith(host, "info:Problem executing \"false\""));
}

TEST(ListingSafety, ClientsRunRefusesSystemCommand) {
    ListingRace race;
    RecordingHost host;
    host.remote = true;
    race.runWith(host, "CMD.lst", line("SYSTEM COMMAND", "touch made") + line("EVENT", "5K"));
    EXPECT_TRUE(saidStartingWith(host, "warn:Can not do SYSTEM COMMAND from client"));
    EXPECT_FALSE(std::filesystem::exists(race.path("made")));
}

TEST(ListingSafety, ClientsPathsStayInTheRaceFolder) {
    struct Case {
        const char* statement;
        const char* value;
        bool allowed;
    };
    const Case cases[] = {
        {"DESTINATION", "~inside.txt", true},         {"DESTINATION", "../outside.txt", false},
        {"DESTINATION", "/tmp/outside.txt", false},    {"OUTPUT TO", "../copy.txt", false},
        {"IMPORT", "~../entrants.csv", false},         {"PROCESS INI FILE", "../rules.ini", false},
        {"POINTS TABLE", "/etc/passwd", false},        {"DESTINATION", "sub/../inside2.txt", true},
        {"AGE GRADED", "../grades.txt", false},       {"RESULTS CATEGORY", "../../elsewhere", false},
        {"FTP", "host", true},
    };
    for (const Case& c : cases) {
        ListingRace race;
        RecordingHost host;
        host.remote = true;
        race.runWith(host, "PATH.lst", line(c.statement, c.value) + line("EVENT", "5K") + line("FIELD", "Name"));
        bool refused = saidStartingWith(host, "warn:A client's listing cannot name a file outside the race folder");
        EXPECT_EQ(refused, !c.allowed) << c.statement << " " << c.value;
    }
}

TEST(ListingSafety, ClientsBatchCannotSendItsOutputOutsideTheRaceFolder) {
    ListingRace race;
    RecordingHost host;
    host.remote = true;
    writeFile(race.path("A.lst"), line("EVENT", "5K"));
    race.runWith(host, "@out.lst", line("DESTINATION", "/tmp/elsewhere.txt") + "A.lst\n");
    EXPECT_TRUE(saidStartingWith(host, "warning:A client's listing cannot name a file outside the race folder"));
    RecordingHost second;
    second.remote = true;
    race.runWith(second, "@up.lst", "../A.lst\n");
    EXPECT_TRUE(saidStartingWith(second, "warning:Problem opening file "));
}

TEST(ListingSafety, ClientsListingNameCannotNameAnotherFolder) {
    ListingRace race;
    writeFile(race.path("R.lst"), line("EVENT", "5K"));
    for (const char* name : {"../R.lst", "sub/R.lst", "..\\R.lst"}) {
        RecordingHost host;
        host.remote = true;
        ListingRunner runner(&host, &race.db());
        EXPECT_EQ(runner.DoThisFile(name, kModePrint), 0) << name;
        EXPECT_TRUE(saidStartingWith(host, "warning:Warning! Cannot find file: ")) << name;
    }
}

TEST(ListingSafety, BatchThatNamesItselfStopsAtTheDepthLimit) {
    ListingRace race;
    RecordingHost host;
    writeFile(race.path("@inner.lst"), "@loop.lst\n");
    race.runWith(host, "@loop.lst", "* a batch that runs itself through another\n@inner.lst\n");
    EXPECT_EQ(std::count(host.said.begin(), host.said.end(), "warning:Batch files are nested too deeply: @loop.lst") +
                  std::count(host.said.begin(), host.said.end(), "warning:Batch files are nested too deeply: @inner.lst"),
              1);
}

TEST(ListingSafety, BatchRunsItsListingsIntoItsDestination) {
    ListingRace race;
    RecordingHost host;
    writeFile(race.path("A.lst"), line("NO PAGE NUMBERS") + line("EVENT", "5K") + line("FIELD", "Name"));
    writeFile(race.path("B.lst"), line("NO PAGE NUMBERS") + line("EVENT", "10K") + line("FIELD", "Name"));
    std::string batch = line("DESTINATION", "~batch.txt") + "/* two listings\n   in a block comment */\nA.lst\nCOMMENTS are skipped\nB.lst\n";
    std::string output = race.runWith(host, "@both.lst", batch, "batch.txt");
    size_t first = output.find("JONES MARY");
    size_t tenK = output.find("EVANS JIM");
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(tenK, std::string::npos);
    EXPECT_LT(first, tenK) << "both listings accumulate in one output";
}

}  // namespace
}  // namespace qvtest
