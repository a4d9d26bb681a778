#include "racedb/results_editor_import.h"

#include "core/time_text.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

std::vector<std::string> importLines(std::string_view bytes, size_t limit) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line.substr(0, limit));
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<std::string> importNumberLine(std::string_view line) {
    line = trimmed(line);
    if (line.empty()) return std::nullopt;
    return std::string(line);
}

std::optional<int> importTimeLine(std::string_view line) {
    line = trimmed(line);
    if (line.empty()) return std::nullopt;
    return parseTimeText(line, true);
}

std::optional<std::pair<std::string, int>> importBothLine(std::string_view line) {
    line = trimmed(line);
    size_t split = 0;
    while (split < line.size() && !blank(line[split])) ++split;
    std::string_view bib = line.substr(0, split);
    std::string_view rest = trimmed(line.substr(split));
    size_t end = 0;
    while (end < rest.size() && !blank(rest[end])) ++end;
    rest = rest.substr(0, end);
    if (bib.empty() || rest.empty()) return std::nullopt;
    return std::make_pair(std::string(bib), parseTimeText(rest, true));
}
