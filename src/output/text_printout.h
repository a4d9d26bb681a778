#pragma once
// QVPrintout: a listing's text output printed as a fixed-pitch line printer would print it.
// The file is cut into pages by the lines per page and by form feeds; the font is sized to
// the pitch (or taken at its point size) once per device and zoom; tab stops place columns;
// Code 39 bar codes that the listing wrote between SO and SI are drawn as bars, placed with
// the PCL column escape (ESC "&a" n "C").
//
// Control bytes of a line: form feed as the first byte ends the page (the line is not
// printed); SO makes the line a bar-code line and starts a bar-code text, SI ends it; ESC
// "&a" n "C" moves the following bar codes of the page to column n; a tab moves to the next
// tab stop. With 0 or fewer lines per page, pages end at form feeds only.

#include "output/page_printout.h"
#include "output/print_layout.h"

#include <string>
#include <vector>

class QVPrintout : public PagePrintout {
public:
    // Reads the file (lines of at most 299 characters) and counts its pages; a file that
    // cannot be read has none.
    QVPrintout(const std::string& fileName, PrintLayout layout);
    // Lines already in memory, under the title.
    QVPrintout(std::string title, std::vector<std::string> lines, PrintLayout layout);

    std::string title() const override { return fileName_; }
    int pageCount() override { return static_cast<int>(pageStarts_.size()); }
    void printPage(PrintCanvas& canvas, int page, const PrintView& view) override;
    bool landscape() const override { return layout_.landscape; }
    int copies() const override { return layout_.copies; }

    // The font and the character cell for the canvas's device at the zoom step; fitted once
    // per device and zoom, then reused.
    struct Cell {
        PrintFont font;
        int charWidth = 0;
        int lineHeight = 0;
    };
    const Cell& chooseFont(PrintCanvas& canvas, int zoom);
    // How many times a font size was fitted to the pitch (for tests and benchmarks).
    int fittings() const { return fittings_; }

private:
    // The plain cell grown by the square root of the zoom step.
    void zoomCell(PrintCanvas& canvas, Cell& cell, int zoom) const;
    void printBarCodeLine(PrintCanvas& canvas, const std::string& line, int row, int shift, int& position);
    void printTabbedLine(PrintCanvas& canvas, const std::string& line, int row, int shift);

    std::string fileName_;
    PrintLayout layout_;
    std::vector<std::string> lines_;
    std::vector<size_t> pageStarts_;
    struct FittedCell {
        int dpiX, dpiY, zoom;
        Cell cell;
    };
    std::vector<FittedCell> fitted_;
    const Cell* cell_ = nullptr;
    int fittings_ = 0;
};

// The first line of each page: a page takes lines until it holds pageLength lines (no limit
// when pageLength is 0 or below) or until a line that starts with a form feed, which is
// consumed and ends the page.
std::vector<size_t> textPageStarts(const std::vector<std::string>& lines, int pageLength);
