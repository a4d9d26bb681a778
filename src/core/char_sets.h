#pragma once
// Sets of byte values built from a pattern text, and the two input sets of the screen
// fields: digits-only fields and letters-only fields.
//
// Pattern rules: a backslash takes the next character literally; a hyphen that is neither
// the first nor the last character makes a range from the character before it to the one
// after it, both included; every other character stands for itself.

#include <cstddef>
#include <cstdint>
#include <string_view>

class CharSet {
public:
    constexpr explicit CharSet(std::string_view pattern) {
        const std::size_t n = pattern.size();
        for (std::size_t i = 0; i < n; ++i) {
            const auto c = static_cast<unsigned char>(pattern[i]);
            if (c == '\\' && i + 1 < n) {
                add(static_cast<unsigned char>(pattern[++i]));
            } else if (c == '-' && i > 0 && i + 1 < n) {
                const auto from = static_cast<unsigned char>(pattern[i - 1]);
                const auto to = static_cast<unsigned char>(pattern[++i]);
                for (unsigned v = from; v <= to; ++v) add(static_cast<unsigned char>(v));
            } else {
                add(c);
            }
        }
    }

    constexpr bool contains(unsigned char c) const { return (words_[c >> 6] >> (c & 63)) & 1u; }
    constexpr bool contains(char c) const { return contains(static_cast<unsigned char>(c)); }

private:
    constexpr void add(unsigned char c) { words_[c >> 6] |= std::uint64_t{1} << (c & 63); }

    std::uint64_t words_[4] = {0, 0, 0, 0};
};

// The field editor also checks each typed key against the pattern texts themselves; the
// digits pattern holds no asterisk, plus or comma although its range ")-." does.
inline constexpr const char* digitCharPattern = "0123456789 ()-./:";
inline constexpr const char* alphaCharPattern = "A-Za-z. '-";

extern const CharSet digitCharSet;
extern const CharSet alphaCharSet;
