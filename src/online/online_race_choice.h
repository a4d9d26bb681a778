#pragma once
// Choosing the race of an online service: the rows the selection offers, the race list and
// the chosen race kept in the race folder, and the details text of the chosen race. The
// network steps (fetch*) may run on a worker; the file steps run where the race is open.

#include "online/clients/race_lists.h"
#include "online/clients/service_client.h"

#include <ctime>
#include <string>
#include <vector>

// One row of the selection: the race's name, its date as "YYYY-MM-DD" and its id.
struct OnlineRaceRow {
    std::string name;
    std::string date;
    std::string id;
};

// The rows of the races: sorted by date, latest first, for the services that sort; with
// futureOnly, TFRRS and ActiveWorks keep the races of the last seven days and later.
std::vector<OnlineRaceRow> raceSelectionRows(OnlineService service, const std::vector<OnlineRace>& races,
                                             bool futureOnly, std::time_t now);
// The race of the row's id (the first in list order); null when none has it.
const OnlineRace* raceOfRow(const std::vector<OnlineRace>& races, const OnlineRaceRow& row);

// Keeps the race-list reply in the race folder and reads its races. False when the reply
// is not JSON or the file cannot be written.
[[nodiscard]] bool storeRaceList(OnlineService service, const std::string& reply, std::vector<OnlineRace>& races);
// The races of the race list kept earlier.
std::vector<OnlineRace> readRaceList(OnlineService service);

// What the chosen race's file is made of.
struct ChosenRaceData {
    std::string race;            // the single-race file's text
    std::string pellmarkMap;     // Pellmark: "PellmarkMapping.txt"
    std::string pellmarkSets;    // Pellmark: "PellmarkResultSets.txt"
    std::string serviceMessage;  // the service's own refusal, to show
    std::string rtrtProfile;     // RTRT: the event's profile fields, while the race has no mapping
};
// The chosen race's details (or its list element, for the services that give no details).
[[nodiscard]] OnlineStatus fetchChosenRace(ServiceClient& client, const OnlineRace& race, ChosenRaceData& data);
// Writes the chosen race's files in the race folder, and maps RTRT's profile fields (which
// may ask the person). False when a file cannot be written.
[[nodiscard]] bool saveChosenRace(OnlineService service, const ChosenRaceData& data);
// The chosen race, read back from its file (at most one).
std::vector<OnlineRace> readChosenRace(OnlineService service);

// The details box of a race; the box when no race was chosen.
std::string raceDetailsText(OnlineService service, const OnlineRace& race);
const char* noChosenRaceText(OnlineService service);
