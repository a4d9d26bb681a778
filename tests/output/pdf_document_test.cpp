/*
 * Checks the PDF writer at two levels: the exact bytes it renders, and what outside PDF tools make
 * of the saved file. The helpers at the top read the cross-reference table back and test that
 * every offset lands on its object, which most changes to the output would upset. Object numbers
 * run in a fixed order of 14 fonts, images, resources, catalog, page tree, pages and contents, so
 * an added image moves all that follow it. Drawing goes to a current page until newPage closes it,
 * and that also clears the font.
 */
#include "output/pdf_document.h"
#include "support/pdf_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The byte offsets of objects 1.. as the cross-reference table gives them, and its own offset.
struct CrossReference {
    // Index n holds the offset of object n + 1, because entry 0 of the table belongs to no object
    // and is left out.
    std::vector<size_t> offsets;
    size_t start = 0;
    // Counts entry 0 as well, so it is one more than the number of offsets.
    int size = 0;
};

CrossReference readCrossReference(const std::string& pdf) {
    CrossReference xref;
    // Searches from the end, where the valid startxref stands; the marker with its line feed is 10
    // characters long, and the number follows it.
    size_t at = pdf.rfind("startxref\n");
    xref.start = std::stoul(pdf.substr(at + 10));
    std::istringstream in(pdf.substr(xref.start));
    std::string word;
    int first = -1;
    in >> word >> first >> xref.size;
    EXPECT_EQ(word, "xref");
    EXPECT_EQ(first, 0);
    std::string line;
    // The numbers read above leave the rest of their line behind. Without this call the first
    // entry read would be that empty remainder.
    std::getline(in, line);
    for (int n = 0; n < xref.size; ++n) {
        std::getline(in, line);
        EXPECT_EQ(line.size(), 19u) << "entries are 20 bytes with their LF";
        // The first ten digits of an entry are the byte offset, padded with zeros. Entry 0 is the
        // head of the free list and points at no object.
        if (n > 0) xref.offsets.push_back(std::stoul(line.substr(0, 10)));
    }
    return xref;
}

// The object that each cross-reference entry points at begins there with its number.
void expectOffsetsPointAtObjects(const std::string& pdf) {
    CrossReference xref = readCrossReference(pdf);
    for (size_t n = 0; n < xref.offsets.size(); ++n) {
        // The line feed in the compared text makes the match exact, so an offset that is one byte
        // off fails.
        std::string head = std::to_string(n + 1) + " 0 obj\n";
        EXPECT_EQ(pdf.compare(xref.offsets[n], head.size(), head), 0) << "object " << n + 1;
    }
    EXPECT_EQ(pdf.compare(xref.start, 5, "xref\n"), 0);
}

// Saves the document, has the outside tools check the file and count its pages, and returns the
// path for further reading. A failed save throws and ends the test.
std::string saveAndCheck(const PdfDocument& doc, const qvtest::TempDir& dir, const std::string& name,
                         int expectedPages) {
    std::string path = (dir / name).string();
    doc.save(path);
    EXPECT_EQ(pdftest::checkWithPeers(path), expectedPages);
    return path;
}

TEST(PdfDocument, WorkedExampleIsWrittenByteForByte) {
    PdfDocument doc;
    doc.setFont(PdfFont::Courier, 8);
    doc.drawText("Hi", 80, 745);
    const std::string pdf = doc.render();

    EXPECT_EQ(pdf.size(), 2778u);
    CrossReference xref = readCrossReference(pdf);
    // Nineteen objects: fonts 1 to 14, resources 15, catalog 16, page tree 17, page 18 and its
    // content 19. With entry 0 the table's size is 20, and the catalog's number is the one named
    // by /Root.
    const std::vector<size_t> offsets = {10,   123,  241,  362,  487,  602,  722,  845,  972, 1084,
                                         1202, 1319, 1438, 1561, 1680, 1955, 2013, 2113, 2210};
    EXPECT_EQ(xref.offsets, offsets);
    EXPECT_EQ(xref.start, 2305u);
    EXPECT_EQ(xref.size, 20);
    EXPECT_NE(pdf.find("   /Root 16 0 R\n"), std::string::npos);
    EXPECT_EQ(pdftest::pageContents(pdf), std::vector<std::string>{"/F1 8 Tf\n1 0 0 1 80 745 Tm\n(Hi) Tj\n"});
    EXPECT_NE(pdf.find("   /Length 40\n"), std::string::npos);
    // Lines must end in a bare line feed. A carriage return added on the way out would shift all
    // the offsets behind it.
    EXPECT_EQ(pdf.find('\r'), std::string::npos);
    // Compared as a whole only after the separate checks, so that a difference is first reported
    // by the part it lies in.
    EXPECT_EQ(pdf, qvtest::readFile(qvtest::fixturePath("pdf/courier_hi.pdf")));
    expectOffsetsPointAtObjects(pdf);

    qvtest::TempDir dir;
    std::string path = saveAndCheck(doc, dir, "hi.pdf", 1);
    EXPECT_EQ(qvtest::readFile(path), pdf);
    auto texts = pdftest::pageTexts(path);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("Hi"), std::string::npos);
}

TEST(PdfDocument, PagesAreTheFinishedOnesAndANonEmptyCurrentPage) {
    struct Case {
        const char* name;
        std::function<void(PdfDocument&)> build;
        int pages;
        const char* kids;
    };
    const Case cases[] = {
        {"nothing drawn", [](PdfDocument&) {}, 0, "   /Kids [ ]\n"},
        {"empty page closed", [](PdfDocument& d) { d.newPage(); }, 1, "   /Kids [ 18 0 R ]\n"},
        {"last newPage not followed by drawing",
         [](PdfDocument& d) {
             // Setting a font already writes to the page, so both pages here have content before
             // they are closed. The current page left after the second newPage is empty and is not
             // counted, which gives two pages and not three.
             d.setFont(PdfFont::Helvetica, 10);
             d.newPage();
             d.setFont(PdfFont::Helvetica, 10);
             d.newPage();
         },
         2, "   /Kids [ 18 0 R 19 0 R ]\n"},
        {"drawing after the last newPage",
         [](PdfDocument& d) {
             // Closing a page counts it even when nothing was drawn on it. The line then makes the
             // new current page non-empty, so that one counts without being closed.
             d.newPage();
             d.strokeLine(0, 0, 10, 10);
         },
         2, "   /Kids [ 18 0 R 19 0 R ]\n"},
    };
    qvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument doc;
        c.build(doc);
        std::string pdf = doc.render();
        EXPECT_NE(pdf.find("   /Count " + std::to_string(c.pages) + "\n"), std::string::npos);
        EXPECT_NE(pdf.find(c.kids), std::string::npos);
        EXPECT_EQ(pdftest::pageContents(pdf).size(), size_t(c.pages));
        // The fixed part is 18: entry 0, 14 fonts, resources, catalog and page tree. Each page
        // adds two objects, itself and its content, so two pages give 22.
        EXPECT_EQ(readCrossReference(pdf).size, 18 + 2 * c.pages);
        expectOffsetsPointAtObjects(pdf);
        EXPECT_EQ(doc.render(), pdf) << "rendering leaves the document unchanged";
        // A document without pages is checked only in its rendered text and is not given to the
        // outside tools.
        if (c.pages > 0) saveAndCheck(doc, dir, "pages.pdf", c.pages);
    }
}

TEST(PdfDocument, DrawingOperationsAppendTheirLines) {
    struct Case {
        const char* name;
        std::function<void(PdfDocument&)> draw;
        const char* content;
    };
    const Case cases[] = {
        {"text escapes parentheses and backslashes", [](PdfDocument& d) { d.drawText("a(b)c\\d", 1, 2); },
         "1 0 0 1 1 2 Tm\n(a\\(b\\)c\\\\d) Tj\n"},
        {"text keeps control bytes and bytes from 128 up", [](PdfDocument& d) { d.drawText("\x0c\xe9\xff", -5, 0); },
         "1 0 0 1 -5 0 Tm\n(\x0c\xe9\xff) Tj\n"},
        {"right-aligned text ends at x",
         [](PdfDocument& d) {
             // Three Courier characters at size 10 are 3 * 6 = 18 points wide, so the text starts
             // at 100 - 18 = 82. In the next case no font is set, the width is 0 and the text
             // starts at 100 itself.
             d.setFont(PdfFont::Courier, 10);
             d.drawTextRight("abc", 100, 50);
         },
         "/F1 10 Tf\n1 0 0 1 82 50 Tm\n(abc) Tj\n"},
        {"right-aligned text without a font", [](PdfDocument& d) { d.drawTextRight("abc", 100, 50); },
         "1 0 0 1 100 50 Tm\n(abc) Tj\n"},
        {"an unknown font id is written as given", [](PdfDocument& d) { d.setFont(PdfFont(20), 9); }, "/F20 9 Tf\n"},
        {"colours",
         [](PdfDocument& d) {
             // Channels from 0 to 255 are written as fractions with up to six significant digits:
             // 128 / 255 is 0.501961 and 1 / 255 is 0.00392157. RG sets the stroke colour and rg
             // the fill colour.
             d.setStrokeColor(255, 128, 0);
             d.setFillColor(0, 1, 254);
         },
         "1 0.501961 0 RG\n0 0.00392157 0.996078 rg\n"},
        {"stroke width", [](PdfDocument& d) { d.setStrokeWidth(3); }, "3 w\n"},
        {"line", [](PdfDocument& d) { d.strokeLine(1, 2, 3, 4); }, "1 2 m\n3 4 l\nS\n"},
        {"empty polyline", [](PdfDocument& d) { d.strokePolyline({}); }, "S\n"},
        {"polygon returns to its first point",
         [](PdfDocument& d) {
             // The writer adds the line back to the start itself, so callers may leave the last
             // point out.
             d.strokePolygon({{0, 0}, {10, 0}, {10, 10}});
         },
         "0 0 m\n10 0 l\n10 10 l\n0 0 l\nS\n"},
        {"closed polygon adds no closing line",
         [](PdfDocument& d) {
             d.fillPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 0}});
         },
         "0 0 m\n10 0 l\n10 10 l\n0 0 l\nf\n"},
        {"polygon of two points draws nothing",
         [](PdfDocument& d) {
             // Fewer than three points enclose no area, so not even the closing operator is
             // written. The empty polyline above differs: it still writes its S.
             d.strokePolygon({{0, 0}, {1, 1}});
             d.fillPolygon({});
         },
         ""},
        {"rectangles",
         [](PdfDocument& d) {
             d.strokeRect(1, 2, 3, 4);
             d.fillRect(-1, 0, 5, 6);
         },
         "1 2 3 4 re S\n-1 0 5 6 re f\n"},
        {"circle of radius 1", [](PdfDocument& d) { d.fillCircle(10, 20, 1); },
         "11 20 m\n10 21 l\n9 20 l\n10 19 l\n11 20 l\nf\n"},
        {"degenerate ellipses draw nothing",
         [](PdfDocument& d) {
             // A radius of zero or less in either direction leaves the page content untouched.
             d.strokeEllipse(10, 10, 0, 5);
             d.fillEllipse(10, 10, 5, 0);
             d.strokeCircle(10, 10, 0);
             d.fillCircle(10, 10, -3);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument doc;
        doc.newPage();  // so that even an empty drawing leaves one page to read
        c.draw(doc);
        // Closes the page that was drawn on, so that it counts even if the drawing wrote nothing.
        // The tested content is thus always on the second page, after the empty first one.
        doc.newPage();
        auto pages = pdftest::pageContents(doc.render());
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[1], c.content);
    }
}

TEST(PdfDocument, EllipsePointsRunOnceAroundCounterClockwise) {
    auto points = ellipsePoints(100, 50, 4, 3);
    // The points go one unit of x at a time, from 104 down to 96 and back: eight steps each way,
    // plus the first point again at the end. The number depends on the x radius alone, 4 * 4 + 1 =
    // 17 here, and a circle of radius 1 has five.
    ASSERT_EQ(points.size(), 17u);
    auto at = [&](size_t i) { return std::to_string(points[i].x) + "," + std::to_string(points[i].y); };
    EXPECT_EQ(at(0), "104,50");
    EXPECT_EQ(at(2), "102,53") << "sqrt((1 - 4/16) * 9) = 2.598 rounds to 3";
    EXPECT_EQ(at(4), "100,53");
    EXPECT_EQ(at(8), "96,50");
    EXPECT_EQ(at(12), "100,47");
    EXPECT_EQ(at(16), "104,50");
    for (size_t i = 1; i < points.size(); ++i) {
        // Counter-clockwise: the cross product of successive radius vectors is not negative.
        long ax = points[i - 1].x - 100, ay = points[i - 1].y - 50, bx = points[i].x - 100, by = points[i].y - 50;
        // From (4, 0) to the next point (3, 2) the product is 4 * 2 - 0 * 3 = 8. A sign error in
        // either half of the curve would make some product negative.
        EXPECT_GE(ax * by - ay * bx, 0) << i;
    }
    EXPECT_TRUE(ellipsePoints(0, 0, 0, 0).empty());
    EXPECT_TRUE(ellipsePoints(0, 0, -2, 2).empty());
}

TEST(PdfDocument, ImagesAreObjectsAfterTheFontsAndDrawWherePlaced) {
    PdfDocument doc;
    const RgbPixel orange{255, 128, 0}, blue{0, 0, 255}, green{0, 200, 0}, white{255, 255, 255};
    // The argument is a list of pixel rows, so this picture is one row of two pixels. The number
    // is fixed when the image is added: 15, the first after the fonts.
    PdfImageInfo wide = doc.addImage({{orange, blue}});
    EXPECT_EQ(wide.objectNumber, 15);
    EXPECT_EQ(wide.resourceName, "/Img15");
    EXPECT_EQ(wide.width, 2);
    EXPECT_EQ(wide.height, 1);
    // A short second row is padded with black.
    PdfImageInfo square = doc.addImage({{green, white}, {blue}});
    EXPECT_EQ(square.objectNumber, 16);
    // Object number 0 marks an image that was not registered. Placing such an image, as done below
    // with an empty PdfImageInfo, writes nothing.
    EXPECT_EQ(doc.addImage({}).objectNumber, 0) << "an empty image is not registered";
    EXPECT_EQ(doc.addImage({{}}).objectNumber, 0);

    // The last two values are points per pixel across and down, so two pixels by one become 100 x
    // 50 points. The calls with a single scale use it both ways: 36 makes the 2 x 2 picture 72 x
    // 72.
    doc.placeImage(wide, 72, 600, 50, 50);
    doc.placeImage(square, 0, 0, 36);
    doc.placeImage(square, 10, 10, 0.1);  // rounds to 0 x 0: nothing
    doc.placeImage(PdfImageInfo{}, 0, 0);
    std::string pdf = doc.render();

    EXPECT_EQ(pdftest::pageContents(pdf),
              std::vector<std::string>{"q 100 0 0 50 72 600 cm /Img15 Do Q\nq 72 0 0 72 0 0 cm /Img16 Do Q\n"});
    // Pixels are written as six hex digits each with a line for each row, so orange and blue make
    // the 12 digits that /Length gives.
    EXPECT_NE(pdf.find("   /Length            12\n>>\nstream\nFF80000000FF\nendstream\n"), std::string::npos);
    EXPECT_NE(pdf.find("stream\n00C800FFFFFF\n0000FF000000\nendstream\n"), std::string::npos);
    EXPECT_NE(pdf.find("   /XObject <<\n      /Img15 15 0 R\n      /Img16 16 0 R\n   >>\n"), std::string::npos);
    EXPECT_NE(pdf.find("   /Root 18 0 R\n"), std::string::npos);
    CrossReference xref = readCrossReference(pdf);
    EXPECT_EQ(xref.size, 22) << "fonts, two images, resources 17, catalog 18, pages 19, page 20, content 21";
    expectOffsetsPointAtObjects(pdf);

    // Render the page at 72 dpi with poppler and read the colours back where they were drawn.
    qvtest::TempDir dir;
    std::string path = saveAndCheck(doc, dir, "images.pdf", 1);
    // At 72 dpi one pixel is one point, so the drawing coordinates can be used directly to look up
    // pixels.
    auto run = pdftest::runPeer({"pdftoppm", "-r", "72", "-singlefile", path, (dir / "page").string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::string ppm = qvtest::readFile(dir / "page.ppm");
    std::istringstream in(ppm);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    // Exactly one white-space byte separates the PPM header from the pixels. Left unread, it would
    // shift every colour by one channel.
    in.get();
    ASSERT_EQ(width, 612);
    ASSERT_EQ(height, 792);
    const size_t data = static_cast<size_t>(in.tellg());
    // (x, y) in points from the lower left corner.
    auto colourAt = [&](int x, int y) {
        // PDF counts y from the bottom and the picture counts rows from the top, hence the flip: y
        // = 625 on a page 792 high is row 166.
        size_t i = data + (size_t(height - 1 - y) * width + x) * 3;
        return std::to_string(uint8_t(ppm[i])) + "," + std::to_string(uint8_t(ppm[i + 1])) + "," +
               std::to_string(uint8_t(ppm[i + 2]));
    };
    // The wide image covers x from 72 to 172 and y from 600 to 650, so 97 and 147 are the middles
    // of its two pixels. The points tested below are likewise the middles of the square image's
    // quarters.
    EXPECT_EQ(colourAt(97, 625), "255,128,0");
    EXPECT_EQ(colourAt(147, 625), "0,0,255");
    EXPECT_EQ(colourAt(18, 54), "0,200,0") << "the first row is the top of the image";
    EXPECT_EQ(colourAt(54, 54), "255,255,255");
    EXPECT_EQ(colourAt(18, 18), "0,0,255");
    // The pixel that was missing from the short second row comes out black.
    EXPECT_EQ(colourAt(54, 18), "0,0,0");
}

TEST(PdfDocument, TextWidthsUseTheCurrentFont) {
    PdfDocument doc;
    EXPECT_EQ(doc.textWidth("Hi"), 0) << "no font yet";
    doc.setFont(PdfFont::Courier, 8);
    EXPECT_EQ(doc.textWidth("Hi"), 10) << "9.6 rounds up";
    doc.setFont(PdfFont::TimesRoman, 10);
    EXPECT_EQ(doc.textWidth("a"), 4) << "4.44";
    // The widths are added up before rounding: 4.44 twice is 8.88 and gives 9, where rounding each
    // letter would give 8.
    EXPECT_EQ(doc.textWidth("aa"), 9) << "8.88";
    // At size 1000 the result equals the entry in the font's width table, so single codes can be
    // checked without rounding.
    doc.setFont(PdfFont::Helvetica, 1000);
    EXPECT_EQ(doc.textWidth("'"), 222) << "code 39 measures as the built-in right quote";
    EXPECT_EQ(doc.textWidth("\xe1"), 1000) << "code 225 is AE in the built-in encoding";
    EXPECT_EQ(doc.textWidth("\x01\x7f"), 0);
    doc.setFont(PdfFont(15), 10);
    EXPECT_EQ(doc.textWidth("AW"), 0) << "no width table";
    doc.setFont(PdfFont::Helvetica, 10);
    doc.newPage();
    // Text on a new page has no width until a font is set again, so the font must be chosen anew
    // for each page.
    EXPECT_EQ(doc.textWidth("AW"), 0) << "a new page clears the font";
}

TEST(PdfDocument, FitLinesBreaksAtWordsAndJustifies) {
    struct Case {
        const char* name;
        const char* text;
        // The limit is in points, and a line that fills it exactly still fits. "Go.  On" with its
        // two spaces has 7 characters, 42 points: it stays whole at 42 and breaks at 41.
        int width;
        bool justify;
        bool font;
        // A word that is too wide is never split. It starts a line of its own, and when it is the
        // first word this leaves an empty line before it.
        std::vector<std::string> lines;
    };
    // Courier 10: every character is 6 points wide.
    const Case cases[] = {
        {"words wrap", "aa bb  cc\tdd", 30, false, true, {"aa bb", "cc dd"}},
        {"two spaces after a sentence", "Go. On", 42, false, true, {"Go.  On"}},
        {"the sentence space counts", "Go. On", 41, false, true, {"Go.", "On"}},
        {"a word wider than the width stands alone", "a longword b", 24, false, true, {"a", "longword", "b"}},
        {"a first word wider than the width", "longword", 24, false, true, {"", "longword"}},
        {"only white space", " \t\r\n ", 30, false, true, {""}},
        {"no font: one line", "aa bb cc dd ee", 5, false, false, {"aa bb cc dd ee"}},
        {"justify spreads spaces from the first gap", "a b c d", 66, true, true, {"a   b  c  d"}},
        {"justify widens every line", "aa bb cc", 36, true, true, {"aa  bb", "cc"}},
        {"justify without a font stops", "a b", 100, true, false, {"a b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument doc;
        if (c.font) doc.setFont(PdfFont::Courier, 10);
        // Justifying hands out whole spaces from the left. "a b c d" takes 42 of 66 points, so 24
        // points or four spaces are spare; the three gaps get two, one and one. A line with a
        // single word, such as "cc", has no gap to widen. Without a font all widths are 0, so
        // everything fits on one line and there is nothing to spread.
        EXPECT_EQ(doc.fitLines(c.text, c.width, c.justify), c.lines);
    }
}

TEST(PdfDocument, SavingReplacesTheFileOrLeavesItAlone) {
    qvtest::TempDir dir;
    PdfDocument doc;
    doc.setFont(PdfFont::Helvetica, 12);
    doc.drawText("Saved", 72, 700);

    // A good save replaces the old file and leaves no temporary file behind.
    std::string path = (dir / "out.pdf").string();
    qvtest::writeFile(path, "old");
    std::string error;
    ASSERT_TRUE(doc.saveTo(path, error)) << error;
    EXPECT_EQ(qvtest::readFile(path), doc.render());
    EXPECT_EQ(pdftest::checkWithPeers(path), 1);

    std::string missing = (dir / "no such folder" / "out.pdf").string();
    // The folder is not created on the way; the call fails with a message that names the full
    // path.
    EXPECT_FALSE(doc.saveTo(missing, error));
    EXPECT_EQ(error, "Could not open file: [" + missing + "]");
    try {
        // save() reports by exception the same text that saveTo() hands back through its error
        // argument.
        doc.save(missing);
        ADD_FAILURE() << "save did not throw";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Could not open file: [" + missing + "]");
    }

    // A file that cannot be put in place (a folder of that name) is a failure, not a success.
    fs::create_directory(dir / "taken.pdf");
    // Here the failure comes at a later stage than with the missing folder, so the message speaks
    // of writing, not opening. The folder must still be there afterwards.
    EXPECT_FALSE(doc.saveTo((dir / "taken.pdf").string(), error));
    EXPECT_EQ(error, "Could not write file: [" + (dir / "taken.pdf").string() + "]");
    EXPECT_TRUE(fs::is_directory(dir / "taken.pdf"));
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++entries;
    // Counting the entries also catches a leftover under any other name, whatever the temporary
    // file is called.
    EXPECT_EQ(entries, 2) << "out.pdf and the folder; no half-written file";
}

}  // namespace
