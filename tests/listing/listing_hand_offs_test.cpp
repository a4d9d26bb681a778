// What a listing run hands to other parts of the program: the registration and result
// uploads of the online services, the announcer, the live-results board and the duplicates
// browser, each received by a recording hook with the exact values; and what a run may not do:
// a client's role without the edit rights changes nothing, a secret stays out of reports.

#include "listing_race_helpers.h"

#include "core/race_state.h"
#include "core/registry.h"
#include "listing/message_hand_off.h"
#include "listing/listing_run_flags.h"
#include "listing/listing_online_hooks.h"
#include "listing/run_listing_file.h"
#include "racedb/field_def.h"
#include "racedb/record_keys.h"
#include "racedb/results_store.h"
#include "support/scoped_install.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>

namespace qvtest {
namespace {

// Gives record numbers as one comma-separated text, so {2, 3, 6, 8} becomes "2,3,6,8" and no
// records become "". A number adds at least one character, so an empty text marks the first one
// and gets no comma before it.
std::string joined(const std::vector<int>& records) {
    std::string text;
    for (int r : records) text += (text.empty() ? "" : ",") + std::to_string(r);
    return text;
}

// Recording online services and mail sender, installed for one test.
class RecordingHooks : public ListingOutputs {
public:
    // One text per hook call, in the order the run made them, so tests can check the sequence as
    // well as the values.
    std::vector<std::string> calls;

    // The text holds kind, records, delimiter, the header and iso flags side by side, first row
    // and column count. "export:1|2,3,6,8|,|11|0|8" is kind 1 with a comma delimiter, both flags
    // true, first row 0 and eight columns. The file belongs to the caller and is left open here.
    void exportForSystem(RecordEngine&, const std::vector<ExportColumn>& columns, FILE* file,
                         const std::vector<int>& records, char delimiter, bool header, bool iso, int kind,
                         int firstRow) override {
        std::fputs("exported\n", file);
        calls.push_back("export:" + std::to_string(kind) + "|" + joined(records) + "|" + delimiter + "|" +
                        std::to_string(header) + std::to_string(iso) + "|" + std::to_string(firstRow) + "|" +
                        std::to_string(columns.size()));
    }
    void exportParticipants(RecordEngine&, const std::vector<int>& records) override {
        calls.push_back("participants:" + joined(records));
    }
    // The empty places in an expected text are empty arguments: "1234||1" is event 1234, no second
    // text and a true flag, while "|||0" after the records means both texts are empty and the flag
    // is false.
    void registrationUpload(const std::string& file, const std::vector<int>& records, RecordEngine&,
                            const std::string& event, const std::string& second, bool flag) override {
        calls.push_back("registrations:" + file + "|" + joined(records) + "|" + event + "|" + second + "|" +
                        std::to_string(flag));
    }
    void ctLiveRegistrations(const std::string& file, const std::vector<int>& records, RecordEngine&) override {
        calls.push_back("ctlive:" + file + "|" + joined(records));
    }
    void xactRegistrations(const std::string& file, const std::vector<int>& records, RecordEngine&) override {
        calls.push_back("xact:" + file + "|" + joined(records));
    }
    void saveUploadTime() override { calls.push_back("upload time"); }
    void xactTimes(const ListingDef&, const std::vector<int>& records) override {
        calls.push_back("xact times:" + joined(records));
    }
    void ctLiveDownload() override { calls.push_back("ctlive download"); }
    // Answers true; the cases that reach this hook expect the report call to follow it.
    bool storeResultsPlatform() override {
        calls.push_back("results platform");
        return true;
    }
    void externalReport(int code, const PrtCtl& prt) override {
        calls.push_back("report:" + std::to_string(code) + "|" + prt.destination);
    }
    // Records the password as it arrives, which lets the mail case prove that a "setting:" name
    // was replaced by the stored value. The call needs at least one address in emailTo, because
    // front() on an empty list is undefined.
    std::optional<MessageHandOff> mailToAddresses(const PrtCtl& prt, const std::string& file,
                                                  const std::string&) override {
        calls.push_back("mail:" + prt.emailServer + "|" + prt.emailTo.front() + "|" + prt.emailPassword + "|" + file);
        return MessageHandOff{true, ""};
    }

private:
    // Being a member, this ties the installation to the object: a test has to construct its
    // RecordingHooks before the run and keep it until the run is over.
    qvtest::ScopedInstall<ListingOutputs> installed_{listingOutputsSlot(), *this};
};

struct UploadCase {
    // Also selects extra checks: the upload test compares this name with "rtrt" and
    // "external_report" to decide whether to read the files those runs write. Renaming one of
    // these cases without changing the test would silently drop its check.
    const char* name;
    std::string listing;
    std::vector<std::string> calls;  // a call may be a regular expression when it begins with '^'
    std::string said = {};           // a message the run must show, or empty
};

// Selects records 2, 3, 6 and 8 of the fixture race, the numbers seen in the expected calls below.
// It has to stay above kUploads, whose initializer uses it: objects at this level in one file are
// initialized in the order they are defined.
const std::string kWomen = line("SELECT", "Sex") + line("=", "F");

// Expected calls are in run order: the export or participants call that fills the file comes
// before the upload that takes it. Without a RunSignUp event the participants are still exported
// but no upload follows, and a selection that matches nobody reaches no hook. The rtrt case
// selects bibs below 103, which are records 1 and 2.
const UploadCase kUploads[] = {
    {"runsignup",
     line("EXPORT") + line("UPLOAD TO", "runsignup") + line("RUNSIGNUP EVENT", "1234") + kWomen,
     {"participants:2,3,6,8", "registrations:RunSignUpJsonUpload.txt|2,3,6,8|1234||1"}},
    {"runsignup_without_event",
     line("EXPORT") + line("UPLOAD TO", "runsignup") + kWomen,
     {"participants:2,3,6,8"},
     "info:You must specify which event using\n'RunSignUp Event' command"},
    {"ctlive",
     line("EXPORT") + line("DESTINATION", "ct.csv") + line("UPLOAD TO", "ctlive") + kWomen,
     {"export:1|2,3,6,8|,|11|0|8", "ctlive:ct.csv|2,3,6,8"}},
    {"rtrt",
     line("EXPORT") + line("UPLOAD TO", "RTRT") + line("SELECT", "Bib") + line("<", "103"),
     {"export:10|1,2|,|11|0|8", "registrations:RTRTPutRegistrations.txt|1,2|||0", "upload time"}},
    {"xact",
     line("EXPORT") + line("DESTINATION", "x.csv") + line("UPLOAD TO", "XACT") + kWomen,
     {"export:11|2,3,6,8|,|11|0|8", "xact:x.csv|2,3,6,8"}},
    {"nothing_to_upload",
     line("EXPORT") + line("UPLOAD TO", "XACT") + line("SELECT", "Sex") + line("=", "X"),
     {},
     "info:No entries to upload."},
    {"xact_results", line("RESULTS TO", "Xact") + line("EVENT", "10K") + line("FIELD", "Name"), {"xact times:1,2,7"}},
    {"download", line("DOWNLOAD FROM", "ctlive") + line("FIELD", "Name"), {"ctlive download"}},
    {"external_report",
     line("EXTERNAL REPORT TO", "ctlive") + line("EVENT", "10K") + line("FIELD", "Name"),
     {"results platform", "report:1|QVTMP$$$.TXT"}},
    {"mail",
     line("EMAIL TO", "timer@example.org") + line("EMAIL SERVER", "mail.example.org") +
         line("EMAIL PASSWORD", "setting:Listing mail password") + line("EVENT", "10K") + line("FIELD", "Name"),
     {"mail:mail.example.org|timer@example.org|from-the-settings|QVTMP$$$.TXT"}},
};

// Runs every row of kUploads and compares the recorded calls, then the message and the files that
// particular rows call for.
TEST(ListingUploads, EachUploadReachesItsHookWithTheListedRecords) {
    // The mail case gives a setting's name in place of the password, so the value must be stored
    // before its run. The key has to be open for the write, and a failure here ends the test
    // because that case could not pass.
    ASSERT_TRUE(openRegKey());
    ASSERT_TRUE(writeRegString("Listing mail password", "from-the-settings"));
    closeRegKey();
    for (const UploadCase& c : kUploads) {
        SCOPED_TRACE(c.name);
        // A new race, hooks and host for each case keep calls and messages from carrying over. The
        // hooks are declared after the race, so they are destroyed before it.
        ListingRace race;
        RecordingHooks hooks;
        RecordingHost host;
        race.runWith(host, "CASE.lst", c.listing);
        // A file the listing names without a folder is the race folder's.
        const std::string folder = race.path("").string();
        // Cuts the race folder out of the recorded text, since its location is not part of what is
        // tested: the folder followed by "ct.csv" becomes plain "ct.csv". Calls that don't contain
        // the folder stay as they are.
        for (std::string& call : hooks.calls)
            if (const size_t at = call.find(folder); at != std::string::npos) call.erase(at, folder.size());
        // The whole list is compared, so a missing, extra or misplaced call fails the case.
        EXPECT_EQ(hooks.calls, c.calls);
        // A case with no expected message puts no condition on what the host was shown.
        if (!c.said.empty()) {
            EXPECT_NE(std::find(host.said.begin(), host.said.end(), c.said), host.said.end());
        }
        // The job id is a date and time that differs between runs, so its shape is matched instead
        // of its value. regex_match has to cover the whole file, which makes the closing line
        // break and the absence of further text part of the check.
        if (std::string(c.name) == "rtrt") {
            std::string meta = readFile(race.path("RTRTMetadata.txt"));
            EXPECT_TRUE(std::regex_match(
                meta, std::regex("&jobtype=complete&batch=1/1&jobid=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
                << meta;
        }
        // The recording hook writes no file, so this document comes from the run itself. Its
        // origin is the listing's name without the extension: CASE for CASE.lst.
        if (std::string(c.name) == "external_report") {
            std::string document = readFile(race.path("QVTMP$$$.TXT"));
            EXPECT_NE(document.find("\"origin\":\"CASE\""), std::string::npos) << document;
        }
    }
}

// The listing asks for both the announcer and the live board, so the empty board list shows which
// one wins. Each header line reaches the message followed by "~", and one 0xFF byte closes it:
// "Finish" and "Line" give "Finish~Line~\xff".
TEST(ListingHandOffs, AnnouncerTakesPrecedenceAndGetsItsSettingsBlock) {
    ListingRace race;
    RecordingHost host;
    race.runWith(host, "CASE.lst",
                 line("HEADER") + "Finish\nLine\n.end\n" + line("ANNOUNCE") + line("LIVE RESULTS") +
                     line("LAPS LEFT", "3") + line("ANNOUNCE UPDATE SEC", "5") + line("EVENT", "5K") +
                     line("FIELD", "Name"));
    ASSERT_EQ(host.announced.size(), 1u);
    EXPECT_TRUE(host.boards.empty()) << "only the announcer opens";
    EXPECT_EQ(host.announced[0].message, "Finish~Line~\xff");
    const std::vector<uint8_t>& block = host.announced[0].settings;
    // Stops the test on a wrong size, because the checks below index into the block and would read
    // past the end of a shorter one.
    ASSERT_EQ(block.size(), 32u);
    EXPECT_EQ(block[0], 31) << "records per page, held at 31 with ANNOUNCE";
    EXPECT_EQ(block[4], 3) << "laps left";
    EXPECT_EQ(block[8], 5) << "update seconds";

    // A second host keeps this run's announcement apart from the first one's.
    RecordingHost plain;
    race.runWith(plain, "CASE.lst", line("ANNOUNCE") + line("EVENT", "5K") + line("FIELD", "Name"));
    ASSERT_EQ(plain.announced.size(), 1u);
    EXPECT_EQ(plain.announced[0].message, "") << "no header lines, no end mark";
}

// Checks two results of record selection: a map with one byte per record for the board, and a list
// of record numbers for the duplicates browser.
TEST(ListingHandOffs, BoardGetsTheSelectionMapAndDuplicatesTheirBrowser) {
    ListingRace race;
    RecordingHost host;
    race.runWith(host, "CASE.lst", line("LIVE RESULTS") + kWomen + line("FIELD", "Name"));
    ASSERT_EQ(host.boards.size(), 1u);
    // The index is the record number, so byte 0 belongs to no listed record and the ones stand at
    // 2, 3, 6 and 8, the same records the uploads get for kWomen.
    EXPECT_EQ(host.boards[0], (std::vector<uint8_t>{0, 0, 1, 1, 0, 0, 1, 0, 1}));

    RecordingHost dups;
    race.runWith(dups, "CASE.lst", line("REMOVE DUPLICATES") + line("FIELD", "Div"));
    // Records sharing a Div stand together, 2, 3, 6 and then 1, 5, 7. Records 4 and 8 are not in
    // the list.
    EXPECT_EQ(dups.duplicates, (std::vector<int>{2, 3, 6, 1, 5, 7})) << "F3039 three times, M4049 three times";
}

// A client's role without the edit rights: the listing is refused before it changes anything.
struct RightsCase {
    const char* name;
    std::string listing;
    // Exactly one flag is false in each case, so a refusal can be put down to that right alone.
    ListingRights rights;
};

// The first flag is withheld for statements such as IMPORT and EVENT TO DATABASE, the second for
// those that work on an event's times, such as ADD and MERGE EVENTS, and the third for INITIALIZE
// TIMES. A new statement that changes data needs a row here with its own right withheld.
const RightsCase kRightsCases[] = {
    {"event_to_database",
     line("EVENT", "5K") + line("PLACE") + line("DATABASE FIELD", "City") + line("EVENT TO DATABASE"),
     {false, true, true}},
    {"selected", line("SELECTED", "City") + line("SELECTED MESSAGE", "X"), {false, true, true}},
    {"import", line("IMPORT", "in.csv"), {false, true, true}},
    {"process_ini", line("PROCESS INI FILE", "rules.ini") + line("FIELD", "Name"), {false, true, true}},
    {"update_all", line("UPDATE ALL ENTRIES") + line("FIELD", "Name"), {false, true, true}},
    {"database_to_event", line("EVENT", "10K") + line("DATABASE TO EVENT"), {true, false, true}},
    {"assign_times", line("EVENT", "10K") + line("ASSIGN TIMES", "9:00:00"), {true, false, true}},
    {"initialize", line("EVENT", "10K") + line("INITIALIZE TIMES"), {true, true, false}},
    {"merge", line("MERGE EVENTS", "5K") + line("EVENT", "10K"), {true, false, true}},
    {"add", line("EVENT", "5K") + line("ADD", "1:00"), {true, false, true}},
};

// Runs each listing as a remote client lacking one right and checks that the data file, the events
// in memory and the error all agree on the refusal. A last run with the rights left at their
// defaults shows that being remote is not itself the reason.
TEST(ListingRights, AClientsRoleWithoutTheEditRightChangesNothing) {
    for (const RightsCase& c : kRightsCases) {
        SCOPED_TRACE(c.name);
        ListingRace race;
        // The import and process_ini cases name these files. With them in place, a missing file
        // cannot be what stops the run.
        writeFile(race.path("in.csv"), "Name\r\nNEW\r\n");
        writeFile(race.path("rules.ini"), "[DATA]\n");
        // Taken before the run, as the reference for the byte-by-byte comparison after it.
        const std::string before = readFile(race.path("RACE.DTA"));
        RecordingHost host;
        host.remote = true;
        host.grantedRights = c.rights;
        race.runWith(host, "CASE.lst", c.listing);
        EXPECT_EQ(readFile(race.path("RACE.DTA")), before);
        // Event changes can wait in memory for a later save, where comparing RACE.DTA would miss
        // them, so the changed marks of all events in the list must be zero too.
        for (LocalEventResults* e = eventList; e; e = e->next()) EXPECT_EQ(e->changed, 0u) << e->name;
        // Guards the next line: back() on an empty list is undefined.
        ASSERT_FALSE(host.errors.empty());
        EXPECT_EQ(host.errors.back().message, "Your role may not change the race's data");
    }
    // With the right the same listing runs.
    ListingRace race;
    RecordingHost host;
    // The granted rights are not touched here, and the host's defaults let the ADD through.
    host.remote = true;
    race.runWith(host, "CASE.lst", line("EVENT", "5K") + line("ADD", "1:00"));
    EXPECT_TRUE(host.errors.empty());
}

// Checks both halves of a shift: the new time in memory and the mark that gets it saved.
TEST(ListingRun, AddMarksTheShiftedTimesForTheNextSave) {
    ListingRace race;
    EventResults* event = findResdefByName("5K");
    ASSERT_NE(event, nullptr);
    const int first = event->getTime(1);
    race.run("CASE.lst", line("EVENT", "5K") + line("ADD", "1:00"));
    // Times are held in hundredths of a second, so 1:00 is 60 × 100 = 6000.
    EXPECT_EQ(event->getTime(1), first + 6000);
    EXPECT_NE(event->changed & kTimesChanged, 0u) << "the shift would be lost at the race's close";
}

// A SUBTRACT that would leave a negative time shifts no time at all; one that leaves none
// shifts them all.
TEST(ListingRun, ASubtractPastZeroLeavesEveryTimeAsItWas) {
    ListingRace race;
    EventResults* event = findResdefByName("5K");
    ASSERT_NE(event, nullptr);
    const int n = event->getN_times();
    // With no times the comparison below would hold trivially, and at(0) further down would throw.
    ASSERT_GT(n, 0);
    // A copy of all n times, so that a shift stopped halfway would show up and not just a change
    // to the first one.
    const std::optional<std::vector<int>> before = event->getTimesInNewlyAllocatedArray(0, n);
    // 99 hours is more than the times in the fixture, so this subtraction would go below zero.
    race.run("CASE.lst", line("EVENT", "5K") + line("SUBTRACT", "99:00:00"));
    EXPECT_EQ(event->getTimesInNewlyAllocatedArray(0, n), before);
    race.run("CASE.lst", line("EVENT", "5K") + line("SUBTRACT", "0:00:01"));
    // getTime counts from 1 and the copied array from 0, so both sides mean the first time. One
    // second is 100 hundredths.
    EXPECT_EQ(event->getTime(1), before->at(0) - 100);
}

TEST(ListingRun, AgeOutsideTheGradingTableWritesNoField) {
    ListingRace race;
    writeFile(race.path("grades.txt"), "M 44 0.9\nF 33 0.95\nM 0:13:00\nF 0:14:30\n");
    // The field used is the one after what findField returns. The message expected at the end, an
    // age of 120 for entry 5, confirms that this is the field holding the age.
    FieldDef* age = race.db().findField("Age")->next;
    // Loads record 5 into the entry buffer, so that the write below changes its age and keeps the
    // other fields.
    ASSERT_EQ(race.db().ReadRec(5, true), 0);
    // Copies the three digits without a terminating zero; whatever follows them in the entry text
    // is left alone.
    std::memcpy(age->entryText, "120", 3);
    ASSERT_EQ(race.db().WriteRec(5), 0);
    // Brings the search keys in line with the record just written, using the same entry buffer, so
    // it must come before anything else is read into that buffer.
    put_search_keys(5, race.db().form, race.db().entryBuffer);
    // Taken after the age was changed, so the comparison sees only what the listing run writes.
    const std::string before = readFile(race.path("RACE.DTA"));
    RecordingHost host;
    race.runWith(host, "CASE.lst",
                 line("EVENT", "5K") + line("AGE GRADED", "grades.txt") + line("DATABASE FIELD", "City") +
                     line("EVENT TO DATABASE"));
    EXPECT_EQ(readFile(race.path("RACE.DTA")), before) << "the phase stopped before writing anything";
    EXPECT_NE(std::find(host.said.begin(), host.said.end(), "info:You have an age of 120 for entry 5"),
              host.said.end());
}

// The password statement comes without an open FTP connection, which forces an error report about
// that very line. The report shows eight asterisks for a seven-character password, so the length
// is hidden as well.
TEST(ListingRun, ASecretNeverShowsInAProblemReport) {
    ListingRace race;
    RecordingHost host;
    race.runWith(host, "CASE.lst", line("FTP PASSWORD", "hunter2") + line("FIELD", "Name"));
    ASSERT_FALSE(host.errors.empty());
    EXPECT_EQ(host.errors.front().message, "Must first do FTP to open.");
    EXPECT_EQ(host.errors.front().value, "********");
}

TEST(ListingResultsDocument, TfrrsDocumentHoldsTheSplitsAndTheTitleKeysAndGoesToTheUpload) {
    ListingRace race;
    RecordingHooks hooks;
    // The platform and the two flags are global state that the run reads, so they must be set
    // before it starts.
    raceState().onlineSystem = kPlatformTfrrs;
    listingRunFlags().customResults = listingRunFlags().outputToFile = true;
    // Time columns 5K, 10K, 5K: the first is a split (lap and total), the last the finish time.
    race.run("CASE.lst", line("HEADER") + "meet_id: 1234\nname: Spring Open\n.end\n" + line("EVENT", "5K") +
                             line("EVENT", "10K") + line("EVENT", "5K") + line("FIELD", "Name") +
                             line("FIELD HEADER", "athlete") + line("FIELD", "Age") + line("FIELD HEADER", "age"));
    // Put back right after the run and before the checks, because later tests in the same process
    // share this state.
    listingRunFlags().customResults = listingRunFlags().outputToFile = false;
    raceState().onlineSystem = 0;
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"results platform", "report:12|QVTMP$$$.TXT"}));
    const std::string file = race.path("QVTMP$$$.TXT").string();
    // Python's json module reads the document, so it must be valid JSON as well as hold these
    // values. The meet id becomes a number and the name keeps the space after its colon. The
    // winner's 5K time of 1085.3 seconds serves as both lap and finish time, and 2340.5 is the 10K
    // total. The last athlete has no 5K time, so place, time and lap_time are left out instead of
    // being written empty.
    writeFile(
        file + ".py",
        "import json, sys\n"
        "d = json.load(open(sys.argv[1]))\n"
        "assert d['meet_id'] == 1234 and d['name'] == ' Spring Open', d\n"
        "assert len(d['races']) == 1, d\n"
        "r = d['races'][0]\n"
        "assert r['split_points'] == [{'order': 1, 'name': '5K', 'metric': 1, 'distance': 0}], r['split_points']\n"
        "first = r['results'][0]\n"
        "assert first == {'athlete': 'JONES MARY', 'age': 33, 'athlete_place': 1, 'time': '1085.3',\n"
        "                 'splits': [{'order': 1, 'lap_time': '1085.3', 'total_time': '2340.5'}]}, first\n"
        "last = r['results'][-1]\n"
        "assert last == {'athlete': 'EVANS JIM', 'age': 47, 'splits': [{'order': 1, 'total_time': '2490.0'}]}, last\n");
    // A failed assert makes Python exit with a non-zero status, which fails the test. The single
    // quotes are needed: without them the shell would replace the "$$" in QVTMP$$$.TXT with its
    // process id and the file would not be found.
    EXPECT_EQ(std::system(("python3 '" + file + ".py' '" + file + "'").c_str()), 0) << readFile(file);
}

// Runs one listing with different flags and destination statements, and checks which output hook
// is called, with which file, and that the file holds a finisher's name.
TEST(ListingOutput, EachRoadReachesItsHookWithTheRunsOutput) {
    struct Case {
        const char* name;
        std::string listing;
        // Passed straight to RunListingFile. With the browser flag the output file is
        // QVTMP$$$.HTML, otherwise QVTMP$$$.TXT.
        bool preview, editor, browser;
        std::vector<std::string> calls;
        const char* copy = nullptr;  // a file that must hold the output
    } cases[] = {
        {"printer", "", false, false, false, {"print:QVTMP$$$.TXT"}},
        {"preview", "", true, false, false, {"preview:QVTMP$$$.TXT"}},
        {"editor", "", false, true, false, {"editor:QVTMP$$$.TXT"}},
        {"browser", "", false, false, true, {"browser:QVTMP$$$.HTML"}},
        {"serial port", line("DESTINATION", "COM2"), false, false, false, {"com:QVTMP$$$.TXT|2"}},
        {"pdf", line("OUTPUT TO", "list.pdf"), false, false, false, {"pdf:QVTMP$$$.TXT"}},
        {"pdf for the browser", line("OUTPUT FORMAT", "PDF"), false, false, true,
         {"pdf:QVTMP$$$.HTML", "browser:a.pdf", "browser:b.pdf"}},
        {"copy", line("OUTPUT TO", "copy.txt"), false, false, false, {}, "copy.txt"},
    };
    struct Outputs : ListingOutputs {
        std::vector<std::string> calls;
        bool print(const std::string& file, const PrtCtl&) override { return record("print:" + file); }
        bool preview(const std::string& file, const PrtCtl&) override { return record("preview:" + file); }
        bool toEditor(const std::string& file) override { return record("editor:" + file); }
        bool toBrowser(const std::string& file) override { return record("browser:" + file); }
        bool toCom(const std::string& file, int port) override {
            return record("com:" + file + "|" + std::to_string(port));
        }
        // Returns two names to show that the browser is opened once per PDF, a.pdf and then b.pdf.
        std::optional<std::vector<std::string>> toPdf(const std::string& file, const PrtCtl&) override {
            record("pdf:" + file);
            return std::vector<std::string>{"a.pdf", "b.pdf"};
        }
        // Returns true so that a hook can note its call and report success in one expression.
        bool record(const std::string& call) {
            calls.push_back(call);
            return true;
        }
    } outputs;
    // One installation serves all the cases. It is declared after outputs, so it is destroyed
    // while outputs still exists.
    qvtest::ScopedInstall<ListingOutputs> installed(listingOutputsSlot(), outputs);
    std::vector<std::string>& calls = outputs.calls;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListingRace race;
        // The recorder is shared between cases, so the previous case's calls must go before the
        // next run.
        calls.clear();
        writeFile(race.path("CASE.lst"), c.listing + line("EVENT", "5K") + line("FIELD", "Name"));
        // The runner is given the bare name CASE.lst, so the race folder has to be the current
        // directory while it runs.
        ScopedCurrentDir here(race.path(""));
        RecordingHost host;
        RunListingFile runner(&host, &race.db(), nullptr, "CASE.lst", c.preview, c.editor, c.browser);
        runner.RunFile();
        EXPECT_EQ(calls, c.calls);
        const std::string output = readFile(race.path(c.browser ? "QVTMP$$$.HTML" : "QVTMP$$$.TXT"));
        EXPECT_NE(output.find("JONES MARY"), std::string::npos) << output;
        // The copy case expects no hook call at all, so the copied file, equal to the output byte
        // for byte, is its evidence.
        if (c.copy) {
            EXPECT_EQ(readFile(race.path(c.copy)), output);
        }
    }
}

// Checks that the ids reach the hook when registration_id is mapped to a search field, and that
// otherwise the hook is not called and a message says why.
TEST(ListingUploads, SyncToRaceIniStoresTheRegistrationIdOfEveryRecord) {
    struct Case {
        const char* name;
        const char* mapping;  // RunSignUp_fields_mapping.ini, or null for none
        bool stored;
        const char* said;  // the message shown, or null
    } cases[] = {
        {"mapped to a search field", "registration_id=Bib\n", true, nullptr},
        {"no mapping file", nullptr, false,
         "info:You don't have a \"registration_id\" field\nor a field mapped to it."},
        {"no such key", "event_id=Bib\n", false,
         "info:You don't have a \"registration_id\" field\nor a field mapped to it."},
        {"not a search field", "registration_id=City\n", false, "info:registration_id field must be a search field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListingRace race;
        if (c.mapping) writeFile(race.path("RunSignUp_fields_mapping.ini"), c.mapping);
        // Stays without a value unless the hook is called, which tells "not called" apart from
        // "called with an empty list".
        std::optional<std::vector<std::string>> ids;
        struct Outputs : ListingOutputs {
            // A local struct cannot use the enclosing function's variables directly, so the hook
            // gets ids by reference through its constructor.
            std::optional<std::vector<std::string>>& ids;
            explicit Outputs(std::optional<std::vector<std::string>>& i) : ids(i) {}
            void storeRegistrationIds(const std::vector<std::string>& v) override { ids = v; }
        } outputs{ids};
        qvtest::ScopedInstall<ListingOutputs> installed(listingOutputsSlot(), outputs);
        RecordingHost host;
        race.runWith(host, "CASE.lst", line("SYNC TO RACE.INI") + line("FIELD", "Name"));
        EXPECT_EQ(ids.has_value(), c.stored);
        if (ids) {
            // The ids are indexed by record number, so reading records 1 and 2 takes at least
            // three elements. With Bib as the mapped field, their ids are the bibs 101 and 102.
            ASSERT_GE(ids->size(), 3u);
            EXPECT_EQ((*ids)[1], "101");
            EXPECT_EQ((*ids)[2], "102");
        }
        if (c.said) {
            EXPECT_NE(std::find(host.said.begin(), host.said.end(), c.said), host.said.end());
        }
    }
}

}  // namespace
}  // namespace qvtest
