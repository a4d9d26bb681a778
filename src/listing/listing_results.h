#pragma once
// The results parts of a listing run, as JSON values the run fills while it lists: the
// metadata of the results (an object), the segments of the results (an array) and the races.
// Team scoring writes the metadata and the team segments; the listing-file runner assembles
// the run's results document from the parts.

#include <json/json.h>

struct ListingResults {
    Json::Value metadata;
    Json::Value segments;
    Json::Value races;
};
