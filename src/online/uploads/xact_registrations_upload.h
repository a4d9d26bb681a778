#pragma once
// UPLOAD TO XACT and data entry's sync: the Xact upload document of the records and its
// entrant.upsert.
// The document is {"fieldinfo": [{"name", "datatype"}...], "entrantdata": [[...]...],
// "indices": [record numbers]}: columns under their names of Xact_fields_mapping.ini (race
// folder; unmapped columns dropped), data types from XactHeaders.ini / XactDataTypes.ini of
// the last download, a subevent's mapping id sent as its id, an empty external id as null.
// A results column keeps its place, time, pace and rate, as texts under their headers.
// The external ids of the reply are written into the records by their index. The reply's
// version is not kept: the download's mark stays, so the next incremental download still
// fetches what others changed before the upsert.

#include "online/uploads/entrant_export.h"

#include <json/json.h>

#include <string>
#include <vector>

class Dictionary;
struct FieldDef;

struct XactUploadLayout {
    const Dictionary* fields = nullptr;  // Xact name -> database label
    std::vector<std::string> headers;    // of the last download
    std::vector<int> dataTypes;          // index-aligned with headers
    Json::Value subevents;               // the selected event's subevents
};

// The document of the rows; false (after its box) without an external-id field.
[[nodiscard]] bool xactUploadDocument(const FieldDef* form, const std::vector<EntrantColumn>& columns,
                                      const std::vector<EntrantRow>& rows, const ExportOptions& options,
                                      const XactUploadLayout& layout, std::string& document);

// The document of the open race's listed records with the race folder's Xact files; false
// when nothing is to be written.
[[nodiscard]] bool raceXactUploadDocument(const FieldDef* form, const std::vector<EntrantColumn>& columns,
                                          const std::vector<int>& records, bool isoDates, int placeBase,
                                          std::string& document);

// The external ids of an upsert reply by record number: element i of "external_ids" with
// element i of the document's indices, until either ends or an element does not read; an
// empty id is passed over.
struct XactReturnedId {
    int record = 0;
    std::string externalId;
};
std::vector<XactReturnedId> xactReturnedIds(const Json::Value& indices, const Json::Value& reply);

// Sends the document file with entrant.upsert through the shared client (made and signed in
// with the stored login when there is none), writes the returned external ids and shows the
// statistics. Returns the number of external ids written; -1 when nothing was accepted.
int uploadXactRegistrations(FieldDef* form, const std::string& path, int count);
// The same for the document's text.
int upsertXactDocument(FieldDef* form, const std::string& text);
// The entrant just saved in data entry while the Xact sync switch is on: its data fields
// through the mapping as a one-entrant document built at once from the record as saved,
// upserted as above on the entrant-upload worker (entrant_sync_upload.h), so the save never
// waits for the service; the statistics and problems come as notices. False when nothing
// was queued.
bool queueXactEntrant(FieldDef* form, int record);
