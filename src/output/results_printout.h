#pragma once
// PSPrintout: a proportional-font listing's results drawn as pages in a grid of character
// cells, so that its columns line up whatever the font: page number, header lines, column
// headings with their underline bars, records in one or more column groups, group headings
// and counts, totals, course record, date stamp, standards footnotes and footer lines.
//
// Pages of the printout are sheets: each listing page of the printed range starts a sheet, and
// FORM FEED AFTER BY starts another inside it. Everything a page shows (totals, records
// listed, group counts, COUNT columns) is worked out anew each time it is drawn, so a page
// draws the same however often and in whatever order the preview shows it.
//
// Its files: results_printout.cpp (font and grid, the drawing primitives, sheets),
// results_page_layout.cpp (renderPage: the page body).

#include "output/page_printout.h"
#include "output/print_layout.h"
#include "output/results_listing.h"

#include <string>
#include <string_view>
#include <vector>

class PSPrintout : public PagePrintout {
public:
    PSPrintout(ResultsListing listing, PrintLayout layout);

    std::string title() const override { return layout_.listingName; }
    // Sheets of the printed range.
    int pageCount() override;
    void printPage(PrintCanvas& canvas, int page, const PrintView& view) override;
    bool landscape() const override { return layout_.landscape; }
    int copies() const override { return layout_.copies; }

    // Listing pages in the printed range: FROM PAGE NUMBER to the smaller of the page count
    // (records per page 50 when not set) and TO PAGE NUMBER (0: no limit).
    int rangePages() const;

    // The character cell for the canvas's device at the zoom step; fitted once per device
    // and zoom.
    struct Cell {
        PrintFont font;
        int charWidth = 0;
        int lineHeight = 0;
    };
    const Cell& chooseFont(PrintCanvas& canvas, int zoom);
    int fittings() const { return fittings_; }

    // Drawing primitives on the grid (column, line) of the page being drawn.
    void printText(std::string_view text);
    void printRight(int width, std::string_view text);
    int printTime(int time, int format, bool roundDownOne, bool zeroShowsZeros);
    void drawBar(int n);
    // The printout's font, or its bold variant (weight 900).
    void selectFont(bool bold);
    // Starts the next sheet at the top line.
    void nextPage();
    // Draws listing page `page` of the range (from 1).
    void renderPage(int page);

private:
    // The plain cell grown by the square root of the zoom step.
    void zoomCell(PrintCanvas& canvas, Cell& cell, int zoom) const;
    struct PageState;
    friend struct PageLayoutSteps;
    struct SheetCanvas;

    int sheetsOf(int page);

    ResultsListing listing_;
    PrintLayout layout_;
    struct FittedCell {
        int dpiX, dpiY, zoom;
        Cell cell;
    };
    std::vector<FittedCell> fitted_;
    int fittings_ = 0;
    std::vector<int> sheetCounts_;  // per page of the range, worked out once

    // While a page is drawn:
    SheetCanvas* canvas_ = nullptr;
    Cell cell_;
    PrintView view_;
    int column_ = 0;
    int line_ = 0;
    int topLine_ = 0;
};
