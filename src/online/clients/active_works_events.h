#pragma once
// The race's event at the Active results service ("Create Event" of the ActiveWorks menu):
// made from the race's settings, or updated when the service says it exists already. The
// service's record of it is kept as "ActiveWorksResultsRace.txt" in the race folder; "View
// results online" opens its page, and the Active results upload finds the event through it.

#include "online/clients/service_client.h"

#include <json/json.h>

#include <string>
#include <string_view>
#include <vector>

// The install-time key that holds the program's application id at the service.
inline constexpr const char* kActiveApplicationIdKey = "Active external application id";
inline constexpr const char* kActiveEventFile = "ActiveWorksResultsRace.txt";

// The saved record; null when there is none or it cannot be read.
Json::Value loadActiveEvent();
// Writes the record; false when the file could not be written.
[[nodiscard]] bool saveActiveEvent(const Json::Value& event);

// What the event is made of: the race's settings.
struct ActiveEventSettings {
    std::string name;
    std::string category;
    std::string isoDate;  // YYYY-MM-DD; empty when RACE DATE cannot be read
    std::string timeZone;
    std::string country;
    std::string stateProvince;
    std::string city;
    std::string applicationId;  // of the install-time key file; empty when it has none
};

// The settings of the open race, with the application id.
ActiveEventSettings activeEventSettingsOfRace();
// The race name without blanks and '-': the event's id at the service.
std::string activeExternalId(std::string_view raceName);
// The document that creates the event, or (update) the one that changes it.
Json::Value activeEventDocument(const ActiveEventSettings& race, bool update);

// What a reply of the service says.
struct ActiveEventReply {
    enum class Kind { Event, Exists, Refused, Unreadable };
    Kind kind = Kind::Unreadable;
    std::string message;  // the service's "message"
    Json::Value event;    // the reply, for Event
};
ActiveEventReply readActiveEventReply(std::string_view text);

struct ActiveEventOutcome {
    OnlineStatus status = OnlineStatus::NetworkFailed;
    std::vector<std::string> boxes;  // what to show, in order
    Json::Value event;               // the service's record (Ok only)
};

// Creates the event, or updates it through the externalId of the saved record when the
// service answers "event exists!". Needs the client's stored token and the application id;
// only a reply that is a JSON object becomes the record.
ActiveEventOutcome createActiveWorksEvent(ServiceClient& client, const ActiveEventSettings& race,
                                          const Json::Value& saved);

// The page of "View results online": the saved record's "url", else the page of the chosen
// race's "eventName" under "events/" of the Active results site (`site`, ending in '/';
// none when empty); empty when there is neither.
std::string activeEventPage(const Json::Value& saved, const Json::Value& chosenRace, const std::string& site);
