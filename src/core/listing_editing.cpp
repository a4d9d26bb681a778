/*
 * Helpers for editing listing text: they find the keywords that a typed beginning can stand for,
 * build the line for a chosen keyword and work out the file name at the caret. The indexes that
 * keywordMatches returns are the ones keywordLine takes.
 */
#include "core/listing_editing.h"

#include "core/listing_keywords.h"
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

// A leading dot counts as absolute too, so "./x" does not get the race folder in front.
bool isAbsolute(const std::string& path) {
    return path.starts_with('/') || path.find(":\\") != std::string::npos || path.starts_with('.');
}

}  // namespace

std::vector<int> keywordMatches(std::string_view line) {
    std::vector<int> matches;
    if (line.size() <= 2 || line.size() >= kLineBuffer) return matches;
    for (int k = 0; k < listingKeywordCount; ++k) {
        std::string_view name = listingKeywords[k].name;
        // The size test must come first: std::equal reads as many characters from the name as the
        // line has.
        if (name.size() >= line.size() && std::equal(line.begin(), line.end(), name.begin(), sameNoCase))
            matches.push_back(k);
    }
    return matches;
}

std::string keywordLine(int keyword) {
    if (keyword < 0 || keyword >= listingKeywordCount) return {};
    std::string line = listingKeywords[keyword].name;
    proper_case(line);
    // Padding to 20 characters lets the value start in column 21; a longer keyword is not cut.
    if (listingKeywords[keyword].takesValue && line.size() < kValueColumn) line.resize(kValueColumn, ' ');
    return line;
}

std::string pathAtCaret(std::string_view text, size_t caret, std::string_view selection,
                        const std::string& raceFolder) {
    std::string name = trimmed(selection.substr(0, std::min<size_t>(selection.size(), 511)));
    // Fewer than two selected characters count as no selection, and the word at the caret is
    // taken.
    if (selection.size() < 2) {
        caret = std::min(caret, text.size());
        // For "a b.lst" with the caret at 4, start walks back to the blank at 1 and then steps to
        // 2, which gives "b.lst".
        size_t start = caret;
        auto breaksWord = [](char c) { return c == ' ' || c == '\r' || c == '\n'; };
        while (start > 0 && !(start < text.size() && breaksWord(text[start]))) --start;
        if (start < text.size() && breaksWord(text[start])) ++start;
        std::string_view word = text.substr(start, 64);
        // Without a later break find_first_of returns npos, and min keeps the whole word.
        word = word.substr(0, std::min(word.size(), word.find_first_of(" \r\n")));
        name = trimmed(word);
    }
    if (name.empty()) return {};
    return isAbsolute(name) ? name : raceFolder + name;
}
