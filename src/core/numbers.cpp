/*
 * Does small integer arithmetic, random draws and text-to-number lookups, with no state but that
 * of the C library's generator. Both public marker functions go through markedNumber, so the test
 * and the value agree on what counts as a marker.
 */
#include "core/numbers.h"

#include "core/scan_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <numeric>

namespace {

// The digits between the first two "##" of the text; empty when there are none.
std::string_view markedNumber(std::string_view text) {
    // The shortest marker, such as "##7##", has five characters.
    if (text.size() <= 4) return {};
    size_t open = text.find("##");
    if (open == std::string_view::npos) return {};
    size_t close = text.find("##", open + 2);
    if (close == std::string_view::npos) return {};
    std::string_view digits = text.substr(open + 2, close - open - 2);
    // all_of accepts an empty range, so "####x" passes here, but the empty view returned still
    // means no marker.
    bool allDigits = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    return allDigits ? digits : std::string_view{};
}

}  // namespace

int roundUpToMultiple(int a, int n) {
    if (n == 0) return a;
    // A remainder adds one multiple: 13 and 5 give 2 + 1 = 3, so the result is 15.
    int64_t multiples = int64_t{a} / n + (a % n != 0 ? 1 : 0);
    return static_cast<int>(multiples * n);
}

std::vector<int> randomPicks(int count, int n) {
    if (n <= 0) return {};
    std::vector<int> picks(n);
    std::iota(picks.begin(), picks.end(), 0);
    count = std::clamp(count, 0, n);
    // A partial shuffle: position i swaps with itself or a later one, so entries already drawn are
    // not touched again and stay distinct.
    for (int i = 0; i < count; ++i) std::swap(picks[i], picks[i + std::rand() % (n - i)]);
    return picks;
}

bool hasNumberMarker(std::string_view text) { return !markedNumber(text).empty(); }

int numberMarkerValue(std::string_view text) {
    std::string_view digits = markedNumber(text);
    int value = 0;
    if (!digits.empty()) scan::readInt(digits, value);
    return value;
}

int parse_color_name(std::string_view word) {
    if (word.empty()) return 0;
    switch (std::toupper(static_cast<unsigned char>(word[0]))) {
    case 'B':
        // Three letters are needed to tell black from blue: "BL" alone gives 1, like other B
        // words.
        if (word.size() >= 3 && std::toupper(static_cast<unsigned char>(word[1])) == 'L' &&
            std::toupper(static_cast<unsigned char>(word[2])) == 'A')
            return 0;
        return 1;
    case 'G': return 2;
    case 'C': return 3;
    case 'R': return 4;
    case 'M': return 5;
    case 'Y': return 6;
    case 'W': return 7;
    default: return 0;
    }
}
