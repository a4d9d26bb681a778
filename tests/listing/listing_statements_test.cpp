// The header interpreter over a real race: statement errors with their source, line and
// statement, questions answered through the host, comment blocks and the column rules.

#include "core/main_loop.h"
#include "listing_race_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qvtest {
namespace {

// Counts instead of just finding, so a test can tell a question asked once from one asked again.
int countSaid(const RecordingHost& host, const std::string& prefix) {
    return static_cast<int>(std::count_if(host.said.begin(), host.said.end(),
                                          [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

// A short listing that prints the 5K names. It is three lines long, and tests that expect a line
// number depend on that.
const std::string kBody = line("NO PAGE NUMBERS") + line("EVENT", "5K") + line("FIELD", "Name");

TEST(ListingStatements, UnknownKeywordReportsInvalidCommandWithSourceLineAndStatement) {
    struct Case {
        const char* keyword;
        const char* value;
    };
    // A keyword cut short, table entries without a rule, and a condition line read as a
    // statement after its selection statement failed.
    const Case cases[] = {{"PAGE LEN", "66"}, {"TRUNCATE", "5"}, {"RACE INFORMATION", "x"}, {"TEST SITE", ""}};
    for (const Case& c : cases) {
        ListingRace race;
        RecordingHost host;
        std::string output = race.runWith(host, "CASE.lst", line("NO PAGE NUMBERS") + line(c.keyword, c.value) + kBody);
        // Stops this test when the count is wrong, since errors[0] is read next. Exactly one error
        // also shows that the lines after the bad one were accepted.
        ASSERT_EQ(host.errors.size(), 1u) << c.keyword;
        const ListingProblem& p = host.errors[0];
        EXPECT_EQ(p.message, "Invalid command");
        EXPECT_EQ(p.keyword, c.keyword);
        EXPECT_EQ(p.value, c.value);
        EXPECT_TRUE(p.hasSource);
        EXPECT_EQ(p.source, "CASE.lst");
        EXPECT_EQ(p.line, 2);
        EXPECT_EQ(p.statement, c.keyword);
        EXPECT_NE(output.find("JONES MARY"), std::string::npos) << "OK goes on with the next line";
    }
}

TEST(ListingStatements, LocalErrorBoxShowsSourceLineAndStatement) {
    ListingProblem p;
    p.message = "Invalid command";
    p.keyword = "PAGE LEN";
    p.value = "66";
    p.hasSource = true;
    p.source = "CASE.lst";
    p.line = 2;
    p.statement = "PAGE LEN";
    // The keyword and value stand five spaces apart in the second line of the box but one space
    // apart after "Statement:", where the value is added to the statement's name. A blank line
    // parts the message from its source.
    EXPECT_EQ(localProblemText(p),
              "Invalid command\nPAGE LEN     66\n\nSource: CASE.lst\nLine: 2\nStatement: PAGE LEN 66");
}

TEST(ListingStatements, CancelOnAnErrorStopsBeforeTheRun) {
    ListingRace race;
    RecordingHost host;
    // The scripted false is the Cancel answer to the first error box. Without a script, as in the
    // next test, the run carries on.
    host.errorAnswers = {false};
    std::string output = race.runWith(host, "CASE.lst", line("SELECT", "NOSUCHFIELD") + line("=", "M") + kBody);
    // One error, not two: after Cancel the "=" line is not read, otherwise it would add an
    // "Invalid command" of its own.
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].message, "Can't find field");
    EXPECT_EQ(output, "<no output>");
}

TEST(ListingStatements, FailedSelectionReadsItsConditionLineAsAStatement) {
    ListingRace race;
    RecordingHost host;
    // The same listing as in the cancelled run, now carried on. The failed SELECT does not take
    // its condition line with it, so "=" is looked up as a keyword and gives the second error.
    race.runWith(host, "CASE.lst", line("SELECT", "NOSUCHFIELD") + line("=", "M") + kBody);
    ASSERT_EQ(host.errors.size(), 2u);
    EXPECT_EQ(host.errors[0].message, "Can't find field");
    EXPECT_EQ(host.errors[1].message, "Invalid command");
    EXPECT_EQ(host.errors[1].keyword, "=");
}

TEST(ListingStatements, SelectionOperators) {
    struct Case {
        const char* op;
        const char* operand;
        std::vector<std::string> listed;
    };
    // "sm" finds SMITH, so case is ignored, and "AR" is found inside MARY and CLARK. With Sex as
    // the field, "<>" F leaves the three men, and LT G leaves the three women because "F" sorts
    // before "G" and "M" does not.
    const Case cases[] = {
        {"STARTS WITH", "sm", {"SMITH JOHN"}},
        {"CONTAINS", "AR", {"JONES MARY", "CLARK TOM"}},
        {"<>", "F", {"SMITH JOHN", "CLARK TOM", "ADAMS BOB"}},
        {"LT", "G", {"JONES MARY", "FOX AMY", "DAVIS EVE"}},
    };
    const char* all[] = {"JONES MARY", "SMITH JOHN", "CLARK TOM", "FOX AMY", "ADAMS BOB", "DAVIS EVE"};
    for (const Case& c : cases) {
        ListingRace race;
        RecordingHost host;
        // The two text operators are tried on Name and the comparisons on Sex, which matches the
        // operands in the table.
        std::string field = std::string(c.op) == "STARTS WITH" || std::string(c.op) == "CONTAINS" ? "Name" : "Sex";
        std::string output = race.runWith(host, "SEL.lst", kBody + line("SELECT", field) + line(c.op, c.operand));
        EXPECT_TRUE(host.errors.empty()) << c.op;
        for (const char* name : all) {
            bool expected = std::find(c.listed.begin(), c.listed.end(), name) != c.listed.end();
            // Checks both ways: a listed name must appear and one left out must not, so a
            // condition that was ignored fails too.
            EXPECT_EQ(output.find(name) != std::string::npos, expected) << c.op << " " << name;
        }
    }
}

TEST(ListingStatements, UnknownOperatorIsAnInvalidSelectionCondition) {
    ListingRace race;
    RecordingHost host;
    race.runWith(host, "SEL.lst", kBody + line("SELECT", "Sex") + line("=<", "F"));
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(host.errors[0].message, "Invalid Selection Condition");
    EXPECT_EQ(host.errors[0].keyword, "=<");
    EXPECT_EQ(host.errors[0].line, 5);
}

TEST(ListingStatements, NumberQuestionIsAskedOnceThroughTheHost) {
    ListingRace race;
    RecordingHost host;
    host.numbers = {2};
    // A value starting with "?" is a question, and the rest of it is the prompt. The answer 2 sets
    // the page size and TO PAGE NUMBER stops after page one, so the third name, CLARK TOM, must be
    // missing.
    std::string output =
        race.runWith(host, "CASE.lst", kBody + line("RECORDS/PAGE", "?Records per page") + line("TO PAGE NUMBER", "1"));
    EXPECT_EQ(countSaid(host, "number:"), 1);
    // The host is given the keyword, the value as written with its "?", and the finished prompt,
    // where the question mark is gone and the text stands in brackets.
    EXPECT_EQ(host.said.front(), "number:RECORDS/PAGE:?Records per page:RECORDS/PAGE \r\n(Records per page)");
    EXPECT_NE(output.find("SMITH JOHN"), std::string::npos);
    EXPECT_EQ(output.find("CLARK TOM"), std::string::npos) << "two records on the one page";
}

TEST(ListingStatements, CancelledNumberQuestionStopsTheListing) {
    ListingRace race;
    RecordingHost host;  // no scripted number: the question is cancelled
    // RECORDS/PAGE without any value is a question as well. Cancelling it ends the whole listing
    // instead of falling back to a default page size.
    std::string output = race.runWith(host, "CASE.lst", line("RECORDS/PAGE") + kBody);
    EXPECT_EQ(countSaid(host, "number:RECORDS/PAGE"), 1);
    EXPECT_EQ(output, "<no output>");
}

TEST(ListingStatements, TextQuestionAnswerNamesTheDestination) {
    ListingRace race;
    RecordingHost host;
    // The answer is treated like a value written in the listing: its "~" is handled in the same
    // way, and the output is then found under asked.txt.
    host.texts = {std::string("~asked.txt")};
    std::string output = race.runWith(host, "CASE.lst", line("DESTINATION", "?Output file") + kBody, "asked.txt");
    EXPECT_EQ(countSaid(host, "text:"), 1);
    EXPECT_EQ(host.said.front(), "text:||DESTINATION|?Output file:Output file\n\n      \nDESTINATION");
    EXPECT_NE(output.find("JONES MARY"), std::string::npos);
}

TEST(ListingStatements, CommentsBlocksAndColumnTwenty) {
    ListingRace race;
    RecordingHost host;
    // "/* ... */" on one line is skipped; an open block swallows lines up to "*/"; a blank
    // first column is a comment; the character in column 20 is lost.
    std::string listing = line("NO PAGE NUMBERS") + "EVENT  /* 5K */\n" + "/* start\n" + line("NOSUCH", "x") +
                          "end */\n" + " ignored line\n" + "EVENT              X5K\n" + line("FIELD", "Name");
    std::string output = race.runWith(host, "CASE.lst", listing);
    EXPECT_TRUE(host.errors.empty());
    EXPECT_NE(output.find("JONES MARY"), std::string::npos);
}

TEST(ListingStatements, HeaderWithoutEndTakesEveryRemainingLine) {
    ListingRace race;
    RecordingHost host;
    std::string output = race.runWith(host, "CASE.lst", line("NO PAGE NUMBERS") + "HEADER\nTitle\n" + kBody);
    EXPECT_TRUE(host.errors.empty());
    // Position 0 means that the title is the very first thing in the output, with nothing printed
    // above it.
    EXPECT_EQ(output.rfind("Title\n", 0), 0u);
    EXPECT_NE(output.find("EVENT               5K\n"), std::string::npos) << "statements became title lines";
}

TEST(ListingStatements, IncludedLinesAreStatementsOfTheListing) {
    ListingRace race;
    RecordingHost host;
    // The event comes from the included file while FIELD follows the .include line, so reading has
    // to return to the outer listing after the last included line.
    writeFile(race.path("part.inc"), line("EVENT", "10K"));
    std::string output =
        race.runWith(host, "INC.lst", line("NO PAGE NUMBERS") + line(".include", "part.inc") + line("FIELD", "Name"));
    EXPECT_TRUE(host.errors.empty());
    EXPECT_NE(output.find("EVANS JIM"), std::string::npos) << output;
}

TEST(ListingStatements, AutoRunStatementsFillTheMainLoopsList) {
    ListingRace race;
    RecordingHost host;
    // The list is global and outlasts a single test, so entries left from elsewhere are cleared
    // first.
    autoRunList.clear();
    // The same file named twice in different case gives one entry, and the first spelling is kept.
    race.runWith(
        host, "AUTO.lst",
        line("AUTO RUN FILE", "Results.lst") + line("AUTO RUN FILE", "RESULTS.LST") + line("AUTO RUN SECONDS", "30"));
    EXPECT_EQ(autoRunList.files(), std::vector<std::string>{"Results.lst"});
    EXPECT_EQ(autoRunList.seconds(), 30);
    // Zero seconds is the off switch: it empties the list of files, although this listing names
    // none itself.
    race.runWith(host, "STOP.lst", line("AUTO RUN SECONDS", "0"));
    EXPECT_TRUE(autoRunList.files().empty());
    EXPECT_TRUE(host.errors.empty());
}

TEST(ListingStatements, CommentOnlyListingRunsWithTheBlankColumn) {
    ListingRace race;
    RecordingHost host;
    // The "*" line is a comment, so the run has neither an event nor a field to work with and must
    // still reach its closing count without an error.
    std::string output = race.runWith(host, "CASE.lst", line("NO PAGE NUMBERS") + "* nothing here\n");
    EXPECT_TRUE(host.errors.empty());
    // No event: every record is listed without places and counted.
    EXPECT_NE(output.find("Number of records: 9 \n"), std::string::npos);
}

}  // namespace
}  // namespace qvtest
