// The label printout: text lines from the top left in a large bold font, pictures stretched to
// the page's width (the first in its place, the last of the later ones below everything),
// Code 39 bar codes; and a label sheet through the PDF back end that a bar-code reader reads.

#include "output/code39.h"
#include "output/label_printout.h"
#include "output/pdf_canvas.h"
#include "output/png_image.h"
#include "output/recording_canvas.h"
#include "support/pdf_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Builds a picture line: the control byte 0x11, the letter b, the path and the closing 0x13. The
// literal is split after \x11 because a hex escape takes in every hex digit that follows, and b is
// one.
std::string logoLine(const std::string& path) {
    return "\x11"
           "b" +
           path + "\x13\n";
}

TEST(LabelPrintout, LinesAndPicturesTakeTheirPlaces) {
    const std::string logo = qvtest::fixturePath("png/rgb8_plain.png").string();  // 13 x 11
    const std::string other = qvtest::fixturePath("png/rgb8_3x2.png").string();
    const std::string grey = qvtest::fixturePath("png/grey8.png").string();
    // The expected places follow from the width of 5100 pixels. A 13 x 11 picture becomes 5100 *
    // 11 / 13 = 4315 high, so text after it starts at 4315 and moves down 133 a line: 4448, 4581,
    // 4714. A 3 x 2 picture becomes 3400 high. The first picture pushes later text down, while a
    // later one waits until all text is placed.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> expected;  // without the font line
    };
    // 600 dpi letter: 5100 pixels wide; 16 points bold is 133 pixels high.
    const Case cases[] = {
        {"no line end: nothing", "JONES MARY", {}},
        {"text after the last line end is left out", "JONES\nMARY", {"text 0 0 \"JONES\""}},
        {"picture, text, picture, text, text",
         logoLine(logo) + "one\n" + logoLine(other) + "two\nthree\n",
         {"image 13x11 0 0 5100 4315", "text 0 4315 \"one\"", "text 0 4448 \"two\"", "text 0 4581 \"three\"",
          "image 3x2 0 4714 5100 3400"}},
        {"of three later pictures only the last, after all text",
         "top\n" + logoLine(logo) + logoLine(other) + logoLine(grey) + logoLine(other) + "end\n",
         {"text 0 0 \"top\"", "image 13x11 0 133 5100 4315", "text 0 4448 \"end\"", "image 3x2 0 4581 5100 3400"}},
        {"a picture line of another code prints nothing",
         "\x11"
         "cLOGO\x13\nname\n",
         {"text 0 0 \"name\""}},
        {"a picture line without its end prints nothing",
         "\x11"
         "bLOGO\nname\n",
         {"text 0 0 \"name\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelPrintout label(c.text, "Arial", 0, false);
        RecordingCanvas canvas(600);
        label.printPage(canvas, 1, {});
        ASSERT_FALSE(canvas.operations().empty());
        // 16 points at 600 dpi are 16 * 600 / 72 = 133 pixels, and 700 is the bold weight.
        EXPECT_EQ(canvas.operations().front(), "font \"Arial\" 133 700") << "16 points bold when no size is given";
        // Skips the font line, which each case shares; the assertion above guarantees that it is
        // there to skip.
        EXPECT_EQ(std::vector<std::string>(canvas.operations().begin() + 1, canvas.operations().end()), c.expected);
    }
}

TEST(LabelPrintout, Code39BarsFollowThePatternTable) {
    struct Case {
        char c;
        const char* pattern;
    };
    // A pattern's nine digits are bar, gap, bar and so on, starting and ending with a bar, and 1
    // means wide. For '*', 010010100, the bars are 0 0 1 1 0 and the gaps 1 0 0 0.
    const Case cases[] = {{'*', "010010100"}, {'0', "000110100"}, {'1', "100100001"}, {'A', "100001001"},
                          {'Z', "011010000"}, {'-', "010000101"}, {' ', "011000100"}, {'%', "000101010"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.c));
        ASSERT_NE(code39Pattern(c.c), nullptr);
        EXPECT_STREQ(code39Pattern(c.c), c.pattern);
    }
    EXPECT_EQ(code39Pattern('a'), nullptr) << "lower case has no bars";
    RecordingCanvas canvas(300);
    int end = drawCode39(canvas, 10, 0, 1, 1.0, "a*");
    EXPECT_EQ(canvas.bars().size(), 5u) << "characters outside the alphabet are skipped";
    // The sum is 10 + 9 + 18 + 10 + 12 + 4 = 63: the start, narrow bars of 3 pixels, wide bars of
    // 9, a wide gap of 10, narrow gaps of 4 and the gap after the character. The skipped 'a' adds
    // no width.
    EXPECT_EQ(end, 10 + 3 * 3 + 2 * 9 + 10 + 3 * 4 + 4)
        << "'*': three narrow and two wide bars, one wide and three narrow gaps, the parting gap";
}

// Whether a rendered page has a patch of strong colour (not grey) in the rows.
bool hasColourIn(const PngImage& page, int fromRow, int toRow) {
    // The last row is cut to the page's height, but fromRow is used as given and must not be
    // negative.
    for (int y = fromRow; y < std::min(toRow, page.height); ++y) {
        for (int x = 0; x < page.width; ++x) {
            const uint8_t* p = page.pixel(x, y);
            // Black, white and grey have nearly equal channels, so text and bars do not count. One
            // pixel with neighbouring channels more than 60 apart is enough.
            if (std::abs(int(p[0]) - int(p[1])) > 60 || std::abs(int(p[1]) - int(p[2])) > 60) return true;
        }
    }
    return false;
}

TEST(LabelPrintout, ALabelSheetWithTextLogoAndBarCodeReadsBack) {
    qvtest::TempDir dir;
    const std::string logo = qvtest::fixturePath("png/rgb8_plain.png").string();
    // The bar code stands between the bytes 0x0e and 0x0f, with the asterisks that Code 39 uses as
    // start and stop characters.
    const std::string text = "BIB 101\n" + logoLine(logo) + "\x0e*QV101*\x0f\nJONES MARY\n";
    LabelPrintout label(text, "Arial", 20, false);
    const std::string pdf = (dir / "label.pdf").string();
    std::string error;
    ASSERT_TRUE(printToPdfFile(label, pdf, error)) << error;

    pdftest::PeerRun info = pdftest::runPeer({"pdfinfo", pdf});
    EXPECT_NE(info.output.find("Pages:           1"), std::string::npos) << info.output;
    pdftest::PeerRun words = pdftest::runPeer({"pdftotext", "-layout", pdf, "-"});
    EXPECT_NE(words.output.find("BIB 101"), std::string::npos) << words.output;
    EXPECT_NE(words.output.find("JONES MARY"), std::string::npos) << words.output;

    const std::string prefix = (dir / "page").string();
    // With -singlefile the picture is named after the prefix alone, without a page number, which
    // is the name loaded below.
    pdftest::PeerRun render = pdftest::runPeer({"pdftoppm", "-r", "150", "-png", "-singlefile", pdf, prefix});
    ASSERT_EQ(render.exitCode, 0) << render.output;
    std::optional<PngImage> page = loadPngImage(prefix + ".png");
    ASSERT_TRUE(page);
    // The logo fills the page's width below the first line: 612 x 11 / 13 points high.
    const int logoTop = 20 * 150 / 72, logoBottom = logoTop + 518 * 150 / 72;
    // At 150 dpi the first line of 20 points ends at row 41, and the logo's 518 points take 1079
    // rows, down to 1120. Five rows are left off at either end because these figures are rounded
    // down.
    EXPECT_TRUE(hasColourIn(*page, logoTop + 5, logoBottom - 5)) << "the logo is drawn in colour";
    pdftest::PeerRun bars = pdftest::runPeer({"zbarimg", "--quiet", "--raw", prefix + ".png"});
    EXPECT_EQ(bars.exitCode, 0) << bars.output;
    EXPECT_NE(bars.output.find("QV101"), std::string::npos) << bars.output;
}

}  // namespace
