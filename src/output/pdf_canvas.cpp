/*
 * Draws printouts into a PdfDocument, turning coordinates that run down from the page's top left
 * into PDF coordinates that run up from the paper's bottom left. Each drawing call adds the left
 * margin and subtracts y from the paper height. The chosen font outlives a page change, but its
 * selection has to be written again on each page, which selected_ tracks. Printing to a file runs
 * the pages through one canvas and saves the document once at the end.
 */
#include "output/pdf_canvas.h"

#include "output/png_image.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

constexpr int kLetterWidth = 612;
constexpr int kLetterHeight = 792;
// Like a printer's, the page starts a quarter of an inch inside the paper's left and right
// edges; it keeps the paper's height, so that 66 lines at 6 lines per inch fill it.
constexpr int kMargin = 18;

std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool hasAny(const std::string& text, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return text.find(w) != std::string::npos; });
}

}  // namespace

// The order of the tests decides names that match several words: "DejaVu Sans Mono" is Courier
// because MONO comes first, and "MS Sans Serif" falls through to Helvetica because SANS cancels
// SERIF. Case does not matter.
PdfFont pdfFontForFace(const std::string& face, int weight) {
    const std::string name = upperCase(face);
    const bool bold = weight >= 600;
    if (hasAny(name, {"COURIER", "MONO", "CONSOL", "FIXED", "TERMINAL", "LETTER GOTHIC"}))
        return bold ? PdfFont::CourierBold : PdfFont::Courier;
    if (hasAny(name, {"TIMES", "ROMAN", "GEORGIA", "GARAMOND"}) ||
        (name.find("SERIF") != std::string::npos && name.find("SANS") == std::string::npos))
        return bold ? PdfFont::TimesBold : PdfFont::TimesRoman;
    return bold ? PdfFont::HelveticaBold : PdfFont::Helvetica;
}

// Portrait gives a page of 576 x 792, landscape 756 x 612. height_ is initialised from
// paperHeight_, so paperHeight_ must stay declared before it.
PdfCanvas::PdfCanvas(PdfDocument& document, bool landscape)
    : document_(document),
      paperHeight_(landscape ? kLetterWidth : kLetterHeight),
      width_((landscape ? kLetterHeight : kLetterWidth) - 2 * kMargin),
      height_(paperHeight_) {
    markPage();
}

// Every page holds at least a font selection, so that a blank last page is kept.
void PdfCanvas::markPage() {
    // Before the first setFont there is no size, so 12 points of the default face stand in.
    if (size_ == 0) size_ = 12;
    selected_ = false;
    selectOnPage();
}

FontMetrics PdfCanvas::setFont(const PrintFont& font) {
    font_ = pdfFontForFace(font.face, font.weight);
    size_ = std::max(font.height, 1);
    // Four fifths of the size, rounded, is taken as the distance from the top of a line to its
    // baseline; size 12 gives 10, and a text at y 0 in portrait has its baseline at 782.
    ascent_ = (4 * size_ + 2) / 5;
    selected_ = false;
    selectOnPage();
    FontMetrics m;
    // A fifth of the size, rounded up, is added as line spacing: size 12 gives 15.
    m.height = size_ + (size_ + 4) / 5;
    const PdfWidthTable* widths = pdfFontWidths(static_cast<int>(font_));
    int sum = 0, widest = 0;
    for (char c = 'a'; c <= 'z'; ++c) sum += (*widths)[static_cast<unsigned char>(c)];
    for (int c = 32; c < 127; ++c) widest = std::max(widest, (*widths)[static_cast<size_t>(c)]);
    // Table widths are thousandths of the font size. Courier's 600 at size 12 is 7.2, rounded to
    // 7.
    m.averageWidth = static_cast<int>(std::lround(size_ * (sum / 26.0) / 1000.0));
    m.maximumWidth = static_cast<int>(std::lround(size_ * widest / 1000.0));
    return m;
}

void PdfCanvas::selectOnPage() {
    if (selected_ || size_ == 0) return;
    document_.setFont(font_, size_);
    selected_ = true;
}

int PdfCanvas::textWidth(std::string_view text) {
    // The document measures with its own current font, so the selection must be made before
    // asking.
    selectOnPage();
    return document_.textWidth(text);
}

void PdfCanvas::text(int x, int y, std::string_view text) {
    selectOnPage();
    document_.drawText(text, kMargin + x, paperHeight_ - y - ascent_);
}

void PdfCanvas::bar(int x, int y, int width, int height) {
    // PDF places a rectangle by its lower left corner, hence the height is subtracted too: y 100
    // and height 24 in portrait give 668.
    document_.fillRect(kMargin + x, paperHeight_ - y - height, width, height);
}

void PdfCanvas::rectangle(int x, int y, int width, int height) {
    document_.strokeRect(kMargin + x, paperHeight_ - y - height, width, height);
}

void PdfCanvas::image(const PngImage& picture, int x, int y, int width, int height) {
    if (picture.width <= 0 || picture.height <= 0 || width <= 0 || height <= 0) return;
    std::vector<std::vector<RgbPixel>> rows(static_cast<size_t>(picture.height));
    for (int r = 0; r < picture.height; ++r) {
        auto& row = rows[static_cast<size_t>(r)];
        row.resize(static_cast<size_t>(picture.width));
        for (int c = 0; c < picture.width; ++c) {
            const uint8_t* p = picture.pixel(c, r);
            row[static_cast<size_t>(c)] = {p[0], p[1], p[2]};
        }
    }
    PdfImageInfo info = document_.addImage(rows);
    // The last two arguments are points per picture pixel, such as 576 / 1200 = 0.48; the check at
    // the top keeps both divisors above 0.
    document_.placeImage(info, kMargin + x, paperHeight_ - y - height, double(width) / picture.width,
                         double(height) / picture.height);
}

void PdfCanvas::newPage() {
    document_.newPage();
    // Must follow the document's newPage, or the font selection would land on the page just
    // finished.
    markPage();
}

bool printToPdfFile(PagePrintout& printout, const std::string& fileName, std::string& error) {
    const int pages = printout.pageCount();
    if (pages <= 0) {
        error = "Nothing to print";
        return false;
    }
    const bool landscape = printout.landscape();
    // The document's paper must be turned the same way as the canvas, which computes its
    // coordinates from its own landscape flag.
    PdfDocument document(landscape ? kLetterHeight : kLetterWidth, landscape ? kLetterWidth : kLetterHeight);
    PdfCanvas canvas(document, landscape);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1) canvas.newPage();
        printout.printPage(canvas, page, PrintView{});
    }
    return document.saveTo(fileName, error);
}
