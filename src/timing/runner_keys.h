#pragma once
// Finding runners for device reads through the records seam: the search areas by position
// (the first holds bibs, the next "CHIP FIELDS" - 1 chip codes) and the keys a read is
// looked up by. Keys are built at each area's own length.

#include <functional>
#include <string>

// Calls visit with the position and key form of the first CHIP FIELDS areas (withBibArea)
// or of those of them after the first, in order, until it returns true.
void forEachChipArea(bool withBibArea, const std::function<bool(int area, int length, bool rightJustified)>& visit);

// Makes the look-ups of the bib and chip areas ready before the first read needs them.
void prepareChipAreaLookUps();

// recordOfKey's answer when the records could not be asked (a lost link to the server, a
// refused search): not knowing the runner is no "not found", and the read waits.
inline constexpr int kLookupFailed = -2;

// The record whose key in the area is the text (compared over the area's length), searched
// from record 1 on and wrapping to record 0; -1 when none, kLookupFailed when the search failed.
int recordOfKey(int area, const std::string& key);

// The key length of the first area (the bib); 0 when the race has none.
int bibKeyLength();

// The text cut to the length and right-justified in it.
std::string rightJustified(const std::string& text, int length);

// The first area's key of a bib: padded on the left with '0' to the key length (or cut to
// its last characters), then leading '0's made blanks (all of them with allZeros, else all
// but the last character).
std::string bibKey(const std::string& bib, int keyLength, bool allZeros);

// The key of a record in the first area; empty when there is none.
std::string recordBibKey(int record);
