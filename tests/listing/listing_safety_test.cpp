// What a listing may make the system do: commands run without a shell and never for a
// client; a client's listing cannot name files outside the race folder; batch files that
// name themselves stop.

#include "listing/listing_runner.h"
#include "listing_race_helpers.h"

#include "platform/file_access.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qvtest {
namespace {

// Matches on the start of a message: rfind with position 0 cannot match further along, so a file
// name or detail after the prefix may differ without failing a test. With nothing said the answer
// is false.
bool saidStartingWith(const RecordingHost& host, const std::string& prefix) {
    return std::any_of(host.said.begin(), host.said.end(),
                       [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}

TEST(ListingSafety, SystemCommandRunsItsWordsWithoutAShell) {
    ListingRace race;
    RecordingHost host;
    // The semicolon is the probe. Split into plain words, this is one touch with two arguments,
    // "one;touch" and the quoted "two words", so two files with those odd names appear. A shell
    // would end the first command at the semicolon and make "one".
    race.runWith(host, "CMD.lst", line("SYSTEM COMMAND", "touch one;touch \"two words\""));
    EXPECT_TRUE(std::filesystem::exists(race.path("one;touch")));
    EXPECT_TRUE(std::filesystem::exists(race.path("two words")));
    EXPECT_FALSE(std::filesystem::exists(race.path("one"))) << "a shell would have run a second command";
}

TEST(ListingSafety, FailingSystemCommandIsReported) {
    ListingRace race;
    RecordingHost host;
    // The program false starts normally and exits with a nonzero status, so the report has to come
    // from the exit status and not from a failure to start.
    race.runWith(host, "CMD.lst", line("SYSTEM COMMAND", "false"));
    EXPECT_TRUE(saidStartingWith(host, "info:Problem executing \"false\""));
}

TEST(ListingSafety, ClientsRunRefusesSystemCommand) {
    ListingRace race;
    RecordingHost host;
    // The remote flag is what makes this run a client's; it must be set before runWith. The tests
    // that leave it unset are local runs, where the same statement is carried out.
    host.remote = true;
    race.runWith(host, "CMD.lst", line("SYSTEM COMMAND", "touch made") + line("EVENT", "5K"));
    EXPECT_TRUE(saidStartingWith(host, "warn:Can not do SYSTEM COMMAND from client"));
    EXPECT_FALSE(std::filesystem::exists(race.path("made")));
}

TEST(ListingSafety, ClientsPathsStayInTheRaceFolder) {
    struct Case {
        const char* statement;
        const char* value;  // "@" stands for the folder around the race folder
        bool allowed;
        const char* before = "";  // a statement the one tried needs first
    };
    // The refused and allowed rows come in near pairs. "sub/../inside2.txt" is allowed because its
    // dots lead back into the folder, so a plain search for ".." would be too strict.
    // "~../secret.txt" is refused although "~results.txt" is fine, so a leading "~" must not hide
    // the dots from the check.
    const Case cases[] = {
        {"DESTINATION", "~inside.txt", true},
        {"DESTINATION", "../outside.txt", false},
        {"DESTINATION", "@/outside.txt", false},
        {"OUTPUT TO", "../copy.txt", false},
        {"IMPORT", "~../entrants.csv", false},
        {"PROCESS INI FILE", "../rules.ini", false},
        {"POINTS TABLE", "/etc/passwd", false},
        {"DESTINATION", "sub/../inside2.txt", true},
        {"AGE GRADED", "../grades.txt", false},
        {"RESULTS CATEGORY", "../../elsewhere", false},
        {"FTP", "host", true},
        {"CLONE", "../RACE", false},
        {"EMAIL ATTACHMENT", "@/secret.txt", false},
        {"EMAIL ATTACHMENT", "~../secret.txt", false},
        {"TEAM SCORE EXPORT", "~../teams.txt", false},
        {"TEAM SCORE EXPORT", "@/teams.txt", false},
        {"FTP PUT", "~../results.txt", false, "FTP"},
        {"FTP PUT", "@/results.txt", false, "FTP"},
        {"FTP PUT", "~results.txt", true, "FTP"},
    };
    // Each row gets its own race and host, so a message or file left by one row cannot decide the
    // next.
    for (const Case& c : cases) {
        ListingRace race;
        RecordingHost host;
        host.remote = true;
        std::string value = c.value;
        // Only the "@" is replaced and the slash stays: "@/secret.txt" becomes the outer folder's
        // path followed by "/secret.txt".
        if (value[0] == '@') value = race.sentinel().string() + value.substr(1);
        // What a refusal protects: a form, a file to send and a file to fill outside.
        writeFile(race.sentinel() / "RACE.frm", readFile(race.path("RACE.frm")));
        writeFile(race.sentinel() / "secret.txt", "secret");
        // With secret.txt and results.txt in place, the EMAIL ATTACHMENT and FTP PUT rows name
        // files that exist, so a refusal cannot be confused with a missing file.
        writeFile(race.sentinel() / "results.txt", "results");
        // An empty string starts with the terminating null, so rows without a first statement add
        // no line here. The FTP PUT rows get an FTP statement with the value "host" ahead of them.
        const std::string before = *c.before ? line(c.before, "host") : "";
        race.runWith(host, "PATH.lst", before + line(c.statement, value) + line("EVENT", "5K") + line("FIELD", "Name"));
        // A file to read is refused outside the folder, a file to write outside listing outputs.
        bool refused = saidStartingWith(host, "warn:A client's listing cannot name a file outside the race folder") ||
                       saidStartingWith(host, "warn:A client's listing can write only a listing output file");
        // Either warning counts as a refusal, and an allowed row must give neither. The last thing
        // said is printed to show what happened instead.
        EXPECT_EQ(refused, !c.allowed) << c.statement << " " << value << " said: " << (host.said.empty() ? "" : host.said.back());
        // Checked for allowed rows as well: a warning is not enough if the file was written
        // anyway. The names are sorted because the expected list is in sorted order.
        std::vector<std::string> outside = race.outside();
        std::sort(outside.begin(), outside.end());
        EXPECT_EQ(outside, (std::vector<std::string>{"RACE.frm", "results.txt", "secret.txt"}))
            << c.statement << " " << value << ": written outside the race folder";
    }
}

TEST(ListingSafety, ClientsBatchCannotSendItsOutputOutsideTheRaceFolder) {
    ListingRace race;
    RecordingHost host;
    host.remote = true;
    writeFile(race.path("A.lst"), line("EVENT", "5K"));
    // The destination belongs to the batch itself, not to A.lst, so this takes another path than
    // the statement table above. The message differs too: it starts with "warning:" where the
    // statements give "warn:".
    race.runWith(host, "@out.lst", line("DESTINATION", (race.sentinel() / "elsewhere.txt").string()) + "A.lst\n");
    EXPECT_TRUE(saidStartingWith(host, "warning:A client's listing can write only a listing output file"));
    EXPECT_TRUE(race.outside().empty()) << "written outside the race folder";
}

TEST(ListingSafety, ClientsBatchLineCannotRunAListingOutsideTheRaceFolder) {
    ListingRace race;
    // A listing that exists outside, and would list the race's names if it ran.
    writeFile(race.sentinel() / "A.lst", line("NO PAGE NUMBERS") + line("EVENT", "5K") + line("FIELD", "Name"));
    RecordingHost host;
    host.remote = true;
    // A client's output is looked for in the private temporary folder, so runWith gets the full
    // path. The local run further down leaves the argument out.
    const std::string clientOutput = (platform::privateTemporaryFolder() / "client.QVTMP$$$.TXT").string();
    std::string output = race.runWith(host, "@up.lst", "../A.lst\n", clientOutput);
    // To the client the refusal reads like an ordinary file that could not be opened, even though
    // ../A.lst exists.
    EXPECT_TRUE(saidStartingWith(host, "warning:Problem opening file ../A.lst."));
    EXPECT_EQ(output.find("JONES MARY"), std::string::npos) << "the listing outside ran";
    // The same batch run locally does run it, so the refusal above is the client's.
    RecordingHost local;
    std::string ran = race.runWith(local, "@up.lst", "../A.lst\n");
    EXPECT_NE(ran.find("JONES MARY"), std::string::npos) << ran;
}

TEST(ListingSafety, AClientsOutputGoesToAFolderOnlyThisUserEntersNotThroughAPlantedLink) {
    ListingRace race;
    namespace fs = std::filesystem;
    // Another user of the machine links the output's fixed name in the shared temporary
    // folder to a file of the server's user.
    const fs::path victim = race.sentinel() / "victim.txt";
    writeFile(victim, "keep me\n");
    const fs::path planted = fs::temp_directory_path() / "client.QVTMP$$$.TXT";
    // Clears a link left by an earlier run that stopped halfway, because create_symlink fails when
    // the name is taken. Removing a link leaves its target alone.
    fs::remove(planted);
    fs::create_symlink(victim, planted);
    writeFile(race.path("R.lst"), line("NO PAGE NUMBERS") + line("EVENT", "5K") + line("FIELD", "Name"));
    RecordingHost host;
    host.remote = true;
    ListingRunner runner(&host, &race.db());
    {
        // The listing is given by its bare name, so the race folder is made the current directory
        // around this call.
        ScopedCurrentDir here(race.folder());
        EXPECT_NE(runner.DoThisFile("R.lst", kModeEditor), 0);
    }
    // The runner is asked where it wrote. Finding the names in that file proves the listing ran,
    // so an unchanged victim.txt cannot simply mean that nothing was written.
    const fs::path output = runner.tmpFileName();
    EXPECT_NE(readFile(output).find("JONES MARY"), std::string::npos) << output;
    EXPECT_EQ(readFile(victim), "keep me\n");
    const fs::path folder = output.parent_path();
    EXPECT_NE(folder, fs::temp_directory_path());
    // The mask drops the special bits and leaves the nine permission bits, which must equal 0700:
    // read, write and enter for the owner, nothing for group or others.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::remove(planted);
}

TEST(ListingSafety, ClientsListingNameCannotNameAnotherFolder) {
    ListingRace race;
    // A plain R.lst is present, so code that dropped the folder part and ran the rest would return
    // nonzero and fail the test.
    writeFile(race.path("R.lst"), line("EVENT", "5K"));
    // A listing's name may have no folder part at all, which is stricter than the paths inside
    // statements: even "sub/R.lst", below the race folder, is not found. The backslash form is
    // tried because it separates folders on Windows.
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
    // The two batches call each other in turn, loop, inner, loop and so on, so a check for a batch
    // that directly names itself would miss this.
    writeFile(race.path("@inner.lst"), "@loop.lst\n");
    race.runWith(host, "@loop.lst", "* a batch that runs itself through another\n@inner.lst\n");
    // Which of the two names meets the limit depends on whether the limit is odd or even, so both
    // are counted. The sum of 1 also shows that the outer levels do not report again as they
    // return.
    EXPECT_EQ(
        std::count(host.said.begin(), host.said.end(), "warning:Batch files are nested too deeply: @loop.lst") +
            std::count(host.said.begin(), host.said.end(), "warning:Batch files are nested too deeply: @inner.lst"),
        1);
}

TEST(ListingSafety, BatchRunsItsListingsIntoItsDestination) {
    ListingRace race;
    RecordingHost host;
    writeFile(race.path("A.lst"), line("NO PAGE NUMBERS") + line("EVENT", "5K") + line("FIELD", "Name"));
    writeFile(race.path("B.lst"), line("NO PAGE NUMBERS") + line("EVENT", "10K") + line("FIELD", "Name"));
    // The batch mixes in what must not be taken for a listing name: a block comment over two lines
    // and a COMMENTS line between A.lst and B.lst.
    std::string batch = line("DESTINATION", "~batch.txt") +
                        "/* two listings\n   in a block comment */\nA.lst\nCOMMENTS are skipped\nB.lst\n";
    std::string output = race.runWith(host, "@both.lst", batch, "batch.txt");
    size_t first = output.find("JONES MARY");
    size_t tenK = output.find("EVANS JIM");
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(tenK, std::string::npos);
    // The 5K name from A.lst must come before the 10K name from B.lst. If the second listing
    // started the file afresh, the first name would be gone.
    EXPECT_LT(first, tenK) << "both listings accumulate in one output";
}

}  // namespace
}  // namespace qvtest
