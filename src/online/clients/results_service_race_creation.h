#pragma once
// Creating a RunSignUp race with its events, or changing the chosen one ("Create race" and
// "Edit race" of the results service's menu): the race document posted to "race/" with the
// session and the installation's protected API signature. The document is JSON written by
// JsonCpp and form-encoded; success is decided by the reply's members.

#include "online/clients/service_client.h"

#include <json/json.h>

#include <map>
#include <string>
#include <string_view>

// The form body: "request=" and the document, after "race_id=<id>&" when a race is changed.
std::string raceRequestBody(const Json::Value& raceInfo, const std::string& raceId);

struct RaceCreationOutcome {
    bool ok = false;
    std::string raceId;  // the race made or changed, decimal; may be empty
    std::string shown;   // a refusal: the reply as indented JSON
};
RaceCreationOutcome readRaceCreationReply(std::string_view reply);

// The event ids of the saved race ("RunSignUpRace.txt"), by event name.
std::map<std::string, std::string> savedEventIds(const Json::Value& raceFile);

// Posts the document. When changing, `raceId` names the race and each event named as a saved
// one gets its id. NoReply-like failures come back with ok false and nothing to show.
RaceCreationOutcome postRace(ServiceClient& client, Json::Value raceInfo, const std::string& raceId,
                             const std::map<std::string, std::string>& eventIds, bool testSite);
