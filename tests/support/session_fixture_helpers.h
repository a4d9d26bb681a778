#pragma once
// A race folder copied from tests/fixtures/races/session and opened and closed through the
// race session (Master), as the program opens a race. The fixture race RUN5K has the fields
// Bib (unique search field), Name (required search field), Sex, DOB (date), Age, Div, Chip
// (search field) and Modified, records 101, 102, 103, 104 (deleted) and 105, the update rules
// that set Div from Sex and Age, and two events, Start and 5K, with results of 5K.

#include "racedb/master.h"
#include "support/test_support.h"

#include <string>
#include <vector>

namespace qvtest {

class SessionRace {
public:
    explicit SessionRace(const std::string& fixture = "races/session", const std::string& name = "RUN5K");
    ~SessionRace();

    // Builds the database and opens the race; false when the opening failed.
    bool open();
    // Closes the race as the program does (ClearMemory).
    void close();

    Master& master() { return master_; }
    RecordEngine& db();
    const TempDir& dir() const { return dir_; }
    std::string path(const std::string& extension) const;
    std::string file(const std::string& name) const { return readFile(dir_ / name); }
    void write(const std::string& name, const std::string& bytes) const { writeFile(dir_ / name, bytes); }
    void remove(const std::string& name) const;
    // Record n of the data file as stored.
    std::string record(int n) const;

    static constexpr int kRecordLength = 74;

private:
    TempDir dir_;
    std::string name_;
    Master master_;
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
