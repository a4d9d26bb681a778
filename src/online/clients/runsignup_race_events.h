#pragma once
// The events of a race downloaded from RunSignUp ("RunSignUpRace.txt" in the race folder):
// the events a participant can be moved to with "Change event" of the data-entry form.

#include <json/json.h>

#include <string>
#include <vector>

struct RaceEventChoice {
    std::string name;
    std::string startTime;  // as the file gives it
    std::string id;         // the event id as decimal text
};

struct RunSignUpRaceEvents {
    long long raceId = 0;
    std::vector<RaceEventChoice> events;
};

// Reads the race file of the open race. Events that start (month/day/year) in a year before
// the year of the race's next date (else its last date) are left out. No file, or no "race"
// object: no events.
RunSignUpRaceEvents readRunSignUpRaceEvents();
// The same from the race file's contents.
RunSignUpRaceEvents runSignUpRaceEvents(const Json::Value& file);
