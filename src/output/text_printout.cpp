/*
 * Prints plain text lines as pages on a character grid. The constructor cuts the lines into pages
 * once, and printPage walks one page from its stored first line, handing each line to the
 * bar-code, tab or plain path. The helpers for the first two read the current cell through cell_,
 * which is set only during printPage. Fitted cells are kept per resolution and zoom, so drawing
 * further pages does not repeat the font search.
 */
#include "output/text_printout.h"

#include "core/line_list.h"
#include "output/code39.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr char kFormFeed = '\f';
constexpr char kShiftOut = '\x0e';
constexpr char kShiftIn = '\x0f';
constexpr char kEscape = '\x1b';

// Only the first byte counts; a form feed further along a line does not break the page.
bool startsPage(const std::string& line) { return !line.empty() && line[0] == kFormFeed; }

}  // namespace

// With a page length of 3, the lines "a", "b", form feed, "c" give starts 0 and 3: the form feed
// line is consumed by the first page.
std::vector<size_t> textPageStarts(const std::vector<std::string>& lines, int pageLength) {
    std::vector<size_t> starts;
    size_t i = 0;
    while (i < lines.size()) {
        starts.push_back(i);
        int taken = 0;
        while (i < lines.size() && (pageLength <= 0 || taken < pageLength)) {
            // The index advances before the test, so each page consumes at least one line and the
            // outer loop ends.
            if (startsPage(lines[i++])) break;
            ++taken;
        }
    }
    return starts;
}

namespace {

// An empty file name, or a count of 0 from the reader, gives no lines and therefore no pages.
std::vector<std::string> fileLines(const std::string& fileName) {
    std::vector<std::string> lines;
    int count = 0;
    LineListPtr head = fileName.empty() ? nullptr : readFileLines(fileName, "", count);
    for (const LineList* node = head.get(); node && count > 0; node = node->next.get()) lines.push_back(node->text);
    return lines;
}

}  // namespace

QVPrintout::QVPrintout(const std::string& fileName, PrintLayout layout)
    : QVPrintout(fileName, fileLines(fileName), std::move(layout)) {}

QVPrintout::QVPrintout(std::string title, std::vector<std::string> lines, PrintLayout layout)
    : fileName_(std::move(title)), layout_(std::move(layout)), lines_(std::move(lines)) {
    if (layout_.linesPerInch <= 0) layout_.linesPerInch = 6.0;
    if (layout_.pitch <= 0) layout_.pitch = 10;
    // These are indexes into lines_, so neither the lines nor the page length may change
    // afterwards.
    pageStarts_ = textPageStarts(lines_, layout_.pageLength);
}

const QVPrintout::Cell& QVPrintout::chooseFont(PrintCanvas& canvas, int zoom) {
    const int dpiX = canvas.dpiX(), dpiY = canvas.dpiY();
    for (const FittedCell& f : fitted_) {
        if (f.dpiX == dpiX && f.dpiY == dpiY && f.zoom == zoom) return f.cell;
    }
    // A zoomed cell grows from the plain one, which is fitted only once.
    if (zoom != 1) {
        Cell cell = chooseFont(canvas, 1);
        zoomCell(canvas, cell, zoom);
        fitted_.push_back({dpiX, dpiY, zoom, cell});
        return fitted_.back().cell;
    }
    Cell cell;
    cell.font.weight = layout_.bold ? 900 : 500;
    cell.font.face = layout_.fontName;
    FontMetrics metrics;
    if (layout_.fontSize != 0) {
        cell.font.height = mulDiv(layout_.fontSize, dpiY, 72);
        metrics = canvas.setFont(cell.font);
    } else {
        ++fittings_;
        const int target = static_cast<int>(static_cast<float>(dpiX) / static_cast<float>(layout_.pitch));
        if (cell.font.face.empty()) cell.font.face = "Courier New";
        // Takes the largest size whose average width fits the pitch: at 300 dpi and pitch 10 the
        // limit is 30 dots. If none fits, size 2 stays, and metrics holds the last size tried.
        for (int size = 39; size >= 2; --size) {
            cell.font.height = mulDiv(size, dpiY, 72);
            metrics = canvas.setFont(cell.font);
            if (metrics.averageWidth <= target) break;
        }
    }
    cell.charWidth = metrics.averageWidth;
    cell.lineHeight = static_cast<int>(dpiY / layout_.linesPerInch);
    fitted_.push_back({dpiX, dpiY, zoom, cell});
    return fitted_.back().cell;
}

void QVPrintout::zoomCell(PrintCanvas& canvas, Cell& cell, int zoom) const {
    const double scale = std::sqrt(static_cast<double>(zoom));
    cell.font.height = static_cast<int>(cell.font.height * scale);
    // The grown font is measured again instead of scaling the old width. A fixed-pitch font, with
    // equal average and maximum, keeps its own width; average 20 and maximum 45 give (45 + 80) / 5
    // = 25.
    FontMetrics metrics = canvas.setFont(cell.font);
    cell.charWidth = (metrics.maximumWidth + 4 * metrics.averageWidth) / 5;
    cell.lineHeight = static_cast<int>(canvas.dpiY() * scale / layout_.linesPerInch);
}

void QVPrintout::printPage(PrintCanvas& canvas, int page, const PrintView& view) {
    if (page < 1 || page > pageCount()) return;
    // A copy, so that cell_ does not point into fitted_, whose elements can move when a cell is
    // added.
    const Cell cell = chooseFont(canvas, view.zoom);
    cell_ = &cell;
    canvas.setFont(cell.font);
    // Scrolling shifts the whole page: a top margin of 2 with a line offset of 5 puts the first
    // line at row -3.
    const int firstRow = layout_.topMargin - view.lineOffset;
    const int shift = -view.columnOffset;
    int position = 0;  // the bar-code column set by the last ESC of the page
    size_t i = pageStarts_[static_cast<size_t>(page - 1)];
    // The limits must match those in textPageStarts, or a page would repeat or lose lines of its
    // neighbour.
    for (int k = 0; i < lines_.size() && (layout_.pageLength <= 0 || k < layout_.pageLength); ++k, ++i) {
        const std::string& line = lines_[i];
        const int row = firstRow + k;
        if (startsPage(line)) break;
        // Tested before tabs, so a line holding both is handled as a bar-code line and its tabs
        // place nothing.
        if (line.find(kShiftOut) != std::string::npos) {
            printBarCodeLine(canvas, line, row, shift, position);
        } else if (line.find('\t') != std::string::npos) {
            printTabbedLine(canvas, line, row, shift);
        } else {
            canvas.text(shift * cell.charWidth, row * cell.lineHeight, line);
        }
    }
    cell_ = nullptr;
}

// Draws only the bar codes of the line; characters outside SO and SI are passed over. Bar sizes
// are given for 300 dpi, so 600 dpi makes a module 2 dots wide, and low resolutions keep at least
// 1.
void QVPrintout::printBarCodeLine(PrintCanvas& canvas, const std::string& line, int row, int shift, int& position) {
    const Cell& cell = *cell_;
    const int module = std::max(1, static_cast<int>(std::lround(canvas.dpiX() / 300.0)));
    const double heightScale = canvas.dpiY() / 300.0;
    const int y = (row - 1) * cell.lineHeight;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == kEscape) {
            int column = 0;
            // "&a12C" with a 30-dot cell sets position to 360; an escape that does not match sets
            // it back to 0. Only the ESC byte is stepped over, as the rest passes through the last
            // branch as ordinary characters.
            position = std::sscanf(line.c_str() + i + 1, "&a%dC", &column) == 1 ? column * cell.charWidth : 0;
            ++i;
        } else if (c == kShiftOut) {
            size_t end = line.find(kShiftIn, i + 1);
            // Without a closing SI the bar-code text runs to the end of the line.
            if (end == std::string::npos) end = line.size();
            const int x = cell.charWidth * (layout_.barCodeIndent + shift) + position;
            drawCode39(canvas, x, y, module, heightScale, std::string_view(line).substr(i + 1, end - i - 1));
            i = end + 1;
        } else {
            ++i;
        }
    }
}

// Stops are used in order, however long the pieces are. With stops 10 and 20, the pieces "ab",
// "cd", "ef", "gh" land at columns 0, 10, 20 and 22: once the stops run out, a piece follows
// directly after the one before.
void QVPrintout::printTabbedLine(PrintCanvas& canvas, const std::string& line, int row, int shift) {
    const Cell& cell = *cell_;
    const int y = row * cell.lineHeight;
    size_t stop = 0;
    int column = 0;
    size_t start = 0;
    size_t previousLength = 0;
    bool first = true;
    while (true) {
        size_t tab = line.find('\t', start);
        std::string_view piece =
            std::string_view(line).substr(start, tab == std::string::npos ? std::string::npos : tab - start);
        if (!first) {
            if (stop < layout_.tabStops.size()) column = layout_.tabStops[stop++];
            else column += static_cast<int>(previousLength);
        }
        canvas.text((column + shift) * cell.charWidth, y, piece);
        previousLength = piece.size();
        first = false;
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
}
