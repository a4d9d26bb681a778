#pragma once
// Finding runners for device reads: the bib and chip search areas of the race database
// (the first area holds bibs, the next "CHIP FIELDS" - 1 areas chip codes) and the keys a
// read is looked up by. Keys are built in buffers of each area's own length.

#include <functional>
#include <string>

struct SearchArea;

inline constexpr unsigned kRightJustifiedArea = 0x08;

// Calls visit for the first CHIP FIELDS areas (withBibArea) or for those of them after the
// first, in order, until it returns true.
void forEachChipArea(bool withBibArea, const std::function<bool(SearchArea&)>& visit);
// The first area (the bib); null when the race has none.
SearchArea* bibArea();

// The record whose key in the area is the text (compared over the area's length), searched
// from record 1 on and wrapping to record 0; -1 when none.
int searchArea(SearchArea& area, const std::string& key, bool wrap);

// The text cut to the area's length and right-justified in it.
std::string rightJustified(const std::string& text, const SearchArea& area);

// The first area's key of a bib: padded on the left with '0' to the key length (or cut to
// its last characters), then leading '0's made blanks (all of them with allZeros, else all
// but the last character).
std::string bibKey(const std::string& bib, int keyLength, bool allZeros);

// The key of a record in the first area; empty when there is none.
std::string recordBibKey(int record);
