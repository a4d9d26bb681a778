#pragma once
// The record tests' race: the tests' open race (support/session_fixture_helpers.h) over
// tests/fixtures/races/record_engine or a folder of the test's own, opened by the constructor.

#include "racedb/record_engine.h"
#include "support/session_fixture_helpers.h"
#include "support/test_support.h"

#include <memory>
#include <string>

namespace qvtest {

class OpenRace : public SessionRace {
public:
    // Copies tests/fixtures/races/<fixture> and opens the race named `name` in it.
    explicit OpenRace(const std::string& fixture = "record_engine", const std::string& name = "RACE");
    // Opens a race already present in a folder.
    OpenRace(const TempDir& folder, const std::string& name);

    std::string dataFile() const { return readFile(path("DTA")); }

    // Closes and opens the race again (what a restart would see).
    void reopen();
};

// A record image of the fixture form: bib, name, date of birth, sex, age.
std::string fixtureRecord(const std::string& bib, const std::string& name, const std::string& dob = "",
                          const std::string& sex = "", const std::string& age = "");

// Record n of a data-file image of the fixture form.
std::string recordOf(const std::string& dataFile, int n);

// Key of record n in the search area, as text.
std::string keyOf(int areaIndex, int n);

}  // namespace qvtest
