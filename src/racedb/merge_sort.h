#pragma once
// The orderings of record indexes and numbers, all stable: equal elements keep their input
// order (callers sort by a secondary order first and rely on that). They sort with
// std::stable_sort; only the doubles' epsilon compare, which is no strict weak ordering,
// keeps a merge sort of its own.
//
// Sorting record numbers by search-area keys reads the keys: the caller holds the database
// state's read (or write) lock for the whole sort.

#include <vector>

struct SearchArea;

// A sort key: the key text of each record, from a search area or from keys of its own.
struct SortKey {
    SortKey* next = nullptr;
    const SearchArea* area = nullptr;  // when set, the keys are the area's
    const char* keys = nullptr;        // otherwise record i's key is at i x searchLength
    int searchLength = 0;
    bool descending = false;
    bool blanksLast = false;

    const char* key(int record) const;
};

// Key texts compare in word-sort order: hyphens and apostrophes count only when all else is
// equal, blanks and punctuation before digits before letters, accents and then case (lower
// first) decide among texts equal otherwise. A NUL ends a key early. -1, 0 or 1.
int compareKeyTexts(const char* a, const char* b, int length);
// True when every one of the length characters is a blank.
inline bool isBlankKey(const char* key, int length) {
    for (int i = 0; i < length; ++i)
        if (key[i] != ' ') return false;
    return true;
}

// Record numbers by the area's key text.
void sortByKeyText(const SearchArea* area, int* index, int n, bool descending);
// Record numbers: blank keys last (in input order), the others by key text.
void sortByTextBlanksLast(const SearchArea* area, int* index, int n, bool descending);
// Record numbers by a list of sort keys, then by the int tie keys (indexed by record number)
// when given.
void sortByKeys(const SortKey* keys, int* index, int n, const int* tieKeys, bool descending);
// As sortByKeys with every key blanks-last; descending reverses only non-blank keys.
void sortByKeysBlanksLast(const SortKey* keys, int* index, int n, const int* tieKeys, bool descending);
// Record numbers by int / double keys indexed by record number.
void sortByIntKeys(const int* keys, int* index, int n, bool descending);
void sortByDoubleKeys(const double* keys, int* index, int n);
void sortInts(int* array, int n, bool descending);
// Values closer than the double epsilon are equal (and keep their order).
void sortDoubles(double* array, int n, bool descending);
