#pragma once
// Circular prefix searches over the keys of a search area, and the two pick-list searches of
// data entry. All take the database state's read lock themselves; callers must not hold it.
// A forward search for a whole key uses the area's index when it is built; prefixes, blank
// keys and the index-order and backward searches read the keys one by one.

#include <vector>

struct SearchArea;
struct FieldDef;

// The first live record after `start` (record 0 when start equals count) whose key begins
// with the text, compared over the smaller of length and the key length (the text
// blank-padded, upper-cased when keys are); with wrap the search goes on from record 0 up to
// and including the start. -1 when none; -1 for a count of 0.
int srch(SearchArea* area, const char* text, int length, int count, int start, bool wrap);
// The same answer found by reading every key in turn, whatever the index holds.
int srchScan(SearchArea* area, const char* text, int length, int count, int start, bool wrap);

// Builds the area's whole-key index now when it waits for its first look-up, so that the
// first look-ups after a race opens do not wait for it.
void buildKeyIndex(SearchArea* area);

// The same over the records of an index, in index order, from the position after `position`.
// The text is upper-cased in place. A record number at or beyond n_records ends the search.
// 0 for a count of 0.
int srchIndex(SearchArea* area, char* text, int length, int count, int position, bool wrap, const int* index);

// Backwards in record order from the record before `start`; record 0 is examined only as
// the first record. The text is upper-cased in place. 0 for a count of 0, -1 when none.
int srchBackward(SearchArea* area, char* text, int length, int count, int start, bool wrap);

// Largest number of records either pick-list search returns.
inline constexpr int kMaxPickListRecords = 250;

// Records from 1 whose key of the field begins with the text (at most 250, the first ones in
// record order), sorted by the field's key and then by the keys of the database-view fields
// of the form that have search areas. Empty when the field has no search area.
std::vector<int> searchRecords(FieldDef* form, FieldDef* field, const char* text, int length);

// As searchRecords, keeping the first record of each distinct key, sorted by the field's
// key. A single distinct value gives an empty result.
std::vector<int> searchDistinctValues(FieldDef* field, const char* text, int length);
