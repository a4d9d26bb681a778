#pragma once
// Code 39 bar codes as the printouts draw them: each character of the alphabet
// "1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ-. *$/+%" is five bars, 9 modules wide or 3, each
// followed by a gap of 10 modules or 4 (the last gap parts it from the next character).
// Characters outside the alphabet are skipped; the text brings its own start and stop '*'.

#include <string_view>

class PrintCanvas;

// The nine elements (bar, gap, bar ... bar) of a character, '1' for wide; null when the
// character has no bars.
const char* code39Pattern(char c);

// Draws the text's bars from x rightwards, hanging down from y by trunc(100 x heightScale)
// pixels. Returns the x after the last gap.
int drawCode39(PrintCanvas& canvas, int x, int y, int module, double heightScale, std::string_view text);
