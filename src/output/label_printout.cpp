/*
 * Lays a label out from the top down, sorting each line by its control bytes into picture, bar
 * code or text. A single y runs through the page, and each drawn line moves it by its own height.
 * Pictures after the first wait until the loop ends, when the final y is known.
 */
#include "output/label_printout.h"

#include "output/code39.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr char kDc1 = '\x11';
constexpr char kDc3 = '\x13';
constexpr char kShiftOut = '\x0e';
constexpr char kShiftIn = '\x0f';

// The Code 39 bars of each SO ... SI text of the line, one after another from the left edge,
// a third of an inch high. Returns the height taken.
int drawBarCodes(PrintCanvas& canvas, const std::string& line, int y) {
    // Bar widths are whole modules, so the module is rounded but kept at 1 or more: 600 dpi gives
    // 2, while 72 dpi would round to 0 and draw nothing.
    const int module = std::max(1, static_cast<int>(std::lround(canvas.dpiX() / 300.0)));
    const double heightScale = canvas.dpiY() / 300.0;
    int x = 0;
    for (size_t so = line.find(kShiftOut); so != std::string::npos; so = line.find(kShiftOut, so + 1)) {
        size_t si = line.find(kShiftIn, so + 1);
        // Without a closing SI the bar code runs to the end of the line. Text outside the SO and
        // SI pairs is not drawn.
        if (si == std::string::npos) si = line.size();
        x = drawCode39(canvas, x, y, module, heightScale, std::string_view(line).substr(so + 1, si - so - 1));
        so = si;
        if (so >= line.size()) break;
    }
    return static_cast<int>(std::trunc(100 * heightScale));
}

}  // namespace

// Sets pictureLine for a DC1 anywhere in the line, even when no name can be read, so that the
// caller skips such a line instead of printing its control bytes. With DC1 at 0 and DC3 at 10, the
// name is the 8 bytes from 2, as in "logo.png".
std::optional<std::string> labelPictureName(const std::string& line, bool& pictureLine) {
    size_t dc1 = line.find(kDc1);
    pictureLine = dc1 != std::string::npos;
    if (!pictureLine || dc1 + 1 >= line.size() || line[dc1 + 1] != 'b') return std::nullopt;
    size_t end = line.find(kDc3, dc1 + 2);
    if (end == std::string::npos) return std::nullopt;
    return line.substr(dc1 + 2, end - dc1 - 2);
}

LabelPrintout::LabelPrintout(std::string text, std::string fontName, int fontSize, bool landscape)
    : text_(std::move(text)), fontName_(std::move(fontName)), fontSize_(fontSize), landscape_(landscape) {}

void LabelPrintout::printPage(PrintCanvas& canvas, int page, const PrintView&) {
    if (page != 1) return;
    PrintFont font{fontName_, std::abs(mulDiv(fontSize_ ? fontSize_ : 16, canvas.dpiY(), 72)), 700};
    canvas.setFont(font);
    const int lineHeight = font.height;
    const int pageWidth = canvas.pageWidth();
    auto drawPicture = [&](const PngImage& picture, int y) {
        // Keeps the picture's proportions: 1200 x 300 on a page 576 wide becomes 144 high. The
        // product is formed in long long because width times height can exceed int. The caller
        // must rule out a width of 0.
        int height = static_cast<int>(static_cast<long long>(pageWidth) * picture.height / picture.width);
        canvas.image(picture, 0, y, pageWidth, height);
        return height;
    };
    int y = 0;
    bool drewPicture = false;
    std::optional<PngImage> kept;
    size_t start = 0;
    for (size_t end = text_.find('\n'); end != std::string::npos; start = end + 1, end = text_.find('\n', start)) {
        std::string line = text_.substr(start, end - start);
        bool pictureLine = false;
        std::optional<std::string> name = labelPictureName(line, pictureLine);
        if (!pictureLine && line.find(kShiftOut) != std::string::npos) {
            y += drawBarCodes(canvas, line, y) + lineHeight / 4;
            continue;
        }
        if (!pictureLine) {
            canvas.text(0, y, line);
            y += lineHeight;
            continue;
        }
        if (!name) continue;
        std::optional<PngImage> picture = loadPngImage(*name);
        if (!picture || picture->width <= 0) continue;
        // Only a picture that loaded counts as the first, so an unreadable file leaves the place
        // in the text to the next one.
        if (!drewPicture) {
            y += drawPicture(*picture, y);
            drewPicture = true;
        } else {
            kept = std::move(picture);
        }
    }
    if (kept) drawPicture(*kept, y);
}
