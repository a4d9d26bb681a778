#pragma once
// The plain-text files the results editor imports: numbers (one bib a line), times (one time
// a line) and numbers and times (a bib and a time a line). Lines end in LF or CR LF; each line
// is cut to its kind's limit.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr size_t kImportNumbersLineLimit = 23;
inline constexpr size_t kImportTimesLineLimit = 22;
inline constexpr size_t kImportBothLineLimit = 23;

// The lines of a file's bytes, each cut to the limit, CR of CR LF removed.
std::vector<std::string> importLines(std::string_view bytes, size_t limit);

// A numbers line: the bib without blanks around it; nullopt for a blank line.
std::optional<std::string> importNumberLine(std::string_view line);
// A times line: the time in hundredths (a text without ':' is seconds); nullopt for a blank line.
std::optional<int> importTimeLine(std::string_view line);
// A numbers-and-times line: bib and time; nullopt for a line without two tokens.
std::optional<std::pair<std::string, int>> importBothLine(std::string_view line);
