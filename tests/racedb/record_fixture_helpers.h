#pragma once
// A race folder copied from a fixture and opened as the program opens a race: the main
// database over its form, the data-file handle, the loaded records and the bib index.
// Closing frees the shared database state again.

#include "racedb/record_engine.h"
#include "support/test_support.h"

#include <memory>
#include <string>

namespace qvtest {

class OpenRace {
public:
    // Copies tests/fixtures/races/<fixture> and opens the race named `name` in it.
    explicit OpenRace(const std::string& fixture = "record_engine", const std::string& name = "RACE");
    // Opens a race already present in a folder.
    OpenRace(const TempDir& folder, const std::string& name);
    ~OpenRace();

    RecordEngine& db() { return *database_; }
    std::string path(const std::string& extension) const;
    std::string dataFile() const { return readFile(path("DTA")); }
    const std::string& folder() const { return folder_; }

    // Closes and opens the race again (what a restart would see).
    void reopen();

private:
    void open();
    void close();

    std::unique_ptr<TempDir> temp_;
    std::string folder_;
    std::string name_;
    std::unique_ptr<RecordEngine> database_;
};

// A record image of the fixture form: bib, name, date of birth, sex, age.
std::string fixtureRecord(const std::string& bib, const std::string& name, const std::string& dob = "",
                          const std::string& sex = "", const std::string& age = "");

// Record n of a data-file image of the fixture form.
std::string recordOf(const std::string& dataFile, int n);

// Key of record n in the search area, as text.
std::string keyOf(int areaIndex, int n);

}  // namespace qvtest
