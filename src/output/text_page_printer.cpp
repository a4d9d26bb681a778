/*
 * Writes text lines to a PDF in Courier, sizing the rows so that a full page fills the height
 * between the margins, and saves the file once all lines are placed.
 */
#include "output/text_page_printer.h"

#include "output/pdf_document.h"

#include <algorithm>

namespace {
constexpr int32_t kPageWidth = 612, kPageHeight = 792, kMargin = 28;
}

bool PdfTextPagePrinter::printLines(const std::vector<std::string>& lines, int linesPerPage, std::string& error) {
    linesPerPage = std::max(linesPerPage, 1);
    // The lines of a full page fill the height between the margins.
    const int32_t lineHeight = std::max<int32_t>((kPageHeight - 2 * kMargin) / linesPerPage, 1);
    const int32_t fontSize = std::max<int32_t>(lineHeight - 1, 1);
    PdfDocument pdf(kPageWidth, kPageHeight);
    for (size_t i = 0; i < lines.size(); ++i) {
        const int row = static_cast<int>(i % static_cast<size_t>(linesPerPage));
        if (row == 0) {
            if (i > 0) pdf.newPage();
            pdf.setFont(PdfFont::Courier, fontSize);
        }
        // PDF heights count from the bottom: with 60 lines per page, rows are 736 / 60 = 12 high
        // and the first sits at 752. Empty lines still use up their row.
        if (!lines[i].empty()) pdf.drawText(lines[i], kMargin, kPageHeight - kMargin - (row + 1) * lineHeight);
    }
    return pdf.saveTo(fileName_, error);
}
