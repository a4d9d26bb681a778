/*
 * Completes keywords, finds the file named at the caret and searches listing text, in plain
 * functions that keep no state between calls. An index from keywordMatches is what keywordLine
 * takes to build the full line. Positions are byte offsets into the text, and npos or an empty
 * result means that nothing was found.
 */
#include "listing/listing_editing.h"

#include "listing/listing_keywords.h"
#include "core/proper_case.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr size_t kLineBuffer = 120;
constexpr int kValueColumn = 20;

bool sameNoCase(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

std::string trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool isAbsolute(const std::string& path) {
    return path.starts_with('/') || path.find(":\\") != std::string::npos || path.starts_with('.');
}

}  // namespace

std::vector<int> keywordMatches(std::string_view line, size_t shortest) {
    std::vector<int> matches;
    // The floor of 1 keeps an empty line from matching every keyword, even when `shortest` is 0.
    if (line.size() < std::max<size_t>(shortest, 1) || line.size() >= kLineBuffer) return matches;
    for (int k = 0; k < listingKeywordCount; ++k) {
        std::string_view name = listingKeywords[k].name;
        if (name.size() >= line.size() && std::equal(line.begin(), line.end(), name.begin(), sameNoCase))
            matches.push_back(k);
    }
    return matches;
}

std::string keywordLine(int keyword) {
    if (keyword < 0 || keyword >= listingKeywordCount) return {};
    std::string line = listingKeywords[keyword].name;
    proper_case(line);
    // The padding puts the value at index 20, which is where the batch reader in listing_files.cpp
    // takes it from.
    if (listingKeywords[keyword].takesValue && line.size() < kValueColumn) line.resize(kValueColumn, ' ');
    return line;
}

std::string pathAtCaret(std::string_view text, size_t caret, std::string_view selection,
                        const std::string& raceFolder) {
    std::string name = trimmed(selection.substr(0, std::min<size_t>(selection.size(), 511)));
    if (selection.size() < 2) {
        caret = std::min(caret, text.size());
        // Walks back to a break or the start of the text, then steps off the break. In "ab cd" a
        // caret of 4 goes to 3, then 2, then forward to 3 and gives "cd". The size tests are
        // needed because the caret may stand at the very end.
        size_t start = caret;
        auto breaksWord = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
        while (start > 0 && !(start < text.size() && breaksWord(text[start]))) --start;
        if (start < text.size() && breaksWord(text[start])) ++start;
        std::string_view word = text.substr(start, 64);
        word = word.substr(0, std::min(word.size(), word.find_first_of(" \r\n")));
        name = trimmed(word);
    }
    if (name.empty()) return {};
    return isAbsolute(name) ? name : raceFolder + name;
}

size_t findText(std::string_view text, std::string_view what, size_t from, bool down, bool matchCase, bool wholeWord) {
    if (what.empty() || what.size() > text.size()) return std::string_view::npos;
    from = std::min(from, text.size());
    auto matchesAt = [&](size_t at) {
        const std::string_view here = text.substr(at, what.size());
        const bool same = matchCase ? here == what : std::equal(here.begin(), here.end(), what.begin(), sameNoCase);
        if (!same || !wholeWord) return same;
        const size_t end = at + what.size();
        return (at == 0 || !isWordCharacter(text[at - 1])) && (end == text.size() || !isWordCharacter(text[end]));
    };
    const size_t last = text.size() - what.size();
    if (down) {
        for (size_t at = from; at <= last; ++at)
            if (matchesAt(at)) return at;
    } else if (from >= what.size()) {
        // Starts one above the highest candidate, because `at--` is tested before it counts down
        // and an unsigned index cannot go below 0. With 10 characters, a `what` of 3 and `from`
        // 10, it tries 7 first and 0 last.
        for (size_t at = std::min(from - what.size(), last) + 1; at-- > 0;)
            if (matchesAt(at)) return at;
    }
    return std::string_view::npos;
}
