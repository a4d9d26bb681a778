#pragma once
// The upload tests' race: Bib (5, right-justified digits, unique search), Name (20, search),
// Email (30), Event (6, search), Shirt (4), RegId (10) and pid (10), records 1 to 5 (3 is
// deleted), with the RunSignUp field mapping and a chosen race with the events 5K (111) and
// 10K (222). Python reads the documents back.

#include "support/session_fixture_helpers.h"
#include "support/test_support.h"

#include <json/json.h>

#include <string>
#include <vector>

namespace qvtest {

struct UploadEntrant {
    std::string bib, name, email, event, shirt, regId, pid;
};

// The race's records from record 1 on (record 0 is the bandit record); `deleted` by number.
RaceOptions uploadRaceOptions(const std::vector<UploadEntrant>& entrants, const std::vector<int>& deleted = {3});
// The fixture entrants.
std::vector<UploadEntrant> uploadFixtureEntrants();
// Record n of the race's data file as stored.
std::string uploadRecordOf(const SessionRace& race, int n);
// A field of a record image of the race, blanks around it cut.
std::string uploadFieldOf(const std::string& record, const std::string& label);
// Writes the chosen RunSignUp race (race id may be empty) and the field mapping.
void writeUploadRaceFiles(const SessionRace& race, const std::string& raceId);

// Runs the Python script with the file as its one argument; the script prints one JSON value,
// returned (null when the script failed).
Json::Value pythonReads(const TempDir& dir, const std::string& script, const std::string& file);

}  // namespace qvtest
