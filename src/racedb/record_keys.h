#pragma once
// Writing records' keys into the search areas, adding and removing search areas at run
// time, and the modification stamp of a record. Every function takes the database state's
// write lock itself; callers must not hold it.

#include <string>
#include <string_view>

struct FieldDef;
struct SearchArea;
class FieldValueList;
class RecordEngine;

// Writes record n's key in the area, derived from the value (makeSearchKey). False when n is
// beyond the area's capacity.
bool putSearchKey(SearchArea& area, int n, std::string_view value);

// Rewrites record n's key in every search area from the values of a value list (one value
// per data field of the form, in form order).
void put_search_keys(int n, const FieldDef* form, const FieldValueList& values);

// True when the entry buffer differs from record n as stored; rewrites record n's keys from
// the entry buffer and stamps the record when a tracked field changed.
bool update_record_keys(RecordEngine& database, int n);

// Makes a data field of the database a search field: links a new area into the shared list
// in form order and fills it with the field's keys of every record from the data file. A
// field that already is a search field gets its existing area.
SearchArea* add_search_field(FieldDef* field, RecordEngine& database);

// Takes the search status off a data field: unlinks its area and clears its search bit.
// The area stays allocated until the race closes, so other databases' links stay valid.
void remove_search_field(FieldDef* field, RecordEngine& database);

// Writes the local time (plus offset seconds) as record n's modification stamp into the
// MODIFIED FIELD of the entry buffer (read buffer unless toEntry) and its key, and into the
// online services' holder when that is in use. False when neither is in use.
bool stamp_modified(RecordEngine& database, int n, bool toEntry, int offsetSeconds);

// The stamp "YYYY-MM-DDTHH:MM:SS" of the local time plus offset seconds.
std::string modificationStamp(int offsetSeconds);
