/*
 * Draws a listing's results sheet by sheet on a grid of character cells. pageCount finds how many
 * sheets each listing page fills, with a trial rendering where group form feeds can add some, and
 * printPage uses those counts to turn a sheet number into a listing page and a sheet within it.
 * That listing page is then rendered whole while SheetCanvas lets through just the wanted sheet.
 * The drawing primitives share canvas_, cell_, column_ and line_, so they can run only while
 * canvas_ is set.
 */
#include "output/results_printout.h"

#include "core/time_formats.h"

#include <algorithm>
#include <cmath>

// Passes the drawing of one sheet of a page to the device and drops the others; fonts and
// measures always reach the device. Without a device it only counts sheets.
struct PSPrintout::SheetCanvas : PrintCanvas {
    PrintCanvas* device = nullptr;
    int wanted = 0;
    int sheet = 0;

    bool drawing() const { return device && sheet == wanted; }
    // Without a device the measures are those of a letter page at 72 dots per inch: 612 / 72 = 8.5
    // by 792 / 72 = 11 inches.
    int dpiX() const override { return device ? device->dpiX() : 72; }
    int dpiY() const override { return device ? device->dpiY() : 72; }
    int pageWidth() const override { return device ? device->pageWidth() : 612; }
    int pageHeight() const override { return device ? device->pageHeight() : 792; }
    // A font chosen on a dropped sheet can still be in force when the wanted sheet begins, so this
    // does not depend on drawing().
    FontMetrics setFont(const PrintFont& font) override { return device ? device->setFont(font) : FontMetrics{}; }
    int textWidth(std::string_view text) override { return device ? device->textWidth(text) : 0; }
    void text(int x, int y, std::string_view text) override {
        if (drawing()) device->text(x, y, text);
    }
    void bar(int x, int y, int width, int height) override {
        if (drawing()) device->bar(x, y, width, height);
    }
    void rectangle(int x, int y, int width, int height) override {
        if (drawing()) device->rectangle(x, y, width, height);
    }
    void image(const PngImage& picture, int x, int y, int width, int height) override {
        if (drawing()) device->image(picture, x, y, width, height);
    }
};

PSPrintout::PSPrintout(ResultsListing listing, PrintLayout layout)
    : listing_(std::move(listing)), layout_(std::move(layout)) {
    // Both values are divisors in chooseFont and zoomCell, so neither may stay at zero.
    if (layout_.linesPerInch <= 0) layout_.linesPerInch = 6.0;
    if (layout_.pitch <= 0) layout_.pitch = 10;
    if (listing_.columns < 1) listing_.columns = 1;
}

// With 101 records and 50 per page there are (101 - 1) / 50 + 1 = 3 pages; starting from page 2
// with no last page leaves 2. No records still make one page, and a first page past the end gives
// 0.
int PSPrintout::rangePages() const {
    const int count = static_cast<int>(listing_.records.size());
    const int perPage = listing_.recordsPerPage > 0 ? listing_.recordsPerPage : 50;
    const int pages = count > 0 ? (count - 1) / perPage + 1 : 1;
    const int last = listing_.lastPage == 0 ? pages : std::min(pages, listing_.lastPage);
    return std::max(last - listing_.firstPage + 1, 0);
}

int PSPrintout::sheetsOf(int page) {
    if (!listing_.formFeedAfterBy || listing_.byLabel.empty()) return 1;
    // Trial run with no device: nothing is drawn, and nextPage counts the sheets from 0, hence the
    // + 1 below.
    SheetCanvas counter;
    canvas_ = &counter;
    cell_ = Cell{};
    view_ = PrintView{};
    renderPage(page);
    canvas_ = nullptr;
    return counter.sheet + 1;
}

int PSPrintout::pageCount() {
    if (sheetCounts_.empty()) {
        for (int page = 1; page <= rangePages(); ++page) sheetCounts_.push_back(sheetsOf(page));
    }
    int sheets = 0;
    for (int n : sheetCounts_) sheets += n;
    return sheets;
}

const PSPrintout::Cell& PSPrintout::chooseFont(PrintCanvas& canvas, int zoom) {
    const int dpiX = canvas.dpiX(), dpiY = canvas.dpiY();
    for (const FittedCell& f : fitted_) {
        if (f.dpiX == dpiX && f.dpiY == dpiY && f.zoom == zoom) return f.cell;
    }
    // A zoomed cell grows from the plain one, which is fitted only once.
    if (zoom != 1) {
        // Taken as a copy, since the push_back below may move the vector's elements and invalidate
        // a reference to one.
        Cell cell = chooseFont(canvas, 1);
        zoomCell(canvas, cell, zoom);
        fitted_.push_back({dpiX, dpiY, zoom, cell});
        return fitted_.back().cell;
    }
    Cell cell;
    cell.font.face = layout_.fontName;
    cell.font.weight = layout_.bold ? 900 : 500;
    const int target = static_cast<int>(static_cast<float>(dpiX) / static_cast<float>(layout_.pitch));
    FontMetrics metrics;
    if (layout_.fontSize != 0) {
        cell.font.height = mulDiv(layout_.fontSize, dpiY, 72);
        metrics = canvas.setFont(cell.font);
        cell.charWidth = metrics.averageWidth;
    } else {
        ++fittings_;
        // Tries sizes downward until the cell fits the pitch: 600 dpi at pitch 10 allows 60 dots.
        // A variable-width font counts as a weighted width, so average 50 and maximum 100 give
        // (100 + 200) / 5 = 60, which fits. If no size fits, size 2 stays.
        for (int size = 15; size >= 2; --size) {
            cell.font.height = mulDiv(size, dpiY, 72);
            metrics = canvas.setFont(cell.font);
            const bool variable = metrics.maximumWidth != metrics.averageWidth;
            cell.charWidth = variable ? (metrics.maximumWidth + 4 * metrics.averageWidth) / 5 : metrics.averageWidth;
            if (cell.charWidth <= target) break;
        }
    }
    cell.lineHeight = static_cast<int>(dpiY / layout_.linesPerInch);
    fitted_.push_back({dpiX, dpiY, zoom, cell});
    return fitted_.back().cell;
}

// The width grows from the pitch, not from the plain cell's measured width: zoom 4 doubles 60 dots
// to 120.
void PSPrintout::zoomCell(PrintCanvas& canvas, Cell& cell, int zoom) const {
    const double scale = std::sqrt(static_cast<double>(zoom));
    const int target = static_cast<int>(static_cast<float>(canvas.dpiX()) / static_cast<float>(layout_.pitch));
    cell.font.height = static_cast<int>(cell.font.height * scale);
    cell.charWidth = static_cast<int>(target * scale);
    cell.lineHeight = static_cast<int>(canvas.dpiY() * scale / layout_.linesPerInch);
}

void PSPrintout::printPage(PrintCanvas& canvas, int page, const PrintView& view) {
    // Must come before cell_, view_ and canvas_ are set, because the trial renderings in sheetsOf
    // overwrite them.
    pageCount();
    int listingPage = 1;
    int sheet = page - 1;
    // With sheet counts 2 and 1, page 3 starts as sheet 2, passes the first listing page and ends
    // as sheet 0 of the second.
    for (int n : sheetCounts_) {
        if (sheet < n) break;
        sheet -= n;
        ++listingPage;
    }
    if (page < 1 || listingPage > static_cast<int>(sheetCounts_.size())) return;
    SheetCanvas sheets;
    sheets.device = &canvas;
    sheets.wanted = sheet;
    cell_ = chooseFont(canvas, view.zoom);
    view_ = view;
    canvas_ = &sheets;
    // chooseFont may return a stored cell without touching the device, or leave the plain font
    // selected, so the font is set here.
    canvas.setFont(cell_.font);
    renderPage(listingPage);
    canvas_ = nullptr;
}

void PSPrintout::printText(std::string_view text) {
    if (text.find_first_not_of(' ') == std::string_view::npos) return;
    canvas_->text(cell_.charWidth * column_, cell_.lineHeight * line_, text);
}

void PSPrintout::printRight(int width, std::string_view text) {
    // The column moves first, so the text is placed against the right end of its field: width 8
    // from column 10 gives column 18.
    column_ += width;
    textRight(*canvas_, cell_.charWidth * column_, cell_.lineHeight * line_, text);
}

int PSPrintout::printTime(int time, int format, bool roundDownOne, bool zeroShowsZeros) {
    std::string text = format_time(time, format, roundDownOne, zeroShowsZeros, false);
    printRight(static_cast<int>(text.size()), text);
    return static_cast<int>(text.size());
}

void PSPrintout::drawBar(int n) {
    const int x = cell_.charWidth * column_;
    const int y = cell_.lineHeight * line_ + cell_.charWidth / 2;
    // Subtracting the half keeps odd widths exact: a cell width of 7 gives offset 3 and height 4.
    // The column then moves one past the bar, leaving a gap.
    canvas_->bar(x, y, cell_.charWidth * n, cell_.charWidth - cell_.charWidth / 2);
    column_ += n + 1;
}

void PSPrintout::nextPage() {
    // Layout goes on after the wanted sheet too; later drawing is simply dropped. column_ keeps
    // its value.
    ++canvas_->sheet;
    line_ = topLine_;
}

void PSPrintout::selectFont(bool bold) {
    PrintFont font = cell_.font;
    if (bold) font.weight = 900;
    canvas_->setFont(font);
}
