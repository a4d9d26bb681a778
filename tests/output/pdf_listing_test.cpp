/*
 * Converts small text listings to PDF and checks the result twice: by parsing the page contents
 * directly, and by letting poppler extract the text. Expected pages are built as lists of placed
 * lines, so positions, page breaks and text are compared together. The tests also cover how output
 * names are chosen, what is reported when a file can't be written, and two threads converting to
 * one name. Message boxes collect in a shared headless UI, which the fixture resets before each
 * test.
 */
#include "core/ui_host.h"
#include "output/pdf_listing.h"
#include "support/pdf_test_helpers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

namespace fs = std::filesystem;

// One line of a page: its height above the page's bottom edge, and its text with the PDF escapes
// removed.
struct PlacedLine {
    int y;
    std::string text;
    bool operator==(const PlacedLine&) const = default;
};

std::ostream& operator<<(std::ostream& os, const PlacedLine& l) { return os << l.y << ":" << l.text; }

using Page = std::vector<PlacedLine>;

// The lines a listing page places: each page starts with the Courier 8 selection, then one
// text matrix and one string per line.
Page placedLines(const std::string& content) {
    const std::string font = "/F1 8 Tf\n";
    EXPECT_EQ(content.compare(0, font.size(), font), 0) << content;
    Page page;
    size_t at = font.size();
    while (at < content.size()) {
        const std::string matrix = "1 0 0 1 80 ";
        EXPECT_EQ(content.compare(at, matrix.size(), matrix), 0) << content.substr(at, 40);
        // The expectation above doesn't stop the function, so this does; parsing on would work
        // with wrong offsets.
        if (content.compare(at, matrix.size(), matrix) != 0) break;
        size_t yEnd = content.find(" Tm\n(", at);
        // For "1 0 0 1 80 745 Tm\n(a) Tj\n" the digits between the matrix start and " Tm" give
        // 745.
        int y = std::stoi(content.substr(at + matrix.size(), yEnd - at - matrix.size()));
        size_t textEnd = content.find(") Tj\n", yEnd);
        std::string text;
        // Both " Tm\n(" and ") Tj\n" are five characters long, hence the two steps of 5. A
        // backslash is dropped and the byte after it kept as it stands, so "b\(1\)" reads as
        // "b(1)"; octal escapes are not decoded.
        for (size_t i = yEnd + 5; i < textEnd; ++i) {
            if (content[i] == '\\') ++i;
            text += content[i];
        }
        page.push_back({y, text});
        at = textEnd + 5;
    }
    return page;
}

std::vector<Page> readListingPdf(const std::string& path) {
    std::vector<Page> pages;
    for (const std::string& content : pdftest::pageContents(qvtest::readFile(path)))
        pages.push_back(placedLines(content));
    return pages;
}

// The expected page: consecutive lines from the top.
Page lines(std::vector<std::string> texts) {
    Page page;
    for (size_t i = 0; i < texts.size(); ++i) page.push_back({745 - 10 * int(i), texts[i]});
    return page;
}

// Both ends are included: from 1 to 3 gives three lines.
std::vector<std::string> numbered(const std::string& prefix, int from, int to) {
    std::vector<std::string> out;
    for (int n = from; n <= to; ++n) out.push_back(prefix + std::to_string(n));
    return out;
}

std::string joinLines(const std::vector<std::string>& texts) {
    std::string text;
    for (const auto& t : texts) text += t + "\n";
    return text;
}

// Without control bytes (poppler shows none) and outer blanks.
std::string trim(const std::string& s) {
    std::string visible;
    // Without the cast, bytes above 127 would be negative where char is signed and would be
    // dropped as control bytes.
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 32) visible += c;
    size_t b = visible.find_first_not_of(' ');
    size_t e = visible.find_last_not_of(' ');
    return b == std::string::npos ? "" : visible.substr(b, e - b + 1);
}

// poppler reads the same lines from every page, as far as they stand on the page.
void expectPopplerReads(const std::string& path, const std::vector<Page>& pages) {
    // An assertion here leaves only this helper; the calling test goes on.
    ASSERT_EQ(pdftest::checkWithPeers(path), int(pages.size()));
    auto texts = pdftest::pageTexts(path);
    ASSERT_EQ(texts.size(), pages.size());
    for (size_t p = 0; p < pages.size(); ++p) {
        std::vector<std::string> expected, got;
        // Lines with a negative y lie off the page, so poppler isn't expected to return them.
        // Blank lines are left out on both sides, so this checks text and order but not spacing.
        for (const PlacedLine& line : pages[p])
            if (line.y >= 0 && !trim(line.text).empty()) expected.push_back(trim(line.text));
        std::istringstream in(texts[p]);
        std::string line;
        while (std::getline(in, line))
            if (!trim(line).empty()) got.push_back(trim(line));
        EXPECT_EQ(got, expected) << "page " << p + 1;
    }
}

class PdfListingTest : public ::testing::Test {
protected:
    void SetUp() override { ui::HeadlessUi::instance().reset(); }
    qvtest::TempDir dir;
};

TEST_F(PdfListingTest, LinesArePlacedAndPagesBreakAsTheListingSays) {
    struct Case {
        const char* name;
        std::string text;
        int linesPerPage;
        int recordsPerPage;
        std::vector<Page> pages;
    };
    std::vector<std::string> all132 = numbered("line ", 1, 132);
    std::vector<std::string> noBlankPairs;
    // These 80 lines run past the bottom edge, the last at -45, which exercises the off-page rule
    // in expectPopplerReads.
    for (int n = 1; n <= 40; ++n) noBlankPairs.insert(noBlankPairs.end(), {"row " + std::to_string(n), ""});
    std::vector<std::string> noBlankPairsPage = noBlankPairs;
    // The form feed is itself placed, as the last line of the page it ends.
    noBlankPairsPage.push_back("\f");

    // With 0 lines per page the length comes from the text. In the third case the blank pair after
    // "h1" comes too early to count with 5 records; the pair after "r6" closes the page at 8
    // lines, so n1 to n8 fill the next page and n9 and n10 the last.
    const Case cases[] = {
        {"a break follows every 66th line",
         joinLines(all132),
         66,
         50,
         {lines({all132.begin(), all132.begin() + 66}), lines({all132.begin() + 66, all132.end()}), Page{}}},
        {"lines holding ## are dropped and do not count", "a\nx##y\n##\nb\n", 66, 0, {lines({"a", "b"})}},
        {"two blank lines after the records fix the page length",
         joinLines({"h1", "", "", "h2", "h3", "r6", "", ""}) + joinLines(numbered("n", 1, 10)),
         0,
         5,
         {lines({"h1", "", "", "h2", "h3", "r6", "", ""}), lines(numbered("n", 1, 8)), lines({"n9", "n10"})}},
        {"without two blank lines in a row all goes on one page until a form feed",
         joinLines(noBlankPairs) + "\f\nafter\n",
         0,
         0,
         {lines(noBlankPairsPage), lines({"after"})}},
        {"a form feed line ends the page early", "a\nb\n\f\nc\n", 66, 0, {lines({"a", "b", "\f"}), lines({"c"})}},
        {"CR LF reads as LF, a lone CR stays, the last line needs no LF",
         "a\r\nb(1)\r\nc\rd",
         66,
         0,
         {lines({"a", "b(1)", "c\rd"})}},
        {"an empty file gives one blank page", "", 66, 0, {Page{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string textFile = (dir / "listing.txt").string();
        qvtest::writeFile(textFile, c.text);
        std::string pdf = (dir / "listing.pdf").string();
        EXPECT_EQ(convertTextFileToPdf(textFile, c.linesPerPage, c.recordsPerPage, pdf, {}), pdf);
        std::vector<Page> pages = readListingPdf(pdf);
        EXPECT_EQ(pages, c.pages);
        expectPopplerReads(pdf, c.pages);
    }
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
}

TEST_F(PdfListingTest, AMissingTextFileGivesOneBlankPage) {
    std::string pdf = (dir / "out.pdf").string();
    // A text that can't be opened is treated like an empty one: the PDF is still written and its
    // name returned.
    EXPECT_EQ(convertTextFileToPdf((dir / "missing.txt").string(), 66, 0, pdf, {}), pdf);
    EXPECT_EQ(readListingPdf(pdf), std::vector<Page>{Page{}});
    EXPECT_EQ(pdftest::checkWithPeers(pdf), 1);
}

TEST_F(PdfListingTest, OutputNamesFollowOutputToAndTheDestinationList) {
    // The temporary text is passed by a relative name, so the current folder has to be the test's
    // own.
    qvtest::ScopedCurrentDir cwd(dir.path());
    const std::string first = (dir / "first.pdf").string();
    const std::string second = (dir / "second.pdf").string();
    qvtest::writeFile(first, "first listing\n");
    qvtest::writeFile(second, "second listing\n");

    // No output-to name and no list: the temporary PDF in the current folder.
    qvtest::writeFile(dir / "QVTMP$$$.TXT", "temporary output\n");
    EXPECT_EQ(ToPDF("QVTMP$$$.TXT", PdfListingControl{}), std::vector<std::string>{"QVTMP$$$.pdf"});
    expectPopplerReads((dir / "QVTMP$$$.pdf").string(), {lines({"temporary output"})});

    // With an output-to name every listed file is written to it, the last one winning.
    PdfListingControl control;
    control.outputTo = (dir / "all.pdf").string();
    control.outputFiles = {first, second};
    // The result has one entry for each listed file, so the shared name appears twice.
    EXPECT_EQ(ToPDF("unused.txt", control), (std::vector<std::string>{control.outputTo, control.outputTo}));
    expectPopplerReads(control.outputTo, {lines({"second listing"})});

    // Without one, each listed file is replaced by its PDF.
    control.outputTo.clear();
    // Both files still hold plain text despite their names, because the step above only read them.
    // Here input and output are the same path, so the text must be read in full before the PDF
    // replaces it.
    EXPECT_EQ(ToPDF("unused.txt", control), (std::vector<std::string>{first, second}));
    expectPopplerReads(first, {lines({"first listing"})});
    expectPopplerReads(second, {lines({"second listing"})});
    EXPECT_FALSE(fs::exists(dir / "unused.pdf"));
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
}

TEST_F(PdfListingTest, AnUnwritableOutputIsReportedAndTheNextFileGoesOn) {
    const std::string a = (dir / "a.txt").string();
    const std::string b = (dir / "b.txt").string();
    qvtest::writeFile(a, "a\n");
    qvtest::writeFile(b, "b\n");
    // The folder "gone" is never created, so opening the output fails for both files.
    const std::string outputTo = (dir / "gone" / "out.pdf").string();
    EXPECT_EQ(convertListingToPdf("unused.txt", 66, 0, outputTo, {a, b}),
              (std::vector<std::string>{outputTo, outputTo}));
    auto boxes = ui::HeadlessUi::instance().boxes();
    // Two boxes show that the second file was tried after the first had failed. The assertion also
    // protects the indexing below.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, ui::BoxKind::Info);
    EXPECT_EQ(boxes[0].text, "Could not open file: [" + outputTo + "]");
    EXPECT_EQ(qvtest::readFile(a), "a\n") << "the text files stay as they were";
}

TEST_F(PdfListingTest, ConversionsToTheSameNameNeverLeaveAHalfFile) {
    const std::string a = (dir / "a.txt").string();
    const std::string b = (dir / "b.txt").string();
    std::string textA, textB;
    // At 66 lines a page, 3000 lines make 46 pages, enough work for the two threads to overlap and
    // the reason for the bound of 40 below.
    for (int n = 0; n < 3000; ++n) {
        textA += "runner " + std::to_string(n) + " of listing A\n";
        textB += "finisher " + std::to_string(n) + " of listing B with a longer line\n";
    }
    qvtest::writeFile(a, textA);
    qvtest::writeFile(b, textB);
    // Each text is first converted alone, as a reference for the shared file. The byte comparison
    // relies on equal text giving equal PDF bytes.
    const std::string pdfA = convertTextFileToPdf(a, 66, 0, (dir / "a.pdf").string(), {});
    const std::string pdfB = convertTextFileToPdf(b, 66, 0, (dir / "b.pdf").string(), {});
    const std::string shared = (dir / "shared.pdf").string();
    auto convert = [&](const std::string& text) {
        for (int i = 0; i < 5; ++i) convertTextFileToPdf(text, 66, 0, shared, {});
    };
    // The lambda holds references to locals, so both threads must be joined before the test ends,
    // and before the shared file is read.
    std::thread one(convert, a), two(convert, b);
    one.join();
    two.join();
    std::string result = qvtest::readFile(shared);
    EXPECT_TRUE(result == qvtest::readFile(pdfA) || result == qvtest::readFile(pdfB));
    EXPECT_GT(pdftest::checkWithPeers(shared), 40);
    int entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 5) << "two texts, their PDFs and the shared PDF; no temporary files";
    EXPECT_TRUE(ui::HeadlessUi::instance().boxes().empty());
}

}  // namespace
