// Team scoring beyond the report text: the TEAM SCORE EXPORT and ADVANCE EXPORT files as a
// CSV reader sees them, the TEAM PLACE columns and database fields, the team segments of the
// run's JSON results, head to head among many tied teams, the messages of team scoring, and
// where a client's listing may write its export files.

#include "listing_race_helpers.h"

#include "core/json_files.h"
#include "listing/listing_results.h"
#include "listing/run_listing_file.h"
#include "listing/team_selection.h"
#include "racedb/database_state.h"
#include "racedb/field_def.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

namespace qvtest {
namespace {

// Runs a Python script with one argument and returns what it printed.
std::string python(const TempDir& dir, const std::string& script, const std::string& argument) {
    // The script always gets the same name, so a later call with the same folder replaces it; a
    // test can use one scratch folder for several scripts in turn.
    std::filesystem::path file = dir / "check.py";
    writeFile(file, script);
    // The quotes keep the shell from splitting or expanding paths with blanks or a dollar sign.
    // The argument itself must hold no single quote.
    std::string command = systemPython() + " '" + file.string() + "' '" + argument + "'";
    FILE* pipe = popen(command.c_str(), "r");
    // The text matches no expected output, so a pipe that cannot be opened fails the comparison
    // with a readable reason instead of an empty string.
    if (!pipe) return "<no python>";
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // The exit status is not looked at: a script that stops early has printed too little, and the
    // caller's comparison fails on that.
    pclose(pipe);
    return out;
}

// Each row of a CSV file as its fields joined by '|', one row a line.
const char* kCsvRows =
    "import csv, sys\n"
    "with open(sys.argv[1], newline='') as f:\n"
    "    for row in csv.reader(f):\n"
    "        print('|'.join(row))\n";

// Compares whole messages with their prefix, such as "info:" or "warning:", so a message given at
// another level or with one more word does not count.
bool said(const RecordingHost& host, const std::string& text) {
    return std::find(host.said.begin(), host.said.end(), text) != host.said.end();
}

TEST(TeamExports, ScoreExportReadsBackAsCsv) {
    // The statements are raw listing lines with the value starting at column 20, and the rows are
    // what kCsvRows prints, so a quoted or padded field shows as the CSV reader gets it.
    struct Case {
        const char* name;
        const char* statements;
        const char* rows;
    };
    // The average is the total divided by the scorers and shown rounded up to a full second. With
    // three scorers, 46:40 is 2800 seconds, a third of it is 933.3, and the row holds 15:34. Teams
    // with equal scores still get different positions: CEDAR and ELMWOOD both have 29 in the place
    // sums but stand third and fourth.
    const Case cases[] = {
        // Positions in the order, not the shared places of the report.
        {"place points", "DQ FIELD            DQ\n",
         "1|ARCADIA|51|15:55|1:19:35\n2|CEDAR|58|16:03|1:20:15\n3|ELMWOOD|58|16:05|1:20:25\n"
         "4|BAYSIDE|62|16:09|1:20:45\n5|DUNMORE|109|17:16|1:26:20\n"},
        // Shared places make fractional scores; the export cuts the fraction off.
        {"allow ties", "ALLOW TIES\n",
         "1|BAYSIDE|48|15:49|1:19:05\n2|ARCADIA|55|15:55|1:19:35\n3|CEDAR|60|16:03|1:20:15\n"
         "4|ELMWOOD|61|16:05|1:20:25\n5|DUNMORE|114|17:16|1:26:20\n"},
        {"place sums", "TEAM SCORE PLACE\nTEAM SCORE          3\nTEAM DISPLACE       4\n",
         "1|ARCADIA|26|15:34|46:40\n2|BAYSIDE|28|15:35|46:45\n3|CEDAR|29|15:35|46:45\n4|ELMWOOD|29|15:37|46:50\n"
         "5|FAIRVIEW|65|16:29|49:25\n6|DUNMORE|77|16:49|50:25\n7|GLENDALE|83|16:54|50:40\n"},
        {"times", "TEAM SCORE TIME\nTEAM SCORE          3\nTEAM DISPLACE       4\n",
         "1|ARCADIA|15:34|46:40\n2|CEDAR|15:35|46:45\n3|BAYSIDE|15:35|46:45\n4|ELMWOOD|15:37|46:50\n"
         "5|FAIRVIEW|16:29|49:25\n6|DUNMORE|16:49|50:25\n7|GLENDALE|16:54|50:40\n"},
        // No scorers: every team is listed and the averages are left empty.
        {"no scorers", "ALLOW TIES\nTEAM SCORE          0\nTEAM DISPLACE       1\n",
         "1|CEDAR|0||       \n2|ELMWOOD|0||       \n3|UNATTACHED|0||       \n4|ARCADIA|0||       \n"
         "5|BAYSIDE|0||       \n6|FAIRVIEW|0||       \n7|UNA|0||       \n8|DUNMORE|0||       \n9|GLENDALE|0||       "
         "\n"},
        // No scorers in place sums and times: no average, and nothing divided by zero.
        {"place sums of no scorers", "TEAM SCORE PLACE\nTEAM SCORE          0\nTEAM DISPLACE       4\n",
         "1|CEDAR|0||\n2|ELMWOOD|0||\n3|UNATTACHED|0||\n4|ARCADIA|0||\n5|BAYSIDE|0||\n6|FAIRVIEW|0||\n7|UNA|0||\n"
         "8|DUNMORE|0||\n9|GLENDALE|0||\n"},
        {"times of no scorers", "TEAM SCORE TIME\nTEAM SCORE          0\nTEAM DISPLACE       4\n",
         "1|CEDAR||\n2|ELMWOOD||\n3|UNATTACHED||\n4|ARCADIA||\n5|BAYSIDE||\n6|FAIRVIEW||\n7|UNA||\n8|DUNMORE||\n"
         "9|GLENDALE||\n"},
    };
    for (const Case& c : cases) {
        // A new race for each case, so that no scores.csv of the case before can stand in for one
        // that was not written.
        ListingRace race("races/teams");
        std::string listing = std::string(c.statements) + line("TEAM SCORE EXPORT", "~scores.csv") +
                              line("FIELD", "Name") + line("EVENT", "XC") + line("TEAM FIELD", "Team");
        race.run("EXPORT.lst", listing);
        // Checked before the script runs, so a missing export is reported as such and not as empty
        // rows from a Python script that could not open its file.
        ASSERT_TRUE(std::filesystem::exists(race.path("scores.csv"))) << c.name;
        TempDir scratch;
        EXPECT_EQ(python(scratch, kCsvRows, race.path("scores.csv").string()), c.rows) << c.name;
    }
}

// A name as long as its field leaves no blank at the end to mark where it stops. The test fills
// the field for one team and then looks at both outputs, the export and the report, for text that
// runs on behind the name.
TEST(TeamExports, ATeamThatFillsItsFieldIsCutAtTheFieldLength) {
    ListingRace race("races/teams");
    // GLENDALE becomes a name of the Team field's whole length (12).
    FieldDef* team = race.db().findField("Team")->next;
    ASSERT_EQ(team->length, 12);
    int renamed = 0;
    // Records count from 1 and the loop stops before n_records, so that number itself is not a
    // record to read.
    for (int r = 1; r < dbState().n_records; ++r) {
        ASSERT_EQ(race.db().ReadRec(r), 0);
        // The blank after the name makes this a match of the whole name and not of a longer one
        // with the same beginning.
        if (std::string(team->text).rfind("GLENDALE ", 0) != 0) continue;
        // Only a record that is about to change is read a second time, with the flag set, before
        // its field is set and the record written back.
        ASSERT_EQ(race.db().ReadRec(r, true), 0);
        setFieldValue(team, "GLENDALEPARK", 12, r, true, &race.db());
        ASSERT_EQ(race.db().WriteRec(r), 0);
        ++renamed;
    }
    // Without this count a changed fixture could leave nothing renamed, and the checks below would
    // fail for a reason that is hard to see. Three runners also just fill the three scoring places
    // asked for below.
    ASSERT_EQ(renamed, 3);
    std::string report =
        race.run("FULL.lst", line("NO PAGE NUMBERS") + line("TEAM SCORE PLACE") + line("TEAM SCORE", "3") +
                                 line("TEAM DISPLACE", "4") + line("TEAM SCORE EXPORT", "~scores.csv") +
                                 line("FIELD", "Name") + line("EVENT", "XC") + line("TEAM FIELD", "Team"));
    TempDir scratch;
    const std::string rows = python(scratch, kCsvRows, race.path("scores.csv").string());
    // The same figures as GLENDALE has in the "place sums" case above, so the longer name must
    // change nothing but the name. The line break in front ties the match to the start of a row.
    EXPECT_NE(rows.find("\n7|GLENDALEPARK|83|16:54|50:40\n"), std::string::npos) << rows;
    const size_t at = report.find("GLENDALEPARK");
    ASSERT_NE(at, std::string::npos) << report;
    const size_t end = report.find('\n', at);
    // The search begins at offset 12, right behind the twelve letters of the name; npos means that
    // only blanks follow up to the end of the line.
    EXPECT_EQ(report.substr(at, end - at).find_first_not_of(' ', 12), std::string::npos)
        << "nothing of the next field follows the name: " << report.substr(at, end - at);
}

// Zero records a page must mean no page limit, for scored teams and for relays alike. A count of
// zero that was used as a limit would drop teams or start new pages.
TEST(TeamExports, NoRecordsPerPageWritesEveryTeamOnOnePage) {
    ListingRace race("races/teams");
    std::string report =
        race.run("PAGES.lst", line("RECORDS/PAGE", "0") + line("TEAM SCORE", "3") + line("FIELD", "Name") +
                                  line("EVENT", "XC") + line("TEAM FIELD", "Team"));
    for (const char* team : {"ARCADIA", "BAYSIDE", "CEDAR", "DUNMORE", "ELMWOOD", "FAIRVIEW", "GLENDALE"})
        EXPECT_NE(report.find(team), std::string::npos) << team;
    // A form feed would be a page break, so its absence shows that all the teams share one page.
    EXPECT_EQ(report.find('\f'), std::string::npos);
    ListingRace relay("races/teams");
    report = relay.run("RELAY.lst", line("RECORDS/PAGE", "0") + line("NO SPLITS") + line("FIELD", "Name") +
                                        line("EVENT", "ZERO") + line("EVENT", "LEG1") + line("EVENT", "LEG2") +
                                        line("EVENT", "LEG3") + line("TEAM FIELD", "Relay") + line("TEAM RELAY"));
    // Laps count before time: DELTA has the shortest time, 9:45, but only one lap, and so comes
    // after the three teams with three laps.
    EXPECT_EQ(report,
              "\n 1. BRAVO    Laps: 3    29:05\n 2. ALPHA    Laps: 3    30:00\n 3. CHARLIE  Laps: 3    31:00\n"
              " 4. DELTA    Laps: 1     9:45\n");
}

// One run feeds four places that must agree: the report's columns, the advancement marks, the TmPl
// field in the database and the advance export. Each is checked against the same race, so a place
// that is right in one and wrong in another shows up.
TEST(TeamPlaces, ColumnsDatabaseFieldsAndAdvanceExport) {
    ListingRace race("races/teams");
    std::string report =
        race.run("PLACES.lst", line("NO PAGE NUMBERS") + line("DQ FIELD", "DQ") + line("FIELD", "Name") +
                                   line("EVENT", "XC") + line("TEAM PLACE", "Team") + line("DATABASE FIELD", "TmPl") +
                                   line("TEAM TOTAL") + line("TEAM POSITION") + line("ADVANCE TEAMS", "2") +
                                   line("ADVANCE INDIVIDUALS", "5") + line("ADVANCE EXPORT", "~advance.csv"));
    // Per runner: team place, team score, team rank (blank for none), advancement mark.
    struct Row {
        const char* runner;
        const char* place;
        const char* score;
        const char* rank;
        char mark;
    };
    // Runners without a team place take none from the others: UNATTACHED1 comes in third, yet
    // ARCADIA1 behind it gets place 3. The marks follow the two statements: ARCADIA and CEDAR
    // advance as the first two teams with 't', and the five individuals with 'i' are taken from
    // the runners outside those teams, so CEDAR1 uses up none of the five.
    const Row rows[] = {
        {"CEDAR1", "   1", "  58", "   2", 't'},
        {"ELMWOOD1", "   2", "  58", "   3", 'i'},
        {"UNATTACHED1", "    ", "    ", "    ", 'i'},
        {"ARCADIA1", "   3", "  51", "   1", 't'},
        {"BAYSIDE1", "   5", "  62", "   4", 'i'},
        {"FAIRVIEW1", "    ", "    ", "    ", 'i'},
        {"UNA1", "    ", "    ", "    ", 'i'},
        {"BAYSIDE2", "   6", "  62", "   4", ' '},
        {"DUNMORE1", "   9", " 109", "   5", ' '},
        {"ARCADIA7", "  26", "  51", "   1", 't'},
        // The eighth runner neither places nor displaces; the next runner keeps its place.
        {"ARCADIA8", "    ", "  51", "   1", ' '},
        {"DUNMORE4", "  27", " 109", "   5", ' '},
        {"BAYSIDE3", "    ", "    ", "    ", ' '},
    };
    for (const Row& r : rows) {
        // The blank behind the name keeps a runner from being found in a longer name that starts
        // the same way.
        size_t at = report.find(std::string(r.runner) + " ");
        ASSERT_NE(at, std::string::npos) << r.runner;
        // If the runner stands on the first line, rfind gives npos, and adding one wraps it to 0,
        // the start of the report.
        size_t begin = report.rfind('\n', at) + 1;
        std::string text = report.substr(begin, report.find('\n', at) - begin);
        // The three columns are four wide with one blank between them, so they start at 6, 11 and
        // 16. Blanks are compared too, which is how an empty place is told from a missing column.
        EXPECT_EQ(text.substr(6, 4), r.place) << text;
        EXPECT_EQ(text.substr(11, 4), r.score) << text;
        EXPECT_EQ(text.substr(16, 4), r.rank) << text;
        ASSERT_GE(text.size(), 2u);
        // The mark is the last character but one of the line. The size is unsigned, so the check
        // above keeps the subtraction from wrapping on a short line.
        EXPECT_EQ(text[text.size() - 2], r.mark) << text;
    }
    // Team places in the database field, blank for runners without one.
    FieldDef* field = race.db().findField("TmPl")->next;
    // The database field is three characters wide, one less than the report's column, so place 3
    // is stored as two blanks and the digit.
    const std::pair<int, const char*> stored[] = {{4, "  3"}, {39, "   "}, {40, " 27"}, {7, "   "}, {13, "   "}};
    for (auto [record, value] : stored) {
        ASSERT_EQ(race.db().ReadRec(record), 0);
        // The length is given because the field's text is taken as a fixed width and not as a
        // string with an end.
        EXPECT_EQ(std::string(field->text, 3), value) << "record " << record;
    }
    TempDir scratch;
    const char* script =
        "import csv, sys\n"
        "with open(sys.argv[1], newline='') as f:\n"
        "    rows = list(csv.reader(f))\n"
        "print('|'.join(rows[0]))\n"
        "print(' '.join(r[2] for r in rows[1:]))\n"
        "print(' '.join(r[7] for r in rows[1:]))\n";
    // The 18 rows are the seven marked runners of ARCADIA, the six of CEDAR and the five
    // individuals. The places also prove the scores above: ARCADIA's first five are 3, 4, 12, 14
    // and 18, which make 51, and CEDAR's are 1, 7, 13, 15 and 22, which make 58. A runner without
    // a place leaves an empty entry, seen as a double blank.
    EXPECT_EQ(
        python(scratch, script, race.path("advance.csv").string()),
        "|Bib|Name|Sex|Team|DQ|Pts|TmPl|Relay\n"
        "CEDAR1 ELMWOOD1 UNATTACHED1 ARCADIA1 ARCADIA2 BAYSIDE1 FAIRVIEW1 UNA1 CEDAR2 ARCADIA3 CEDAR3 ARCADIA4 CEDAR4 "
        "ARCADIA5 ARCADIA6 CEDAR5 CEDAR6 ARCADIA7\n"
        "1 2  3 4 5   7 12 13 14 15 18 19 22 23 26\n");
}

// Runs the listing as the Listing window does and gives the run's JSON results parts as one
// JSON file {"metadata": ..., "segments": ...}.
std::filesystem::path runForJson(ListingRace& race, const std::string& listing) {
    // The listing file is written before the current folder changes, and the runner then finds it
    // by its bare name. The results are members of the runner, so they are collected while it
    // still exists, after RunFile has filled them.
    writeFile(race.path("JSON.lst"), listing);
    ScopedCurrentDir here(race.path(""));
    RunListingFile runner(nullptr, &race.db(), nullptr, "JSON.lst", false, false, false);
    runner.RunFile();
    Json::Value all(Json::objectValue);
    all["metadata"] = runner.results.metadata;
    all["segments"] = runner.results.segments;
    std::filesystem::path file = race.path("results.json");
    writeJson(file.string(), all);
    return file;
}

// Three kinds of team listing give segments of different shape: scored by place, scored by time,
// and relay. Python reads them back, so the test depends on what a foreign JSON reader sees and
// not on the library that wrote the file.
TEST(TeamJson, TeamSegmentsParseAsJson) {
    ListingRace race("races/teams");
    std::filesystem::path file =
        runForJson(race, "HEADER\nResults\n.end\n" + line("OUTPUT FORMAT", "JSON") + line("RACE DATE", "10/04/25") +
                             line("TEAM FORMAT COLUMNS") + line("COLUMNS", "3") + line("DQ FIELD", "DQ") +
                             line("FIELD", "Name") + line("EVENT", "XC") + line("TEAM FIELD", "Team"));
    TempDir scratch;
    const char* script =
        "import json, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "m = d['metadata']['metadata']\n"
        "print(m['origin'].startswith('Quoravel: '), m['year'], len(m['datetime']))\n"
        "s = d['segments']\n"
        "print(len(s), s[0])\n"
        "print(s[1]['header'][0])\n"
        "print(s[1]['columns'], s[1]['column_data_type'])\n"
        "print(s[1]['rows'][0], s[1]['rows'][5])\n"
        "print([t['header'][0].split('  ')[0] for t in s[2:]])\n";
    // The header text makes a segment of its own, so five teams give six. The sixth runner's 19
    // stands in brackets because only five score: it displaces but is not part of the 51. Here
    // CEDAR and ELMWOOD share place 2, where the score export numbers them 2 and 3.
    EXPECT_EQ(python(scratch, script, file.string()),
              "True 2025 19\n"
              "6 {'header': ['Results']}\n"
              "Place: 1. Score: 51   ARCADIA      (Average Time:   15:55 Total time: 1:19:35 Spread:    1:30)\n"
              "['Place', 'Points', 'Name', 'Xc'] ['uint', 'uint', 'string', 'time']\n"
              "['1', '3', 'ARCADIA1', '  15:15'] ['6', '(19)', 'ARCADIA6', '  16:50']\n"
              "['Place: 2. Score: 58', 'Place: 2. Score: 58', 'Place: 4. Score: 62', 'Place: 5. Score: 109']\n");

    // Time sums: the value column holds the times, so the event column is left out.
    ListingRace times("races/teams");
    file = runForJson(times, line("OUTPUT FORMAT", "JSON") + line("TEAM SCORE TIME") + line("TEAM FORMAT COLUMNS") +
                                 line("TEAM SCORE", "3") + line("TEAM DISPLACE", "4") + line("FIELD", "Name") +
                                 line("EVENT", "XC") + line("TEAM FIELD", "Team"));
    const char* timeScript =
        "import json, sys\n"
        "s = json.load(open(sys.argv[1]))['segments']\n"
        "print(len(s), s[0]['header'][0], s[0]['columns'], s[0]['column_data_type'])\n"
        "print(s[0]['rows'][0], s[0]['rows'][3])\n";
    // With three scorers the fourth runner only displaces, so its time is the one in brackets.
    EXPECT_EQ(python(scratch, timeScript, file.string()),
              "7 Place: 1. Score:   46:40  ARCADIA ['Place', 'Time', 'Name'] ['uint', 'time', 'string']\n"
              "['1', '  15:15', 'ARCADIA1'] ['4', '(  16:10)', 'ARCADIA4']\n");

    ListingRace relay("races/teams");
    file = runForJson(relay, line("OUTPUT FORMAT", "JSON") + line("FIELD", "Name") + line("EVENT", "ZERO") +
                                 line("EVENT", "LEG1") + line("EVENT", "LEG2") + line("EVENT", "LEG3") +
                                 line("PENALTY EVENT", "PENALTY") + line("TEAM FIELD", "Relay") + line("TEAM RELAY"));
    const char* relayScript =
        "import json, sys\n"
        "s = json.load(open(sys.argv[1]))['segments']\n"
        "print(len(s), s[0]['header'].replace('\\t', '|'), s[0]['columns'])\n"
        "print(s[0]['rows'])\n"
        "print(s[0]['penalty'])\n"
        "print(s[3]['header'].replace('\\t', '|'), 'penalty' in s[3])\n"
        "print(s[3]['rows'])\n";
    // Splits add up to the running time: 9:50 and 9:40 make 19:30, and 9:35 more makes 29:05. The
    // penalty of 0:30 then gives the 29:35 of the header. DELTA has no time for LEG2, so that row
    // stays with a blank name and times, and LEG3 shows the whole 28:20 as its split. A team
    // without a penalty has no "penalty" member at all, so a reader must test for it.
    EXPECT_EQ(python(scratch, relayScript, file.string()),
              "4 Team place: 1|BRAVO|Laps: 3|Penalty  29:35 ['Place', 'Name', 'Event', 'Split', 'Time']\n"
              "[[1, 'BRAVO1', 'LEG1', '   9:50', '   9:50'], [2, 'BRAVO2', 'LEG2', '   9:40', '  19:30'], "
              "[3, 'BRAVO2', 'LEG3', '   9:35', '  29:05']]\n"
              "['PENALTY', '   0:30', '  29:35']\n"
              "Team place: 4|DELTA|Laps: 1|Penalty  28:20 False\n"
              "[[1, 'DELTA1', 'LEG1', '   9:45', '   9:45'], [2, ' ', 'LEG2', '       ', '       '], "
              "[3, 'DELTA3', 'LEG3', '  28:20', '  28:20']]\n");
}

// Tells messages that end the run without a report from the one that corrects the settings and
// goes on. Both the exact text and the presence of a report are checked.
TEST(TeamMessages, ScoringSaysWhatItCannotDo) {
    struct Case {
        const char* name;
        const char* statements;
        const char* message;
        bool reportWritten;
    };
    // The last case sets neither scorers nor displacers, so the 5 and 7 in its message are the
    // values a listing starts with.
    const Case cases[] = {
        {"no scorers by place", "TEAM SCORE          0\nEVENT               XC\n",
         "info:Cannot set Team Score to zero\nwhen scoring by place", false},
        {"no event", "FIELD               Name\n", "warning:No event specified for team scoring", false},
        {"no relay event", "TEAM RELAY\nFIELD               Name\n",
         "warning:No event specified for team relay scoring", false},
        {"mixed teams",
         "TEAM CATEGORY       Sex\nCATEGORY            F\nMINIMUM             1\nEVENT               XC\n",
         "info:In mixed-team scoring, the number of displacers\nmust equal the number of scorers. You have 5\n"
         "scorers and 7 displacers. We have set them to\nbe the same.",
         true},
    };
    for (const Case& c : cases) {
        ListingRace race("races/teams");
        RecordingHost host;
        std::string report = race.runWith(host, "MSG.lst", std::string(c.statements) + line("TEAM FIELD", "Team"));
        EXPECT_TRUE(said(host, c.message)) << c.name;
        // ARCADIA serves as the sign of a written report, since that team is in the fixture race
        // and in none of the statements.
        EXPECT_EQ(report.find("ARCADIA") != std::string::npos, c.reportWritten) << c.name;
    }
}

// With the host marked as remote, a listing may name a file in the race folder, with or without
// the leading "~". A name that climbs out with ".." or an absolute path must be refused with a
// message, and also when the "~" stands before the "..".
TEST(TeamSafety, ClientsExportFilesStayInTheRaceFolder) {
    struct Case {
        const char* statement;
        const char* value;    // "@" stands for the race's sentinel folder, an absolute path
        const char* written;  // the file the run writes, null when refused
    };
    const Case cases[] = {
        {"TEAM SCORE EXPORT", "~scores.csv", "scores.csv"},
        {"TEAM SCORE EXPORT", "scores2.csv", "scores2.csv"},
        {"TEAM SCORE EXPORT", "../scores.csv", nullptr},
        {"TEAM SCORE EXPORT", "@/team-scores.csv", nullptr},
        {"ADVANCE EXPORT", "~advance.csv", "advance.csv"},
        {"ADVANCE EXPORT", "~../advance.csv", nullptr},
        {"ADVANCE EXPORT APP", "@/advance.csv", nullptr},
    };
    for (const Case& c : cases) {
        ListingRace race("races/teams");
        RecordingHost host;
        host.remote = true;
        std::string value = c.value;
        // The sentinel folder belongs to the race just made, so the absolute path can be put
        // together only here and not in the table.
        if (value[0] == '@') value = race.sentinel().string() + value.substr(1);
        std::string listing = line("FIELD", "Name") + line("EVENT", "XC") + line("TEAM PLACE", "Team") +
                              line("ADVANCE TEAMS", "1") + line(c.statement, value) + line("TEAM FIELD", "Team");
        race.runWith(host, "CLIENT.lst", listing);
        bool refused = said(host, "warn:A client's listing can write only a listing output file in the race folder");
        // The message must come exactly when no file is expected: an accepted name that still
        // warns fails as much as a refused one that stays silent.
        EXPECT_EQ(refused, c.written == nullptr) << c.statement << " " << c.value << " said: " << (host.said.empty() ? "" : host.said.back());
        if (c.written) {
            EXPECT_TRUE(std::filesystem::exists(race.path(c.written))) << c.value;
        }
        // Nothing beside the race folder: neither a climbing name nor an absolute one.
        EXPECT_EQ(race.outside(), std::vector<std::string>()) << c.statement << " " << c.value;
    }
}

// Checks orderHeadToHead against a slow but plain walk on random teams. The result matters even
// where the comparisons have no consistent order, because then the order depends on which pairs
// are swapped first, and a different walk could end in a different but equally stable order.
TEST(TeamHeadToHead, SteppingBackGivesTheOrderOfTheRestartingWalk) {
    // The walk of the rule as written: after every swap it starts again from the first pair.
    auto restartingWalk = [](std::vector<int> order, const std::vector<std::vector<TeamMember>>& members, int scorers) {
        bool swapped = true;
        // Each swap turns round just one pair, so the walk ends as long as no two teams each beat
        // the other. With 13 teams there are 78 pairs and so at most 78 swaps.
        while (swapped) {
            swapped = false;
            for (size_t i = 1; i < order.size(); ++i) {
                if (laterTeamWinsHeadToHead(members[static_cast<size_t>(order[i - 1])],
                                            members[static_cast<size_t>(order[i])], scorers)) {
                    std::swap(order[i - 1], order[i]);
                    swapped = true;
                    // Leaving the inner loop here is the restart: the outer loop runs again and
                    // begins at the first pair.
                    break;
                }
            }
        }
        return order;
    };
    // The fixed seed repeats the same rounds on each run with the same standard library, so the
    // round number in a failure is enough to find the case again.
    std::mt19937 random(19);
    for (int round = 0; round < 300; ++round) {
        const int teams = 2 + static_cast<int>(random() % 12);
        const int scorers = 1 + static_cast<int>(random() % 5);
        // Places dealt out at random to tied teams: comparisons may go round in circles.
        std::vector<int> places(static_cast<size_t>(teams * scorers));
        // The places run from 1 without gaps or repeats, so no two runners share one and a
        // comparison of two runners has a clear winner.
        for (size_t i = 0; i < places.size(); ++i) places[i] = static_cast<int>(i) + 1;
        std::shuffle(places.begin(), places.end(), random);
        std::vector<std::vector<TeamMember>> members(static_cast<size_t>(teams));
        // Each team takes its own slice of the shuffled places: with three scorers, team 2 gets
        // the entries 6 to 8. The slice is then sorted by place, since the shuffle has mixed it.
        for (int t = 0; t < teams; ++t) {
            for (int k = 0; k < scorers; ++k)
                members[static_cast<size_t>(t)].push_back(
                    TeamMember{t, 0, static_cast<double>(places[static_cast<size_t>(t * scorers + k)])});
            std::sort(members[static_cast<size_t>(t)].begin(), members[static_cast<size_t>(t)].end(),
                      [](const TeamMember& a, const TeamMember& b) { return a.place < b.place; });
        }
        std::vector<int> order(static_cast<size_t>(teams));
        for (int t = 0; t < teams; ++t) order[static_cast<size_t>(t)] = t;
        // The walk takes the order by value, so the list is still in its starting order when
        // orderHeadToHead rearranges it in place below. Both must begin from the same order to be
        // comparable.
        std::vector<int> expected = restartingWalk(order, members, scorers);
        // The first callback says yes to every pair, as the plain walk also compares neighbours
        // without any condition. The second uses the same rule and the same number of scorers, so
        // the two can differ only in how they walk.
        orderHeadToHead(
            order, [](int, int) { return true; },
            [&](int a, int b) {
                return laterTeamWinsHeadToHead(members[static_cast<size_t>(a)], members[static_cast<size_t>(b)],
                                               scorers);
            });
        EXPECT_EQ(order, expected) << "round " << round;
    }
}

}  // namespace
}  // namespace qvtest
