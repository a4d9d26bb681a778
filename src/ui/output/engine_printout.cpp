/*
 * Adapts an engine printout to wxPrintout for both printer and preview. The page count comes from
 * the engine, and each page is drawn through a DcCanvas made for that call.
 */
#include "ui/output/engine_printout.h"

#include "ui/output/dc_canvas.h"

#include <algorithm>

EnginePrintout::EnginePrintout(PagePrintout& printout, const PrintView* view)
    : wxPrintout(wxString::FromUTF8(printout.title())), printout_(printout), view_(view) {}

bool EnginePrintout::HasPage(int page) { return page >= 1 && page <= printout_.pageCount(); }

void EnginePrintout::GetPageInfo(int* minPage, int* maxPage, int* fromPage, int* toPage) {
    const int pages = printout_.pageCount();
    *minPage = 1;
    *maxPage = pages;
    *fromPage = pages > 0 ? 1 : 0;
    *toPage = pages;
}

bool EnginePrintout::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (!dc) return false;
    int ppiX = 0, ppiY = 0, width = 0, height = 0;
    GetPPIPrinter(&ppiX, &ppiY);
    GetPageSizePixels(&width, &height);
    if (ppiX <= 0 || ppiY <= 0 || width <= 0 || height <= 0) return false;
    // The page starts at the printable area, at least a quarter of an inch inside the paper's
    // left edge.
    const wxRect paper = GetPaperRectPixels();
    // With paper.x = -30 at 600 pixels per inch, the quarter inch wins and left is 150.
    const int left = std::max(-paper.x, ppiX / 4), top = std::max(-paper.y, 0);
    FitThisSizeToPaper(wxSize(width, height));
    OffsetLogicalOrigin(left, top);
    // The offset comes off both sides, so a width of 4800 with left = 150 leaves 4500.
    DcCanvas canvas(*dc, ppiX, ppiY, width - 2 * left, height - 2 * top);
    printout_.printPage(canvas, page, view_ ? *view_ : PrintView{});
    return true;
}
