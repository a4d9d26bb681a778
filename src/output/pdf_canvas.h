#pragma once
// The PDF back end of the printouts: a canvas over PdfDocument in points (72 pixels per inch)
// on letter paper, its page a quarter of an inch inside the paper's left and right edges, and the print-to-file road that writes every page of a printout into one
// PDF file. Faces map to the standard fonts: Courier for fixed-pitch names, Times for serif
// names, Helvetica for the rest; weight 600 and above is bold.

#include "output/page_printout.h"
#include "output/pdf_document.h"

#include <string>

class PdfCanvas : public PrintCanvas {
public:
    PdfCanvas(PdfDocument& document, bool landscape);

    int dpiX() const override { return 72; }
    int dpiY() const override { return 72; }
    int pageWidth() const override { return width_; }
    int pageHeight() const override { return height_; }
    FontMetrics setFont(const PrintFont& font) override;
    int textWidth(std::string_view text) override;
    void text(int x, int y, std::string_view text) override;
    void bar(int x, int y, int width, int height) override;
    void rectangle(int x, int y, int width, int height) override;
    void image(const PngImage& picture, int x, int y, int width, int height) override;

    // Starts the next page (the first page needs no call).
    void newPage();

private:
    void selectOnPage();
    void markPage();

    PdfDocument& document_;
    int paperHeight_;
    int width_;
    int height_;
    PdfFont font_ = PdfFont::Courier;
    int size_ = 0;
    int ascent_ = 0;
    bool selected_ = false;
};

// The standard font a face draws with.
PdfFont pdfFontForFace(const std::string& face, int weight);

// Writes every page of the printout into the PDF file, replacing it whole (one copy). False,
// with the reason, when the printout has no pages or the file cannot be written.
[[nodiscard]] bool printToPdfFile(PagePrintout& printout, const std::string& fileName, std::string& error);
