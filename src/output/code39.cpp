/*
 * Looks up a character's bar pattern by its position in the alphabet and draws it as filled bars,
 * moving x along over bars and gaps alike. The returned x lets a caller continue with another text
 * on the same line.
 */
#include "output/code39.h"

#include "output/print_canvas.h"

#include <cmath>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ-. *$/+%";

// In the alphabet's order; elements alternate bar and gap, '1' wide.
constexpr const char* kPatterns[] = {
    "100100001", "001100001", "101100000", "000110001", "100110000", "001110000", "000100101", "100100100", "001100100",
    "000110100", "100001001", "001001001", "101001000", "000011001", "100011000", "001011000", "000001101", "100001100",
    "001001100", "000011100", "100000011", "001000011", "101000010", "000010011", "100010010", "001010010", "000000111",
    "100000110", "001000110", "000010110", "110000001", "011000001", "111000000", "010010001", "110010000", "011010000",
    "010000101", "110000100", "011000100", "010010100", "010101000", "010100010", "010001010", "000101010",
};
// The lookup uses one index for both tables, so a character added to the alphabet needs its
// pattern at the same place; the 1 taken off is the terminating zero.
static_assert(sizeof kPatterns / sizeof kPatterns[0] == sizeof kAlphabet - 1);

constexpr int kWideBar = 9, kNarrowBar = 3, kWideGap = 10, kNarrowGap = 4;

}  // namespace

const char* code39Pattern(char c) {
    // strchr also finds the terminating zero, which would index one past the last pattern.
    if (c == '\0') return nullptr;
    const char* found = std::strchr(kAlphabet, c);
    return found ? kPatterns[found - kAlphabet] : nullptr;
}

int drawCode39(PrintCanvas& canvas, int x, int y, int module, double heightScale, std::string_view text) {
    const int height = static_cast<int>(std::trunc(100 * heightScale));
    for (char c : text) {
        const char* pattern = code39Pattern(c);
        if (!pattern) continue;
        for (int i = 0; i < 9; ++i) {
            bool wide = pattern[i] == '1';
            // Even elements are bars, odd ones gaps. With module 1, '1' ("100100001") takes 27 for
            // bars, 22 for inner gaps and 4 for the closing gap: 53.
            if (i % 2 == 0) {
                int width = (wide ? kWideBar : kNarrowBar) * module;
                canvas.bar(x, y, width, height);
                x += width;
            } else {
                x += (wide ? kWideGap : kNarrowGap) * module;
            }
        }
        x += kNarrowGap * module;
    }
    return x;
}
