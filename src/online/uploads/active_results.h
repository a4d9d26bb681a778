#pragma once
// RESULTS TO Active: a listing's records posted as one route of the race's Active event. The
// route is found by name in the event's route list and created when the list does not hold
// it; then every record goes as one participant with its times, splits, speeds and division
// ranks. A route list that cannot be read stops the upload: the route is never removed and
// made again on a guess. Requests go only through the Active client.

#include "online/clients/service_client.h"

#include <json/json.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One output column of the listing.
struct ActiveResultsColumn {
    std::string name;  // the column's header
    bool hasTimes = false;
    double paceDistance = 0;
    double rateDistance = 0;
    int divisionCount = 0;
};

// One listed record, in output order.
struct ActiveResultsRow {
    // Per column: its text for the record (none when empty), then its time in hundredths
    // (negative: no time).
    std::vector<std::optional<std::string>> texts;
    std::vector<int> times;
    // The record's divisions: the key in the division field and the place in it.
    std::vector<std::pair<std::string, int>> divisions;
};

struct ActiveResultsSheet {
    std::string route;  // ACTIVE WORKS ROUTE
    std::vector<ActiveResultsColumn> columns;
    std::vector<ActiveResultsRow> rows;
};

// What the route list says of the route of that name (compared exactly).
enum class ActiveRouteLookup { Found, Missing, Unreadable };
ActiveRouteLookup findActiveRoute(std::string_view reply, const std::string& routeName);

// The route name with every blank and '-' removed.
std::string activeRouteKey(const std::string& routeName);
// The route document sent when the route is missing.
Json::Value activeRouteDocument(const ActiveResultsSheet& sheet);
// The participants of the rows; isoDate is the race date as "YYYY-MM-DD".
Json::Value activeParticipants(const ActiveResultsSheet& sheet, const std::string& isoDate);

// Where the results go: the event id and the application id the service knows the program by.
struct ActiveEventTarget {
    std::string eventId;
    std::string applicationId;
};
// From the race's Active event record (its "externalId"), else from the chosen Active race's
// "rootEventId"; none (after a message) when neither gives an event.
std::optional<ActiveEventTarget> activeEventTarget(const Json::Value& activeEvent);

// Sends the sheet through the Active client; the outcome is told in boxes. False when the
// upload stopped before the participants were accepted.
[[nodiscard]] bool uploadActiveWorksResults(ServiceClient& client, const ActiveResultsSheet& sheet);
