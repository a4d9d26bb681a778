// The text printout: pages cut by lines per page and form feeds, the font fitted to the pitch
// once, tab stops, bar codes placed by the column escape, the preview's zoom and scrolling,
// and the file it writes through the PDF back end.

#include "output/pdf_canvas.h"
#include "output/recording_canvas.h"
#include "output/text_printout.h"
#include "support/pdf_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> numberedLines(int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

// Every line, the last included, ends in CR LF.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    return text;
}

// The recording's "text x y" lines without their texts' quotes, for short comparisons.
int textCount(const RecordingCanvas& canvas) { return static_cast<int>(canvas.texts().size()); }

// The starts are zero-based indexes of each page's first line, so their count is the number of
// pages.
struct PageCase {
    const char* name;
    std::vector<std::string> lines;
    int pageLength;
    std::vector<size_t> starts;
};

TEST(TextPrintout, PagesEndAtThePageLengthOrAFormFeed) {
    std::vector<std::string> sixtyEight = numberedLines(68);
    std::vector<std::string> withFeeds = {"a", "b", "\f", "c", "\fnext", "d"};
    std::vector<std::string> twoHundred = numberedLines(200);
    // A line that begins with a form feed belongs to the page it ends, even with text after it:
    // "\f" at index 2 and "\fnext" at index 4 give starts 3 and 5. Zero and negative page lengths
    // both turn the line limit off.
    const PageCase cases[] = {
        {"68 lines at 66 a page", sixtyEight, 66, {0, 66}},
        {"a form feed first ends an empty page", {"\f", "a"}, 66, {0, 1}},
        {"form feeds end pages", withFeeds, 66, {0, 3, 5}},
        {"page length 0: form feeds only", withFeeds, 0, {0, 3, 5}},
        {"page length 0 without form feeds: one page", twoHundred, 0, {0}},
        {"negative page length: form feeds only", twoHundred, -3, {0}},
        {"no lines, no pages", {}, 66, {}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textPageStarts(c.lines, c.pageLength), c.starts);
    }
}

// A printout of lines written to a file of its own.
struct TextFile {
    // Must be declared before the path, because members are initialised in this order and the path
    // is built from the folder.
    qvtest::TempDir dir;
    std::string path;
    explicit TextFile(const std::string& bytes) : path((dir / "QVTMP$$$.TXT").string()) {
        qvtest::writeFile(path, bytes);
    }
};

TEST(TextPrintout, APageWithoutPageLengthEndsAndIsDrawnWhole) {
    TextFile file(joined(numberedLines(200)));
    PrintLayout layout;
    layout.fontName = "Courier New";
    layout.pageLength = 0;
    QVPrintout printout(file.path, layout);
    ASSERT_EQ(printout.pageCount(), 1);
    RecordingCanvas canvas;
    printout.printPage(canvas, 1, {});
    EXPECT_EQ(textCount(canvas), 200);
    EXPECT_EQ(canvas.texts().back(), "text 0 19900 \"line 200\"");
}

TEST(TextPrintout, TheFontIsFittedToThePitchOnceForEveryPage) {
    // The layout's default page length applies: 6600 lines at 66 a page make 100 pages.
    TextFile file(joined(numberedLines(66 * 100)));
    PrintLayout layout;
    layout.fontName = "Courier New";
    QVPrintout printout(file.path, layout);
    ASSERT_EQ(printout.pageCount(), 100);
    RecordingCanvas canvas(600);
    for (int page = 1; page <= 100; ++page) printout.printPage(canvas, page, {});
    // The fitted cell is kept between pages; fitting again for each page would give 100.
    EXPECT_EQ(printout.fittings(), 1);
    // Pitch 10 at 600 dpi: cells of at most 60 pixels; 12 points (100 pixels high) is the
    // largest size from 39 down that fits.
    EXPECT_EQ(printout.chooseFont(canvas, 1).font.height, 100);
    EXPECT_EQ(printout.chooseFont(canvas, 1).charWidth, 60);
    EXPECT_EQ(printout.chooseFont(canvas, 1).lineHeight, 100);
    EXPECT_LT(canvas.fontsSet(), 40 + 100) << "sizes are tried once, then each page selects the fitted font";
}

TEST(TextPrintout, TabStopsPlaceColumns) {
    struct Case {
        const char* name;
        std::vector<int> stops;
        std::vector<std::string> expected;
    };
    // Stops are columns of 60 pixels: 10 gives 600 and 30 gives 1800. Once the stops are used up,
    // a piece starts where the last one ended, so "c" follows the one-character "b" at 600 + 60 =
    // 660.
    const Case cases[] = {
        {"stops 10 and 30", {10, 30}, {"text 0 0 \"a\"", "text 600 0 \"b\"", "text 1800 0 \"c\""}},
        {"no stops: after the previous piece", {}, {"text 0 0 \"a\"", "text 60 0 \"b\"", "text 120 0 \"c\""}},
        {"one stop, then after the piece", {10}, {"text 0 0 \"a\"", "text 600 0 \"b\"", "text 660 0 \"c\""}},
    };
    TextFile file("a\tb\tc\r\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintLayout layout;
        layout.fontName = "Courier New";
        layout.tabStops = c.stops;
        QVPrintout printout(file.path, layout);
        RecordingCanvas canvas(600);
        printout.printPage(canvas, 1, {});
        EXPECT_EQ(canvas.texts(), c.expected);
    }
}

TEST(TextPrintout, BarCodesStartAtTheIndentAndMoveWithTheColumnEscape) {
    // Row 1: bars hang from the top of row 0. Character width 60, indent 2.
    TextFile file("head\r\n\x0e*A*\x0f\x1b&a20C\x0e*B*\x0f\r\n");
    PrintLayout layout;
    layout.fontName = "Courier New";
    QVPrintout printout(file.path, layout);
    RecordingCanvas canvas(600);
    printout.printPage(canvas, 1, {});
    std::vector<std::string> bars = canvas.bars();
    ASSERT_EQ(bars.size(), 30u) << "two codes of three characters, five bars each";
    // Module 2 at 600 dpi; bars 200 pixels high from y 0.
    EXPECT_EQ(bars.front(), "bar 120 0 6 200") << "'*' starts with a narrow bar at column 2";
    // Bar 15 is the first of the second code, at (20 + 2) x 60 = 1320. The comparison stops before
    // the height.
    EXPECT_EQ(bars[15].substr(0, 13), "bar 1320 0 6 ") << "the second code at column 20 + 2";
    EXPECT_EQ(canvas.texts(), std::vector<std::string>{"text 0 0 \"head\""}) << "no byte of a bar-code line is printed";
}

TEST(TextPrintout, PreviewZoomGrowsTheCellAndScrollingShiftsTheText) {
    TextFile file("0123456789\r\nsecond\r\nthird\r\n");
    PrintLayout layout;
    layout.fontName = "Courier New";
    QVPrintout printout(file.path, layout);
    RecordingCanvas canvas(600);
    // Zoom 3, scrolled by 2 columns and 1 line.
    printout.printPage(canvas, 1, {3, 2, 1});
    const QVPrintout::Cell& cell = printout.chooseFont(canvas, 3);
    EXPECT_EQ(cell.font.height, 173) << "100 x sqrt 3";
    EXPECT_EQ(cell.lineHeight, 173);
    EXPECT_EQ(cell.charWidth, 104) << "(max + 4 x average) / 5 of the grown font";
    // Scrolling moves the origin by whole cells of the zoomed font: x is -2 x 104 = -208 and the
    // first row is at -173. The row scrolled out at the top is still drawn, at a negative
    // position.
    EXPECT_EQ(canvas.texts(), (std::vector<std::string>{"text -208 -173 \"0123456789\"", "text -208 0 \"second\"",
                                                        "text -208 173 \"third\""}));
}

TEST(TextPrintout, PrintedToPdfTheListingKeepsItsPagesAndOrientation) {
    std::vector<std::string> lines = numberedLines(70);
    lines.push_back("\f");
    lines.push_back("after the feed");
    TextFile file(joined(lines));
    struct Case {
        const char* name;
        bool landscape;
        int pageLength;
        const char* size;
        const char* firstPageEnd;
    };
    for (const Case& c : {Case{"portrait", false, 66, "612 x 792 pts", "line 66\n\f"},
                          Case{"landscape", true, 45, "792 x 612 pts", "line 45\n\f"}}) {
        SCOPED_TRACE(c.name);
        PrintLayout layout;
        layout.fontName = "Courier New";
        layout.landscape = c.landscape;
        layout.pageLength = c.pageLength;
        QVPrintout printout(file.path, layout);
        // The PDF goes into the text file's own temporary folder, under the name of the case.
        std::string pdf = (file.dir / (std::string(c.name) + ".pdf")).string();
        std::string error;
        ASSERT_TRUE(printToPdfFile(printout, pdf, error)) << error;
        pdftest::PeerRun info = pdftest::runPeer({"pdfinfo", pdf});
        // The blanks are part of the match, since pdfinfo aligns its values in a column.
        EXPECT_NE(info.output.find("Pages:           3"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find(c.size), std::string::npos) << info.output;
        // pdftotext ends each page with a form feed, so a line followed directly by one is the
        // last text on its page.
        pdftest::PeerRun text = pdftest::runPeer({"pdftotext", "-layout", pdf, "-"});
        EXPECT_NE(text.output.find(c.firstPageEnd), std::string::npos) << "page 1 ends at the page length";
        EXPECT_NE(text.output.find("line 70\n\f"), std::string::npos) << "page 2 ends at the feed";
        EXPECT_NE(text.output.find("after the feed"), std::string::npos);
    }
}

TEST(TextPrintout, AFileThatCannotBeReadHasNoPagesAndWritesNoFile) {
    qvtest::TempDir dir;
    // Constructing the printout from a missing file doesn't fail; the problem shows only as a page
    // count of 0.
    QVPrintout printout((dir / "missing.txt").string(), PrintLayout{});
    EXPECT_EQ(printout.pageCount(), 0);
    std::string error;
    // With no pages to print the call returns false, and no empty PDF may be left behind.
    EXPECT_FALSE(printToPdfFile(printout, (dir / "out.pdf").string(), error));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.pdf"));
}

}  // namespace
