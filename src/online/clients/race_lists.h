#pragma once
// The races of an online service: the race-list request of each service, and the reading of
// its reply (one reply shape per service) and of the single-race file of the chosen race into
// common rows. The requests are in race_list_requests.cpp, the readers in race_list_parsers.cpp.

#include "online/clients/service_client.h"

#include <json/json.h>

#include <ctime>
#include <string>
#include <vector>

struct OnlineRaceEvent {
    std::string name;
    std::string id;
};

struct OnlineRace {
    std::string name;
    std::string date;         // as the service's reader writes it (MM/DD/YYYY or YYYY-MM-DD)
    std::string description;  // RTRT's "desc"
    std::string id;           // the race's id on its service (RTRT: its name)
    std::vector<OnlineRaceEvent> events;
    Json::Value record;  // the list element the race was read from
};

// The race list and the chosen race's file, in the race folder; "" for a service without one.
const char* raceListFileName(OnlineService service);
const char* singleRaceFileName(OnlineService service);

// What a signed-in client adds to its requests.
struct ServiceSession {
    std::string accessKey;
    std::string accessSecret;
    std::string customerId;  // SignMeUp's customer; Eventbrite's organization
    std::string rtrtAppId;
    std::string rtrtToken;
};

// The path and query (after the base address) of one page of the race list; page counts
// from 1. "" when the service has no list request (the sign-in brings imATHLETE's and TFRRS's)
// or lacks what it needs. `now` is the current time: a "Z" date is real UTC.
std::string raceListPath(OnlineService service, bool futureOnly, const ServiceSession& session, int page,
                         std::time_t now);
// The headers that carry the session, for the services that send it in headers.
std::vector<std::string> serviceRequestHeaders(OnlineService service, const ServiceSession& session);
// The page size of a paged list (0: the service's list comes in one reply).
int raceListPageSize(OnlineService service);
// The races of a page of a paged list; the list a reply of its shape holding them.
const Json::Value& raceListPageRecords(const Json::Value& page);
Json::Value joinRaceListPages(const Json::Value& records);

// The path and query of a race's details; "" when the service's chosen race comes from its
// list instead, or the id cannot be sent.
std::string raceDetailsPath(OnlineService service, const std::string& raceId, const ServiceSession& session);
// RTRT: the path and query of an event's profile fields; "" without a signed-in user.
std::string rtrtProfilePath(const std::string& eventName, const ServiceSession& session);
// True when the service's single-race file is the chosen element of its race list.
bool singleRaceFromList(OnlineService service);

// The races of a race-list reply; of a single-race file (at most one). Never throws.
std::vector<OnlineRace> parseRaceList(OnlineService service, const Json::Value& root);
std::vector<OnlineRace> parseSingleRace(OnlineService service, const Json::Value& root);

// A race date as "YYYY-MM-DD": from month/day/year, else its first ten characters.
std::string isoRaceDate(const std::string& date);
// A JSON value as compact text.
std::string compactJsonText(const Json::Value& value);
