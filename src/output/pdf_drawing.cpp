// Drawing operations of PdfDocument: each appends whole LF-ended lines to the current page.

#include "output/pdf_document.h"
#include "output/pdf_syntax.h"

#include <cmath>

using pdf::appendOperands;

// Does two things at once: it writes the font operator into the page and keeps the id and size,
// which textWidth reads to measure later text. Both have to change together, or drawTextRight
// would shift text by the widths of another font.
void PdfDocument::setFont(PdfFont font, int32_t size) {
    font_ = static_cast<int32_t>(font);
    fontSize_ = size;
    current_ += "/F";
    appendOperands(current_, {font_, size});
    current_ += pdf::kSetFont;
    current_ += '\n';
}

// The matrix 1 0 0 1 x y has no scaling or rotation, so the text starts at the absolute point (x,
// y) whatever was drawn before it.
void PdfDocument::drawText(std::string_view text, int32_t x, int32_t y) {
    appendOperands(current_, {1, 0, 0, 1, x, y});
    current_ += pdf::kTextMatrix;
    current_ += "\n(";
    // Copies the text in runs. A parenthesis or backslash would end or alter the PDF string, so
    // the run before it is flushed, a backslash is added, and the character itself opens the next
    // run: a(b becomes a\(b.
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '(' || c == ')' || c == '\\') {
            current_.append(text.data() + start, i - start);
            current_ += '\\';
            start = i;
        }
    }
    current_.append(text.data() + start, text.size() - start);
    current_ += ") ";
    current_ += pdf::kShowText;
    current_ += '\n';
}

void PdfDocument::drawTextRight(std::string_view text, int32_t x, int32_t y) {
    // The shift uses the width already rounded to whole points. Without a font there is nothing to
    // measure, so x stays as given.
    if (font_ != 0) x -= textWidth(text);
    drawText(text, x, y);
}

void PdfDocument::setStrokeWidth(int32_t w) {
    appendOperands(current_, {w});
    current_ += pdf::kLineWidth;
    current_ += '\n';
}

void PdfDocument::appendColor(uint8_t r, uint8_t g, uint8_t b, std::string_view colorOperator) {
    for (uint8_t component : {r, g, b}) {
        // PDF colour components run from 0 to 1: 255 gives 1, 0 gives 0 and 128 gives 0.501961.
        pdf::appendReal(current_, component / 255.0);
        current_ += ' ';
    }
    current_ += colorOperator;
    current_ += '\n';
}

void PdfDocument::setStrokeColor(uint8_t r, uint8_t g, uint8_t b) { appendColor(r, g, b, pdf::kStrokeColor); }

void PdfDocument::setFillColor(uint8_t r, uint8_t g, uint8_t b) { appendColor(r, g, b, pdf::kFillColor); }

// Builds one path, a move to the first point and lines to the others, and paints it. With close
// set the points must not be empty, since front and back are read; the polygon methods ensure this
// by asking for at least three.
void PdfDocument::appendPath(const std::vector<PdfPoint>& points, bool close, std::string_view paintOperator) {
    auto appendPoint = [this](const PdfPoint& p, std::string_view op) {
        appendOperands(current_, {p.x, p.y});
        current_ += op;
        current_ += '\n';
    };
    for (size_t i = 0; i < points.size(); ++i) appendPoint(points[i], i == 0 ? pdf::kMoveTo : pdf::kLineTo);
    if (close) {
        const PdfPoint& first = points.front();
        const PdfPoint& last = points.back();
        // A list that already ends where it began, as ellipsePoints returns, gets no second
        // closing line.
        if (first.x != last.x || first.y != last.y) appendPoint(first, pdf::kLineTo);
    }
    current_ += paintOperator;
    current_ += '\n';
}

void PdfDocument::strokePolyline(const std::vector<PdfPoint>& points) { appendPath(points, false, pdf::kStroke); }

void PdfDocument::strokeLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { strokePolyline({{x1, y1}, {x2, y2}}); }

void PdfDocument::strokePolygon(const std::vector<PdfPoint>& points) {
    if (points.size() >= 3) appendPath(points, true, pdf::kStroke);
}

void PdfDocument::fillPolygon(const std::vector<PdfPoint>& points) {
    if (points.size() >= 3) appendPath(points, true, pdf::kFill);
}

namespace {

void appendRect(std::string& out, int32_t x, int32_t y, int32_t w, int32_t h, std::string_view paintOperator) {
    pdf::appendOperands(out, {x, y, w, h});
    out += pdf::kRectangle;
    out += ' ';
    out += paintOperator;
    out += '\n';
}

}  // namespace

void PdfDocument::strokeRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    appendRect(current_, x, y, w, h, pdf::kStroke);
}

void PdfDocument::fillRect(int32_t x, int32_t y, int32_t w, int32_t h) { appendRect(current_, x, y, w, h, pdf::kFill); }

std::vector<PdfPoint> ellipsePoints(int32_t x, int32_t y, int32_t rx, int32_t ry) {
    std::vector<PdfPoint> points;
    if (rx <= 0 || ry <= 0) return points;
    // Squared in 64 bits, because a radius of 50000 already gives 2500000000, beyond int32_t.
    const int64_t rx2 = int64_t{rx} * rx;
    const int64_t ry2 = int64_t{ry} * ry;
    // The first quarter has rx + 1 points, the vertical mirror adds rx and the horizontal one 2
    // rx. For rx = 2 that is 3 + 2 + 4 = 9.
    points.reserve(4 * static_cast<size_t>(rx) + 1);
    // The quarter from (x + rx, y) up to the top.
    for (int32_t e = rx; e >= 0; --e) {
        // Height of the curve at horizontal distance e from the centre. With both radii 5 and the
        // centre at (100, 100), e = 3 gives f = 4 and the point (103, 104).
        double f = std::sqrt((1.0 - double(int64_t{e} * e) / double(rx2)) * double(ry2));
        points.push_back(
            {static_cast<int32_t>(std::trunc(x + e + 0.5)), static_cast<int32_t>(std::trunc(y + f + 0.5))});
    }
    // Mirrored about the vertical axis, then the upper half about the horizontal axis.
    for (size_t i = points.size() - 1; i-- > 0;) points.push_back({2 * x - points[i].x, points[i].y});
    for (size_t i = points.size() - 1; i-- > 0;) points.push_back({points[i].x, 2 * y - points[i].y});
    return points;
}

void PdfDocument::strokeEllipse(int32_t x, int32_t y, int32_t rx, int32_t ry) {
    strokePolygon(ellipsePoints(x, y, rx, ry));
}

void PdfDocument::fillEllipse(int32_t x, int32_t y, int32_t rx, int32_t ry) {
    fillPolygon(ellipsePoints(x, y, rx, ry));
}

void PdfDocument::strokeCircle(int32_t x, int32_t y, int32_t r) { strokeEllipse(x, y, r, r); }

void PdfDocument::fillCircle(int32_t x, int32_t y, int32_t r) { fillEllipse(x, y, r, r); }

void PdfDocument::placeImage(const PdfImageInfo& info, int32_t x, int32_t y) { placeImage(info, x, y, 1.0, 1.0); }

void PdfDocument::placeImage(const PdfImageInfo& info, int32_t x, int32_t y, double s) { placeImage(info, x, y, s, s); }

void PdfDocument::placeImage(const PdfImageInfo& info, int32_t x, int32_t y, double sx, double sy) {
    // Sizes are rounded to whole points: a width of 3 at scale 0.5 is 1.5 and becomes 2, while a
    // width of 1 at 0.25 becomes 0.
    auto roundHalfUp = [](double v) { return static_cast<int64_t>(std::floor(v + 0.5)); };
    int64_t w = roundHalfUp(info.width * sx);
    int64_t h = roundHalfUp(info.height * sy);
    // An empty image or a flat placement would make a singular matrix: nothing to draw.
    if (info.objectNumber == 0 || w == 0 || h == 0) return;
    // The matrix stretches the unit square, in which PDF paints an image, to w by h points at (x,
    // y). Saving and restoring the state around it keeps this scaling away from whatever is drawn
    // next.
    current_ += pdf::kSaveState;
    current_ += ' ';
    appendOperands(current_, {w, 0, 0, h, x, y});
    current_ += pdf::kConcatMatrix;
    current_ += ' ';
    current_ += info.resourceName;
    current_ += ' ';
    current_ += pdf::kDrawObject;
    current_ += ' ';
    current_ += pdf::kRestoreState;
    current_ += '\n';
}
