#pragma once
// The results parts of a listing run, as JSON values the run fills while it lists: the
// metadata of the results (an object), the segments of the results (an array) and the races.
// Team scoring writes the metadata and the team segments; the listing-file runner assembles
// the run's results document from the parts (writeResultsDocumentFile).

#include <json/json.h>

#include <map>
#include <string>

struct ListingResults {
    Json::Value metadata;
    Json::Value segments;
    Json::Value races;
    // Members of a segment (by its index) kept as JSON text as the document's file holds them
    // (the long ones of a page: its rows and their ids), by name; the segment itself does not
    // have them.
    std::map<Json::ArrayIndex, std::map<std::string, std::string>> segmentTexts;
};
