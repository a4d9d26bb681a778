#pragma once
// Small number helpers: rounding, random draws, "##n##" number markers and colour words.

#include <string_view>
#include <vector>

// The smallest multiple of n that is at least a (for a >= 0); a itself when n is 0.
int roundUpToMultiple(int a, int n);

// n integers whose first count entries are distinct random numbers from 0 to n - 1, drawn
// with the C library's generator (rand). A count above n is taken as n; empty for n <= 0.
std::vector<int> randomPicks(int count, int n);

// True when the text is longer than 4 characters and its first two "##" enclose one or
// more digits and nothing else.
bool hasNumberMarker(std::string_view text);

// The number between the "##" markers; 0 when hasNumberMarker is false.
int numberMarkerValue(std::string_view text);

// The colour number of a listing colour word, by its first letter (any case): black 0,
// blue 1, green 2, cyan 3, red 4, magenta 5, yellow 6, white 7; anything else 0.
int parse_color_name(std::string_view word);
