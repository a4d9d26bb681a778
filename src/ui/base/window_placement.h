#pragma once
// The main frame's saved placement: "Maximized" (one byte) and "Attr" (the frame's 40-byte
// window attributes: ten 32-bit fields, of which 2..5 are left, top, width and height).

#include <array>
#include <cstdint>

struct WindowAttr {
    std::array<int32_t, 10> fields{};  // style, extended style, left, top, width, height, ...
    int32_t& left() { return fields[2]; }
    int32_t& top() { return fields[3]; }
    int32_t& width() { return fields[4]; }
    int32_t& height() { return fields[5]; }
};
static_assert(sizeof(WindowAttr) == 40);

// Pulls a saved placement back onto a screen of the given size.
void correctWindowPlacement(WindowAttr& attr, int screenWidth, int screenHeight);

// Reads "Maximized": true (start maximised) when missing, unreadable or non-zero.
bool readStartMaximized();
// Reads "Attr" when it is exactly 40 bytes.
bool readWindowAttr(WindowAttr& attr);
// Writes "Attr" and "Maximized".
void writeWindowPlacement(const WindowAttr& attr, bool maximized);
