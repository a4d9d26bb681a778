#pragma once
// PagePrintout: a printout that the print back ends drive page by page: the text printout,
// the label, the results pages. The window program prints and previews it through wx, the PDF
// back end writes it to a file.

#include "output/print_canvas.h"

#include <string>

class PagePrintout {
public:
    virtual ~PagePrintout() = default;

    // The print job's name.
    virtual std::string title() const = 0;
    // Pages from 1; 0 when there is nothing to print.
    virtual int pageCount() = 0;
    // Draws one page (1 to pageCount) on the canvas.
    virtual void printPage(PrintCanvas& canvas, int page, const PrintView& view) = 0;
    virtual bool landscape() const = 0;
    virtual int copies() const { return 1; }
};
