#pragma once
// The program's colours by number. Numbers 0 to 7 are the listing colour words (black, blue,
// green, cyan, red, magenta, yellow, white); the painting code of the entry screen, results
// editor, screen designer, announcer and listing window looks colours up here.

inline constexpr int colorTableSize = 20;

struct RgbColor {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
};

extern const RgbColor colorTable[colorTableSize];
