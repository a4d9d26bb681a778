#pragma once
// PdfDocument: the program's own writer of PDF 1.1 files. A document is built in memory page
// by page (text in the 14 standard fonts, lines, rectangles, polygons, ellipses, colours and
// RGB images), rendered into one byte string and saved in one write. Positions and sizes are
// integer points, origin at the lower left corner of the page. One document per thread.
//
// Its files: pdf_document.cpp (pages, images, rendering, saving), pdf_drawing.cpp (text,
// colours, lines and shapes, placed images), pdf_text_layout.cpp (text widths, line fitting).

#include "output/pdf_fonts.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RgbPixel {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

struct PdfPoint {
    int32_t x = 0;
    int32_t y = 0;
};

struct PdfImageInfo {
    int32_t objectNumber = 0;  // 0 for an empty image, which is never drawn
    std::string resourceName;  // "/Img15", "/Img16" ...
    int32_t width = 0;
    int32_t height = 0;
};

struct PdfImage {
    std::vector<RgbPixel> pixels;  // width x height, row by row from the first row
    PdfImageInfo info;
};

class PdfDocument {
public:
    // Letter size: 612 x 792 points.
    PdfDocument();
    PdfDocument(int32_t width, int32_t height);

    // Closes the current page (also when it is empty) and clears the font selection.
    void newPage();

    // Text. Measuring gives 0 until a font is set on the current page.
    void setFont(PdfFont font, int32_t size);
    void drawText(std::string_view text, int32_t x, int32_t y);
    // The text ends at x.
    void drawTextRight(std::string_view text, int32_t x, int32_t y);
    int32_t textWidth(std::string_view text) const;
    // Breaks the text into lines no wider than the width where the words allow it; with
    // justify, widens each line with spaces between its words.
    std::vector<std::string> fitLines(std::string_view text, int32_t width, bool justify) const;

    // Graphics state. Colour components 0-255.
    void setStrokeWidth(int32_t w);
    void setStrokeColor(uint8_t r, uint8_t g, uint8_t b);
    void setFillColor(uint8_t r, uint8_t g, uint8_t b);

    // Paths. Polygons close back to the first point; fewer than three points draw nothing.
    void strokePolyline(const std::vector<PdfPoint>& points);
    void strokeLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void strokePolygon(const std::vector<PdfPoint>& points);
    void fillPolygon(const std::vector<PdfPoint>& points);
    // (x, y) is the lower left corner.
    void strokeRect(int32_t x, int32_t y, int32_t w, int32_t h);
    void fillRect(int32_t x, int32_t y, int32_t w, int32_t h);
    // (x, y) is the centre. A radius of 0 or less draws nothing.
    void strokeEllipse(int32_t x, int32_t y, int32_t rx, int32_t ry);
    void fillEllipse(int32_t x, int32_t y, int32_t rx, int32_t ry);
    void strokeCircle(int32_t x, int32_t y, int32_t r);
    void fillCircle(int32_t x, int32_t y, int32_t r);

    // Images. Rows shorter than the first are padded with black; an image without pixels is
    // not registered and draws nothing.
    PdfImageInfo addImage(const std::vector<std::vector<RgbPixel>>& rows);
    // (x, y) is the image's lower left corner; it fills width x sx by height x sy points.
    void placeImage(const PdfImageInfo& info, int32_t x, int32_t y);
    void placeImage(const PdfImageInfo& info, int32_t x, int32_t y, double s);
    void placeImage(const PdfImageInfo& info, int32_t x, int32_t y, double sx, double sy);

    // The whole file. Rendering leaves the document unchanged.
    std::string render() const;
    // Writes the rendered file in place of the named one; on failure the old file stays, the
    // error text says why and the result is false.
    bool saveTo(const std::string& fileName, std::string& error) const;
    // saveTo, throwing std::runtime_error with the error text on failure.
    void save(const std::string& fileName) const;

private:
    void appendPath(const std::vector<PdfPoint>& points, bool close, std::string_view paintOperator);
    void appendColor(uint8_t r, uint8_t g, uint8_t b, std::string_view colorOperator);

    int32_t width_;
    int32_t height_;
    std::vector<std::string> pages_;
    std::string current_;
    std::vector<PdfImage> images_;
    int32_t font_ = 0;
    int32_t fontSize_ = 0;
};

// The points of an ellipse around (x, y), counter-clockwise from (x + rx, y) and back to it;
// empty when a radius is 0 or less.
std::vector<PdfPoint> ellipsePoints(int32_t x, int32_t y, int32_t rx, int32_t ry);
