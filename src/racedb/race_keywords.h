#pragma once
// Lines of a race's keyword files (the race keyword file <race>.ini and the older <race>.val):
// the keyword in columns 1 to 19, column 20 ignored, the value from column 21, both
// right-trimmed; keywords compare without case.

#include <string>
#include <string_view>

struct KeywordLine {
    std::string keyword;  // upper-cased
    std::string value;
};

KeywordLine splitKeywordLine(std::string_view line);

// Longest line of a keyword file.
inline constexpr size_t kKeywordLineLength = 127;

// True when the path lies inside the race folder or the program's folder (after resolving
// "." and ".." and symbolic links of the existing part).
bool insideRaceOrHomeFolder(const std::string& path);

// The path of a LOOK UP value: as given when it names a folder (begins with '/', '\' or '.',
// or holds a separator), else in the race folder; '\' separators become '/'.
std::string lookUpPath(std::string_view value);
