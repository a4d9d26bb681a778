#pragma once
// The tests' open race: a race folder in a temporary folder (a copy of a race under
// tests/fixtures, written by tests/fixtures/races/make_races.py, or files the test gives),
// opened through the race session (MasterRaceSession: buildDatabase, then openRace) as the
// program opens a race, and closed as the program closes it (clearMemory) when the fixture goes.
//
// The default race, races/session's RUN5K, has the fields Bib (unique search field), Name
// (required search field), Sex, DOB (date), Age, Div, Chip (search field) and Modified,
// records 101, 102, 103, 104 (deleted) and 105, the update rules that set Div from Sex and
// Age, and two events, Start and 5K, with results of 5K.

#include "racedb/master.h"
#include "racedb/race_session_from_master.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

// A field of a form that a test writes (formText): its label, its kind as the form stores it
// (0x10 search field, 0x08 right-justified digits, 0x20 unique; 0x05 a plain field) and its
// length.
struct FormField {
    std::string label;
    int kind = 0x05;
    int length = 1;
};

// The form text of the fields, one a row, as the form designer writes it.
std::string formText(const std::vector<FormField>& fields);
// A record image of the fields (with its line end): each value cut to its field's length and
// right-justified in a digits field; `deleted` marks it with the backslash.
std::string recordImage(const std::vector<FormField>& fields, const std::vector<std::string>& values,
                        bool deleted = false);

// What the race folder holds before the race opens.
struct RaceOptions {
    // The folder under tests/fixtures to copy; none when empty.
    std::string fixture = "races/session";
    // A race folder elsewhere to copy (the program's sample race); none when empty.
    std::filesystem::path sampleRace;
    // The race's name: its form is <name>.frm, its data file <name>.DTA.
    std::string name = "RUN5K";
    // Files written over the copy when not empty: the form, the data file and the events
    // file (EVENTS). A race without events files has the one event "TIME".
    std::string form;
    std::string data;
    std::string events;
    // The race is in this folder already (nothing is copied or made); empty: a fresh one.
    std::filesystem::path folder;
    // The session is the installed one (installRaceSession) while the fixture lives, as the
    // program's start-up installs it.
    bool installed = false;
    // Opened by the constructor; a race that does not open fails the test.
    bool open = false;

    RaceOptions& copying(std::string f) { fixture = std::move(f); return *this; }
    RaceOptions& named(std::string n) { name = std::move(n); return *this; }
    RaceOptions& withForm(std::string text) { form = std::move(text); return *this; }
    RaceOptions& withData(std::string bytes) { data = std::move(bytes); return *this; }
    RaceOptions& withEvents(std::string text) { events = std::move(text); return *this; }
    RaceOptions& inFolder(std::filesystem::path f) { folder = std::move(f); return *this; }
    RaceOptions& opened() { open = true; return *this; }
    RaceOptions& installedSession() { installed = true; return *this; }
    // The program's sample race (samples/sample, written by samples/make_sample.py).
    static RaceOptions sample();
    // The results tests' race "RESULTS": the fields of resultsRaceFields(), record 0 (the
    // bandit record, bib 0) and no other; the race opens with its one default event.
    static RaceOptions results();
};

// The results race's fields: Bib (5, right-justified digits, search), Div (3, search).
const std::vector<FormField>& resultsRaceFields();

class SessionRace {
public:
    explicit SessionRace(const std::string& fixture = "races/session", const std::string& name = "RUN5K");
    explicit SessionRace(const RaceOptions& options);
    ~SessionRace();
    SessionRace(const SessionRace&) = delete;
    SessionRace& operator=(const SessionRace&) = delete;

    // Builds the database and opens the race; false when the opening failed.
    bool open();
    // The opening's first step alone: the race's database over its form and INI.
    bool buildDatabase();
    // Closes the race as the program does (ClearMemory).
    void close();
    bool isOpen() const { return session_.databaseLoaded(); }

    Master& master() { return session_.master(); }
    RaceSession& session() { return session_; }
    RecordEngine& db();
    const TempDir& dir() const { return *dir_; }
    // The race folder, with a trailing '/'.
    const std::string& folder() const { return folder_; }
    const std::string& name() const { return name_; }
    std::string path(const std::string& extension) const;
    std::filesystem::path operator/(const std::string& name) const { return std::filesystem::path(folder_) / name; }
    std::string file(const std::string& name) const { return readFile(*this / name); }
    void write(const std::string& name, const std::string& bytes) const { writeFile(*this / name, bytes); }
    void remove(const std::string& name) const;
    // Record n of the data file as stored.
    std::string record(int n) const;

    // Records written to the open race as any writer writes them (racedb/record_write.h):
    // record images of the race's record length, line end included.
    // Appends one; its record number, -1 when it was not written.
    int appendRecord(const std::string& image);
    // Appends them in one batch; false when one was not written.
    bool appendRecords(const std::vector<std::string>& images);
    // Deletes the record (live false) or brings it back, by the first byte of its image.
    bool setLive(int record, bool live);
    // The open race's record count, record 0 included.
    int recordCount() const;

    static constexpr int kRecordLength = 74;

private:
    std::unique_ptr<TempDir> dir_;  // null for a race in a folder of the test's own
    std::string folder_;
    std::string name_;
    MasterRaceSession session_;
    bool installed_ = false;
};

// A test with the program's sample race open in a folder of its own through the installed
// session: the race counts as open, and the current folder is the race's.
class SampleRaceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    SessionRace race_{RaceOptions::sample().installedSession()};
    ScopedCurrentDir cwd_{race_.dir().path()};
};

// A record image of the fixture form.
std::string sessionRecord(const std::string& bib, const std::string& name, const std::string& sex = "",
                          const std::string& dob = "", const std::string& age = "", const std::string& div = "",
                          const std::string& chip = "", const std::string& modified = "");

// The value of a field (by label) in a record image of the fixture form, blanks around it cut.
std::string fieldOf(const std::string& record, const std::string& label);

// Record numbers of eventList's event by name: its finish order and times.
std::vector<int> finishersOf(const std::string& event);
std::vector<int> timesOf(const std::string& event);

}  // namespace qvtest
