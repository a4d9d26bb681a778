#pragma once
// Reading PNG pictures (board logos, label pictures, the status screen) into opaque RGB
// pixels. Every PNG kind is expanded by libpng to 8 bits per sample: palette, grey, 16-bit
// and interlaced pictures alike. A fully transparent pixel of a picture with an alpha channel
// becomes white; any other pixel is drawn opaque in its colour (palette and RGB pictures keep
// their colours whatever their transparency chunk says).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // width x height x 3 bytes, rows from the top, left to right

    const uint8_t* pixel(int x, int y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
};

// The picture, or nothing when the file cannot be opened, is not a PNG file or cannot be
// decoded. A picture that fails while its header is read shows "png error", one that fails
// while its pixels are read "Error reading file" (pngErrorBox). The error text, when asked
// for, says why nothing was read.
std::optional<PngImage> loadPngImage(const std::string& path, std::string* error = nullptr);

// A warning box captioned "Write PNG error" with the formatted text (at most 79 characters).
void pngErrorBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
