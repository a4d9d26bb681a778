#pragma once
// A canvas that writes down what is drawn, one line per operation, for tests and for counting
// pages without a device. Its fonts are simple: a face named like a fixed-pitch font (Courier,
// Mono, Consolas ...) has every character 3/5 of the height wide; any other face has an
// average of half the height and a widest character as wide as the height. Texts are measured
// with the average width.
//
//   font "Arial" 50 700
//   text 120 300 "JONES MARY"
//   bar 10 20 30 40
//   rect 10 20 30 40
//   image 64x32 0 120 2550 1275

#include "output/print_canvas.h"

#include <string>
#include <vector>

class RecordingCanvas : public PrintCanvas {
public:
    // Letter paper at the resolution; landscape swaps the sides.
    explicit RecordingCanvas(int dpi = 600, bool landscape = false);

    int dpiX() const override { return dpi_; }
    int dpiY() const override { return dpi_; }
    int pageWidth() const override { return width_; }
    int pageHeight() const override { return height_; }
    FontMetrics setFont(const PrintFont& font) override;
    int textWidth(std::string_view text) override;
    void text(int x, int y, std::string_view text) override;
    void bar(int x, int y, int width, int height) override;
    void rectangle(int x, int y, int width, int height) override;
    void image(const PngImage& picture, int x, int y, int width, int height) override;

    const std::vector<std::string>& operations() const { return operations_; }
    // Only the "text" lines, or only the "bar" lines.
    std::vector<std::string> texts() const;
    std::vector<std::string> bars() const;
    int fontsSet() const { return fontsSet_; }
    void clear() { operations_.clear(); }

private:
    int dpi_;
    int width_;
    int height_;
    FontMetrics metrics_;
    int fontsSet_ = 0;
    std::vector<std::string> operations_;
};

// The metrics the recording canvas gives a font.
FontMetrics recordingFontMetrics(const PrintFont& font);
// True for a face named like a fixed-pitch font.
bool isFixedPitchFace(const std::string& face);
