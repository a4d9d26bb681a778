#pragma once
// Pellmark's teams and team types, loaded before a Pellmark download's first page so that each
// participant's team and team type go into its record through the same field mapping. The two
// tables are kept for the life of the program; a load replaces the entries it reads.

#include "online/downloads/participant_json.h"
#include "online/clients/service_client.h"

#include <json/json.h>

#include <map>
#include <string>
#include <string_view>

using PellmarkTable = std::map<Json::Int64, Json::Value>;

struct PellmarkTeamTables {
    PellmarkTable teams;      // by "teamId"
    PellmarkTable teamTypes;  // by "teamTypeId"
};
// The program's tables; used by the one running download.
PellmarkTeamTables& pellmarkTeamTables();

// Stores the objects of one reply page's "data" under their integer `key`. Returns how many
// elements "data" held (what the paging counts); 0 for a page without any or unreadable.
int readPellmarkTeamPage(std::string_view reply, const char* key, PellmarkTable& table);

// The path of one page of the event's teams (or team types), pages from 1.
std::string pellmarkTeamPagePath(const std::string& eventId, bool types, int pageSize, int page);

// Loads the teams, then the team types, in pages of 25 while a page is full. False when a
// request failed (the download stops; what failed in `failure` when given). teamsSeen: some
// page of teams held teams.
bool loadPellmarkTeamTables(ServiceClient& client, const std::string& eventId, bool& teamsSeen,
                            std::string* failure = nullptr);

// The participant's team and its team type, from the tables, through the sink (after the
// participant's own fields). False when the sink stopped.
bool addPellmarkTeam(const Json::Value& participant, int regSystem, const ParticipantValueSink& sink);
