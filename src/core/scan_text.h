#pragma once
// Reading numbers out of texts the way the race files and time texts are written: a number
// may follow blanks and carry a sign, separators must match exactly. Nothing here needs a
// terminated text, so fixed-width fields can be read in place.

#include <string_view>

namespace scan {

// Reads a whole number at the front of text (after blanks), removing it from text. Values
// beyond the int range are held at its ends. False when no digit is there.
bool readInt(std::string_view& text, int& value);

// Reads a decimal number (fraction and exponent allowed) at the front of text (after
// blanks), removing it from text. False when there is none.
bool readDouble(std::string_view& text, double& value);

// Reads whole numbers separated by the given characters ("//" for "a/b/c") into values,
// which holds separators.size() + 1 entries. Returns how many were read; reading stops at
// the first number or separator that is not there.
int readInts(std::string_view text, std::string_view separators, int* values);

// A double converted to int, held at the ends of the int range (0 for not-a-number).
int clampToInt(double value);

}  // namespace scan
