#pragma once
// A printout of the engine (text, label, results pages) as a wx printout: the printer and the
// preview hand it their device context, and it draws the page in the printer's pixels on the
// context scaled to the paper.

#include "output/page_printout.h"

#include <wx/print.h>

class EnginePrintout : public wxPrintout {
public:
    // view: the preview's zoom and scrolling, read at each drawing; null when printing.
    EnginePrintout(PagePrintout& printout, const PrintView* view);

    bool HasPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* fromPage, int* toPage) override;
    bool OnPrintPage(int page) override;

private:
    PagePrintout& printout_;
    const PrintView* view_;
};
