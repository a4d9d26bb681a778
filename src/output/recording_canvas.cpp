/*
 * Turns drawing calls into text lines, appended to one list in the order of the calls. setFont
 * stores estimated metrics that textWidth then uses, so a font has to be set before widths are
 * asked for. texts and bars filter the same list by its leading word.
 */
#include "output/recording_canvas.h"

#include "output/png_image.h"

#include <algorithm>
#include <cctype>

// Looks for the words anywhere in the upper-cased face, so "Courier New" and "DejaVu Sans Mono"
// both match; a face with none of them counts as proportional.
bool isFixedPitchFace(const std::string& face) {
    std::string upper = face;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* word : {"COURIER", "MONO", "CONSOL", "FIXED", "TERMINAL", "LETTER GOTHIC"}) {
        if (upper.find(word) != std::string::npos) return true;
    }
    return false;
}

FontMetrics recordingFontMetrics(const PrintFont& font) {
    FontMetrics m;
    m.height = font.height;
    if (isFixedPitchFace(font.face)) {
        // Three fifths of the height, rounded to the nearest: 13 gives 41 / 5 = 8.
        m.averageWidth = m.maximumWidth = (3 * font.height + 2) / 5;
    } else {
        // Half the height, rounded up: 25 gives 13.
        m.averageWidth = (font.height + 1) / 2;
        m.maximumWidth = font.height;
    }
    return m;
}

// The sheet is 8.5 by 11 inches; multiplying before halving keeps the half inch: 600 x 17 / 2 =
// 5100.
RecordingCanvas::RecordingCanvas(int dpi, bool landscape) : dpi_(dpi), width_(dpi * 17 / 2), height_(dpi * 11) {
    if (landscape) std::swap(width_, height_);
}

FontMetrics RecordingCanvas::setFont(const PrintFont& font) {
    // clear() empties the recorded lines but leaves this count as it is.
    ++fontsSet_;
    metrics_ = recordingFontMetrics(font);
    operations_.push_back("font \"" + font.face + "\" " + std::to_string(font.height) + " " +
                          std::to_string(font.weight));
    return metrics_;
}

// Counts bytes, one per character; before the first setFont the average width is 0 and so is the
// result.
int RecordingCanvas::textWidth(std::string_view text) { return static_cast<int>(text.size()) * metrics_.averageWidth; }

void RecordingCanvas::text(int x, int y, std::string_view text) {
    operations_.push_back("text " + std::to_string(x) + " " + std::to_string(y) + " \"" + std::string(text) + "\"");
}

void RecordingCanvas::bar(int x, int y, int width, int height) {
    operations_.push_back("bar " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
                          std::to_string(height));
}

void RecordingCanvas::rectangle(int x, int y, int width, int height) {
    operations_.push_back("rect " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
                          std::to_string(height));
}

void RecordingCanvas::image(const PngImage& picture, int x, int y, int width, int height) {
    operations_.push_back("image " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + " " +
                          std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
                          std::to_string(height));
}

namespace {

std::vector<std::string> linesStarting(const std::vector<std::string>& lines, const std::string& word) {
    std::vector<std::string> out;
    // rfind from position 0 can match at the start of a line alone, so a word inside a drawn text
    // does not count.
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                 [&](const std::string& line) { return line.rfind(word, 0) == 0; });
    return out;
}

}  // namespace

std::vector<std::string> RecordingCanvas::texts() const { return linesStarting(operations_, "text "); }
std::vector<std::string> RecordingCanvas::bars() const { return linesStarting(operations_, "bar "); }
