#pragma once
// The text of the Xact event details box: the event's name, date and id, then its subevents
// with their categories, waves and splits.

#include <json/json.h>

#include <string>

// The event's "eventdate" (Unix seconds) as "YYYY-MM-DD"; "" without one.
std::string xactEventDate(const Json::Value& event);
std::string xactEventDetails(const Json::Value& selected, long long eventId);
