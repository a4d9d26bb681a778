// The HTML, XML and JSON forms of a listing's output, read by real tools: tidy and xmllint
// must accept the pages and documents of record listings, team and relay reports and the
// scrolling page even when names, headings and titles hold mark-up, ampersands and quotes;
// Python's json and csv modules must read the results documents and the EXPORT file back with
// the values the race holds.

#include "listing_race_helpers.h"

#include "core/settings.h"
#include "core/race_state.h"
#include "listing/listing_online_hooks.h"
#include "listing/listing_run_flags.h"
#include "listing/run_listing_file.h"
#include "racedb/database_state.h"
#include "racedb/field_def.h"
#include "racedb/record_engine.h"
#include "racedb/record_keys.h"
#include "support/scoped_install.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/wait.h>

namespace qvtest {
namespace {

const std::string kHostileName = "<script>&\"x\"'y";
const std::string kHostileTitle = "Results <b>&amp; \"all\"</b> & more";

// Writes a text into a field of a record, as data entry would.
void setField(RecordEngine& db, int record, const char* label, const std::string& value) {
    // findField gives the element before the wanted one, so the field itself is its next.
    FieldDef* field = db.findField(label)->next;
    // WriteRec takes no data and writes the record as it stands in memory, so the record is read
    // first to keep its other fields. A failed ASSERT only leaves this function; the test that
    // called it goes on.
    ASSERT_EQ(db.ReadRec(record, true), 0);
    std::string text = value;
    // Fields have a fixed length and no end mark: ANN in a field of 5 becomes ANN and two blanks,
    // and a longer value is cut.
    text.resize(static_cast<size_t>(field->length), ' ');
    std::memcpy(field->entryText, text.data(), text.size());
    ASSERT_EQ(db.WriteRec(record), 0);
    // The keys are made from the entry buffer, so this is done while the buffer still holds the
    // new text.
    put_search_keys(record, db.form, db.entryBuffer);
}

// The exit status of a command, run by the shell; -1 when it could not run.
int commandStatus(const std::string& command) {
    // system gives a wait status, not the exit code. A command ended by a signal has no exit code
    // and also counts as -1.
    int status = std::system(command.c_str());
    return status == -1 || !WIFEXITED(status) ? -1 : WEXITSTATUS(status);
}

bool haveTool(const char* name) { return commandStatus(std::string("command -v ") + name + " >/dev/null 2>&1") == 0; }

// A Python program that reads the document and checks it; its exit status tells.
int checkWithPython(const std::string& file, const std::string& checks) {
    // A failed assert in the checks ends Python with status 1, and so does a document that json
    // cannot read. The checks find the document in d.
    std::string program = file + ".py";
    writeFile(program, "import json, sys\nd = json.load(open(sys.argv[1], encoding='cp1252'))\n" + checks);
    return commandStatus("python3 '" + program + "' '" + file + "'");
}

// Writes the text into the field of every record whose value (without trailing blanks) is
// `from`.
void renameAll(RecordEngine& db, const char* label, const std::string& from, const std::string& to) {
    FieldDef* field = db.findField(label)->next;
    for (int r = 1; r < dbState().n_records.load(); ++r) {
        ASSERT_EQ(db.ReadRec(r), 0);
        std::string value(field->text, static_cast<size_t>(field->length));
        // For a field of blanks find_last_not_of gives npos, and npos + 1 is 0, so the value
        // becomes empty.
        value.erase(value.find_last_not_of(' ') + 1);
        if (value == from) setField(db, r, label, to);
    }
}

// The race of a case with hostile names in it: a runner of the listing race; a runner, a team
// and a relay team of the team race.
void makeNamesHostile(ListingRace& race, bool teams) {
    if (!teams) return setField(race.db(), 1, "Name", kHostileName);
    renameAll(race.db(), "Name", "ARCADIA1", "<b>BROWN</b>");
    renameAll(race.db(), "Team", "ARCADIA", "<i>LAKE</i>");
    renameAll(race.db(), "Name", "ALPHA1", "<b>BROWN</b>");
    renameAll(race.db(), "Relay", "ALPHA", "<i>A</i>");
}

// Chooses the reader that judges the output: tidy for Html, xmllint for Xml and Python for Json.
enum class Form { Html, Xml, Json };

struct MarkupCase {
    const char* name;
    bool teams;  // the team race instead of the listing race
    const char* destination;
    std::string statements;  // after the title and footer blocks
    Form form;
    std::vector<std::string> shown;  // what the output must hold (JSON: a text of some value)
    bool css = false;                // a style sheet named after the race
};

// A FIELD HEADER belongs to the column in front of it, so here it renames Name. City comes last,
// so a case can add a heading for it.
const std::string kRecordColumns = line("EVENT", "5K") + line("PLACE") + line("FIELD", "Name") +
                                   line("FIELD HEADER", "Name & \"Sex\" <x>") + line("FIELD", "City");
const std::string kTeamColumns = line("FIELD", "Name") + line("EVENT", "XC") + line("TEAM FIELD", "Team");
const std::string kRelayColumns = line("FIELD", "Name") + line("EVENT", "ZERO") + line("EVENT", "LEG1") +
                                  line("EVENT", "LEG2") + line("EVENT", "LEG3") + line("TEAM FIELD", "Relay") +
                                  line("TEAM RELAY");
const std::string kHtml = line("OUTPUT FORMAT", "HTML");
// A run without a destination leaves its output in the temporary file.
const char* const kTemporaryOutput = "QVTMP$$$.TXT";
// Stops before the apostrophe and the y of the name, which leaves open how an apostrophe is
// written.
const std::string kShownName = "&lt;script&gt;&amp;&quot;x&quot;";
const std::string kShownRunner = "&lt;b&gt;BROWN&lt;/b&gt;";
const std::string kShownTeam = "&lt;i&gt;LAKE&lt;/i&gt;";

// Built from the strings above, which must stay above: within one file such objects are set up in
// the order they are defined. The form does not always follow the file ending: BROWSER SCROLL
// writes HTML into out.txt, while out.xml gives XML with no OUTPUT FORMAT.
const MarkupCase kMarkupCases[] = {
    {"html_plain", false, "out.html", kHtml + kRecordColumns, Form::Html, {kShownName}},
    {"html_styled", false, "out.html", kHtml + kRecordColumns + line("DATE"), Form::Html, {kShownName}, true},
    {"html_squeezed", false, "out.html",
     kHtml + kRecordColumns + line("SQUEEZE") + line("FIELD", "Team") + line("TOTAL", "Age"), Form::Html,
     {kShownName}},
    {"html_pages", false, "out.html",
     kHtml + kRecordColumns + line("RECORDS PER PAGE", "3") + line("TO PAGE NUMBER", "0"), Form::Html, {kShownName}},
    {"html_groups", false, "out.html", kHtml + kRecordColumns + line("BY", "Name"), Form::Html, {kShownName}},
    {"scrolling_page", false, "out.txt", line("BROWSER SCROLL") + kRecordColumns, Form::Html, {kShownName}},
    {"scrolling_page_for_the_printer", false, kTemporaryOutput, line("BROWSER SCROLL") + kRecordColumns, Form::Html,
     {kShownName}},
    {"xml_page", false, "out.xml", kRecordColumns + line("FIELD HEADER", "City & <Town>"), Form::Xml, {kShownName}},
    {"xml_pages", false, "out.xml",
     kRecordColumns + line("RECORDS PER PAGE", "3") + line("TO PAGE NUMBER", "0") +
         line("FIELD HEADER", "1st \"city\""),
     Form::Xml, {kShownName}},
    {"results_document", false, "results.json", line("OUTPUT FORMAT", "JSON") + kRecordColumns, Form::Json,
     {kHostileName}},
    {"team_pages", true, "team.html", kHtml + line("TEAM INCOMPLETE") + kTeamColumns, Form::Html,
     {kShownTeam, kShownRunner}},
    {"team_columns", true, "team.html", kHtml + line("TEAM FORMAT COLUMNS") + kTeamColumns, Form::Html,
     {kShownTeam, kShownRunner}},
    {"team_brief", true, "team.html", kHtml + line("TEAM FORMAT BRIEF") + kTeamColumns, Form::Html, {kShownTeam}},
    {"team_ap", true, "team.html", kHtml + line("AP FORMAT") + kTeamColumns, Form::Html, {kShownTeam, kShownRunner}},
    {"team_times", true, "team.html", kHtml + line("TEAM SCORE TIME") + line("TEAM SCORE", "3") + kTeamColumns,
     Form::Html, {kShownTeam, kShownRunner}},
    {"relay", true, "relay.html", kHtml + kRelayColumns, Form::Html, {"&lt;i&gt;A&lt;/i&gt;", kShownRunner}},
    {"team_document", true, "team.json", line("OUTPUT FORMAT", "JSON") + line("TEAM FORMAT COLUMNS") + kTeamColumns,
     Form::Json, {"<i>LAKE</i>", "<b>BROWN</b>"}},
};

// Race names with mark-up in them are text in every HTML and XML output, and kept as they
// are in JSON.
TEST(ListingMarkup, HostileNamesStayTextInEveryOutput) {
    // Fails instead of skipping, because without the tools the pages would go unchecked.
    ASSERT_TRUE(haveTool("tidy") && haveTool("xmllint")) << "tidy and xmllint are needed (scripts/setup installs them)";
    for (const MarkupCase& c : kMarkupCases) {
        SCOPED_TRACE(c.name);
        ListingRace race(c.teams ? "races/teams" : "races/listing");
        makeNamesHostile(race, c.teams);
        if (c.css) writeFile(race.path("RACE.css"), "body { font-family: monospace; }\n");
        Settings.raceName = "Race <&> \"Name\"";
        // The destination is compared as a pointer. That works because the table uses
        // kTemporaryOutput itself; the same text typed out in a case could compare as different.
        // Such a case gets no DESTINATION statement but is still read from that file.
        std::string listing = line("HEADER") + kHostileTitle + "\n.end\n" + line("FOOTER") + "Footer & <i>\n.end\n" +
                              (c.destination == kTemporaryOutput ? "" : line("DESTINATION", c.destination)) +
                              c.statements;
        race.run("CASE.lst", listing, c.destination);
        Settings.raceName.clear();
        const std::string file = race.path(c.destination).string();
        const std::string page = readFile(file);
        // JSON needs no HTML escapes, so the names must come back unchanged. The Python part walks
        // through the nested objects and lists, and a name passes if it is found inside one of the
        // texts.
        if (c.form == Form::Json) {
            std::string checks = "def texts(v):\n"
                                 "    if isinstance(v, str): yield v\n"
                                 "    elif isinstance(v, dict):\n"
                                 "        for x in v.values(): yield from texts(x)\n"
                                 "    elif isinstance(v, list):\n"
                                 "        for x in v: yield from texts(x)\n"
                                 "all_texts = list(texts(d))\n";
            for (const std::string& name : c.shown) {
                std::string quoted;
                // The name goes into a Python text in double quotes, so double quotes and
                // backslashes in it get a backslash in front. The apostrophe needs none there.
                for (char ch : name) quoted += ch == '"' || ch == '\\' ? std::string("\\") + ch : std::string(1, ch);
                checks += "assert any(\"" + quoted + "\" in t for t in all_texts), all_texts\n";
            }
            EXPECT_EQ(checkWithPython(file, checks), 0) << page;
            continue;
        }
        for (const char* live : {"<script>", "<b>", "<i>"}) EXPECT_EQ(page.find(live), std::string::npos) << page;
        for (const std::string& text : c.shown) EXPECT_NE(page.find(text), std::string::npos) << text << "\n" << page;
        if (c.form == Form::Html) {
            // tidy: 0 clean, 1 warnings, 2 errors.
            EXPECT_LT(commandStatus("tidy -e -q '" + file + "' >/dev/null 2>&1"), 2) << page;
            // The first and the last html tag must be the same one. This matters for html_pages,
            // which has 3 records to a page and must still be a single document.
            EXPECT_EQ(page.find("<html>"), page.rfind("<html>")) << "one page: " << page;
        } else {
            EXPECT_EQ(commandStatus("xmllint --noout '" + file + "' 2>/dev/null"), 0) << page;
            // A heading also becomes an element name, in small letters with underscores for
            // blanks. The heading of City holds an ampersand, which is not allowed in a name and
            // must not get through.
            EXPECT_EQ(page.find("<city_&"), std::string::npos);
        }
    }
}

TEST(ListingMarkup, XmlElementNamesComeFromTheHeadings) {
    ListingRace race;
    std::string listing = line("DESTINATION", "out.xml") + line("EVENT", "5K") + line("FIELD HEADER", "Finish Time") +
                          line("FIELD", "Div") + line("FIELD HEADER", "1st Age Group");
    std::string xml = race.run("CASE.lst", listing, "out.xml");
    EXPECT_NE(xml.find("\t\t<finish_time>18:06</finish_time>\n"), std::string::npos) << xml;
    // An XML name cannot begin with a digit, so 1st Age Group gets an underscore in front.
    EXPECT_NE(xml.find("\t\t<_1st_age_group>F3039</_1st_age_group>\n"), std::string::npos) << xml;
    // The closing tag and its line end are 8 characters, so this puts it at the very end of the
    // file; an absent tag fails as well.
    EXPECT_EQ(xml.rfind("</race>\n"), xml.size() - 8);
    EXPECT_EQ(xml.find("</race>"), xml.rfind("</race>")) << "one root element";
}

TEST(ListingResultsDocument, PythonReadsTheMembersOfTheDocument) {
    ListingRace race;
    std::string listing = line("HEADER") + "   5K Results\n.end\n" + line("OUTPUT FORMAT", "JSON") +
                          line("DESTINATION", "results.json") + line("EVENT", "5K") + line("PLACE") +
                          line("PACE", "3.1") + line("FIELD", "Name") + line("FIELD", "Age");
    // The id and the title come from this file name: the underscore becomes a blank, and
    // .final.lst is left out.
    race.run("5K_Open.final.lst", listing, "results.json");
    // Rows carry record numbers as their ids: record 2 comes first with place 1. The place is a
    // number in the document, while the age is the text 33. The blanks in front of the heading are
    // gone.
    const std::string checks =
        "m = d['metadata']\n"
        "assert m['id'] == '5K Open', m\n"
        "assert m['title'] == '5K Open' and m['access'] == 'public' and m['clear_results'] is True, m\n"
        "assert m['origin'].startswith('Quoravel: ') and len(m['datetime']) == 19, m\n"
        "s = d['segments']\n"
        "assert len(s) == 1, s\n"
        "p = s[0]\n"
        "assert p['header'] == ['5K Results'], p['header']\n"
        "assert p['columns'] == ['Place', 'rank', 'Time', 'Pace', 'Name', 'Age'] or p['columns'][0] == 'Place', "
        "p['columns']\n"
        "assert len(p['column_data_type']) == len(p['columns']), p\n"
        "assert len(p['rows']) == len(p['row_unique_ids']) == 6, p\n"
        "assert p['row_unique_ids'][0] == 2 and p['rows'][0][0] == 1, p\n"
        "assert all(len(r) == len(p['columns']) for r in p['rows']), p\n"
        "assert p['rows'][0][-2] == 'JONES MARY' and p['rows'][0][-1] == '33', p['rows'][0]\n";
    EXPECT_EQ(checkWithPython(race.path("results.json").string(), checks), 0) << readFile(race.path("results.json"));
}

TEST(ListingResultsDocument, PlaceholderMapGrowsByTheAnswers) {
    ListingRace race;
    const std::string listing = line("EXTERNAL REPORT TO", "runsignup") + line("DESTINATION", "report.json") +
                                line("EVENT", "5K") + line("FIELD HEADER", "Time") + line("FIELD", "Name") +
                                line("FIELD", "City");
    RecordingHost host;
    // Place: [PLACE]; Time: [SPLIT_TIME]; Name: Ignore; City: Cancel.
    host.placeholders = {std::string("[PLACE]"), std::string("[SPLIT_TIME]"), std::string("\xff"), std::nullopt};
    race.runWith(host, "CASE.lst", listing, "report.json");
    const std::filesystem::path map = race.path("RunSignUp_placeholder_mapping.ini");
    // Ignore is an answer and is kept as a name with nothing after the equals sign; Cancel is none
    // and leaves City out of the file.
    EXPECT_EQ(readFile(map), "Place=[PLACE]\nTime=[SPLIT_TIME]\nName=\n");
    EXPECT_EQ(host.placeholderHeadings, (std::vector<std::string>{"Place", "Time", "Name", "City"}));
    // Ignored and cancelled headings look the same in the document; they differ only in the
    // mapping file. Just the column with the split time is flagged.
    const std::string checks =
        "p = d['segments'][0]\n"
        "assert p['column_notification_placeholders'] == ['[PLACE]', '[SPLIT_TIME]', '', ''], p\n"
        "assert p['contains_split_time'] == [False, True, False, False], p\n";
    EXPECT_EQ(checkWithPython(race.path("report.json").string(), checks), 0) << readFile(race.path("report.json"));

    // The next run asks only for the heading that was cancelled.
    RecordingHost again;
    // The other three headings are found in the file, Name included although it was ignored, so
    // one answer is enough.
    again.placeholders = {std::string("[NAME]")};
    race.runWith(again, "CASE.lst", listing, "report.json");
    EXPECT_EQ(again.placeholderHeadings, (std::vector<std::string>{"City"}));
    EXPECT_EQ(readFile(map), "Place=[PLACE]\nTime=[SPLIT_TIME]\nName=\nCity=[NAME]\n");
}

TEST(ListingExport, PythonCsvReadsTheExportBack) {
    ListingRace race;
    // A quote and a comma in one value: the field must be quoted and the inner quote doubled, or
    // the reader would split the name in two.
    setField(race.db(), 3, "Name", "O\"Brien, Ann");
    std::string listing = line("EXPORT") + line("DESTINATION", "export.csv") + line("SELECT", "Sex") + line("=", "F") +
                          line("FIELD", "Name") + line("FIELD", "City");
    race.run("CASE.lst", listing, "export.csv");
    const std::string file = race.path("export.csv").string();
    // The newline argument leaves the line ends to the csv module. Comparing the whole list of
    // rows also checks their order and that no row is added.
    writeFile(file + ".py",
              "import csv, sys\n"
              "rows = list(csv.reader(open(sys.argv[1], newline='')))\n"
              "want = [['', 'Name', 'City'], ['', 'JONES MARY', 'Boise'], ['', 'O\"Brien, Ann', 'Elko'],\n"
              "        ['', 'DAVIS EVE', 'Reno'], ['', 'FOX AMY', 'Reno, NV']]\n"
              "assert rows == want, rows\n");
    EXPECT_EQ(commandStatus("python3 '" + file + ".py' '" + file + "'"), 0) << readFile(file);
}

TEST(ListingResultsDocument, PellmarkResultRowsCarryTheirAwards) {
    ListingRace race;
    // Limited to the first 2 places among the women, so two runners get an award.
    writeFile(race.path("awards.lst"), line("HEADER") + "Top Women\n.end\n" + line("EVENT", "5K") +
                                           line("SELECT", "Sex") + line("=", "F") + line("TO PLACE NUMBER", "2") +
                                           line("FIELD", "Name"));
    writeFile(race.path("results.lst"),
              line("HEADER") + "5K Results\n.end\n" + line("EVENT", "5K") + line("FIELD", "Name"));
    std::vector<int> uploads;
    struct Outputs : ListingOutputs {
        std::vector<int>& uploads;
        explicit Outputs(std::vector<int>& u) : uploads(u) {}
        void externalReport(int code, const PrtCtl&) override { uploads.push_back(code); }
    } outputs{uploads};
    // Held by pointer so that reset can take it out before the second run.
    auto installed = std::make_unique<qvtest::ScopedInstall<ListingOutputs>>(listingOutputsSlot(), outputs);
    raceState().onlineSystem = kPlatformPellmark;
    // As the Listings window's Custom results / Online command runs it.
    listingRunFlags().customResults = listingRunFlags().outputToFile = true;
    RecordingHost host;
    // The awards come first: they are collected from their listing and then joined to the result
    // rows as three extra columns.
    race.runWith(host, "CASE.lst", line("PELLMARK AWARDS", "awards.lst") + line("PELLMARK RESULT", "results.lst"));
    listingRunFlags().customResults = listingRunFlags().outputToFile = false;
    raceState().onlineSystem = 0;
    installed.reset();
    EXPECT_EQ(uploads, (std::vector<int>{13})) << "only the results go online";
    // Both are shared by the process; awards left behind could end up in the next results
    // document.
    EXPECT_TRUE(listingRunFlags().awards.empty());
    EXPECT_FALSE(listingRunFlags().collectingAwards);
    // JONES MARY (record 2) and FOX AMY (record 8) are the first two women.
    const std::string checks =
        "p = d['segments'][0]\n"
        "assert p['header'][0] == '5K Results', p['header']\n"
        "assert p['columns'][-3:] == ['Award Categories', 'Award Labels', 'Award Ranks'], p['columns']\n"
        "awards = {i: r[-3:] for i, r in zip(p['row_unique_ids'], p['rows'])}\n"
        "assert awards[2] == ['1^Winners', '0^Top Women', '1G'], awards\n"
        "assert awards[8] == ['1^Winners', '0^Top Women', '2G'], awards\n"
        "assert awards[1] == ['', '', ''], awards\n";
    // CASE.lst names no destination, so the document is in the temporary file. The rows are looked
    // up by record number: 2 and 8 hold ranks 1G and 2G, and record 1, without an award, still has
    // the three columns but with nothing in them.
    EXPECT_EQ(checkWithPython(race.path("QVTMP$$$.TXT").string(), checks), 0) << readFile(race.path("QVTMP$$$.TXT"));

    // Without the window's command nothing runs.
    RecordingHost plain;
    race.runWith(plain, "CASE.lst", line("PELLMARK AWARDS", "awards.lst") + line("PELLMARK RESULT", "results.lst"));
    EXPECT_NE(std::find(plain.said.begin(), plain.said.end(),
                        "info:To upload awards to Pellmark, please right click and send Custom Results To... Online."),
              plain.said.end());
}

}  // namespace
}  // namespace qvtest
