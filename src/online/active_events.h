#pragma once
// The race's event at the Active results service: made from the race's settings (or updated
// when the service has it already) and kept as the service returned it, in
// "ActiveWorksResultsRace.txt" of the race folder. The results upload finds the event through
// it, and "View results online" opens its page.

#include "online/service_client.h"

#include <json/json.h>

#include <string>

// The install-time key that holds the program's application id at the service.
inline constexpr const char* kActiveApplicationIdKey = "Active external application id";
inline constexpr const char* kActiveEventFile = "ActiveWorksResultsRace.txt";

// The saved record; null when there is none or it cannot be read.
Json::Value loadActiveEvent();
// Writes the record; false when the file could not be written.
[[nodiscard]] bool saveActiveEvent(const Json::Value& event);

// The documents made of the race's settings: the whole one that creates the event, and the
// five members that update it.
Json::Value activeEventDocument(const std::string& applicationId);
Json::Value activeEventUpdateDocument();

// Creates the race's event, or updates it when the service says it exists; the record is
// replaced only by a reply that is a JSON object. Boxes tell the outcome; true when saved.
[[nodiscard]] bool createActiveWorksEvent(ServiceClient& client);

// The address "View results online" opens: the record's "url", else the results site's page
// of the chosen Active race's name; empty when neither is known.
std::string activeResultsPage();
// The results site's event pages, followed by the event's name.
inline constexpr const char* kActiveEventPages = "https://results.activeworks.example/events/";
