/*
 * Checks the lookups that give the name and the width table of a standard PDF font from its id,
 * which runs from 1 to kPdfFontCount, with null outside that range. Fixed samples come first, then
 * properties of whole tables, and last a comparison with installed metrics files. A width table is
 * indexed by character code and holds 0 where the font has no glyph for that code.
 */
#include "output/pdf_fonts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

TEST(PdfFonts, NamesOfTheFourteenStandardFonts) {
    EXPECT_STREQ(pdfFontNames(1), "Courier");
    EXPECT_STREQ(pdfFontNames(5), "Helvetica");
    EXPECT_STREQ(pdfFontNames(9), "Symbol");
    EXPECT_STREQ(pdfFontNames(10), "Times-Roman");
    EXPECT_STREQ(pdfFontNames(int(PdfFont::HelveticaBoldOblique)), "Helvetica-BoldOblique");
    EXPECT_STREQ(pdfFontNames(14), "ZapfDingbats");
    EXPECT_EQ(pdfFontNames(0), nullptr);
    EXPECT_EQ(pdfFontNames(15), nullptr);
    EXPECT_EQ(pdfFontWidths(0), nullptr);
    EXPECT_EQ(pdfFontWidths(15), nullptr);
}

TEST(PdfFonts, KnownStandardWidths) {
    struct Case {
        PdfFont font;
        unsigned char code;
        int width;
    };
    const Case cases[] = {
        {PdfFont::Helvetica, ' ', 278},     {PdfFont::Helvetica, 'A', 667},    {PdfFont::Helvetica, 'a', 556},
        {PdfFont::Helvetica, 'W', 944},     {PdfFont::Helvetica, 39, 222},     {PdfFont::Helvetica, 96, 222},
        {PdfFont::HelveticaBold, 'A', 722}, {PdfFont::TimesRoman, ' ', 250},   {PdfFont::TimesRoman, 'A', 722},
        {PdfFont::TimesRoman, 'a', 444},    {PdfFont::TimesRoman, 225, 889},   {PdfFont::TimesBold, 'a', 500},
        {PdfFont::TimesItalic, 'a', 500},   {PdfFont::Symbol, 'a', 631},       {PdfFont::Symbol, 'A', 722},
        {PdfFont::ZapfDingbats, 33, 974},   {PdfFont::ZapfDingbats, 110, 761}, {PdfFont::Helvetica, 128, 0},
    };
    for (const Case& c : cases) {
        // The code is an unsigned char, so to_string prints it as a number: 'A' shows as 65.
        SCOPED_TRACE(std::string(pdfFontNames(int(c.font))) + " code " + std::to_string(c.code));
        EXPECT_EQ((*pdfFontWidths(int(c.font)))[c.code], c.width);
    }
    for (int id = 1; id <= kPdfFontCount; ++id) {
        const PdfWidthTable& widths = *pdfFontWidths(id);
        for (int code = 0; code < 32; ++code) EXPECT_EQ(widths[code], 0) << id << " " << code;
        EXPECT_EQ(widths[127], 0) << id;
    }
    for (PdfFont courier :
         {PdfFont::Courier, PdfFont::CourierBold, PdfFont::CourierOblique, PdfFont::CourierBoldOblique}) {
        const PdfWidthTable& widths = *pdfFontWidths(int(courier));
        // A zero marks a code without a glyph, so the nonzero entries count the encoded glyphs.
        int encoded = 0;
        for (int w : widths) {
            if (w == 0) continue;
            EXPECT_EQ(w, 600);
            ++encoded;
        }
        EXPECT_EQ(encoded, 149) << "every glyph of StandardEncoding";
    }
}

// The metrics files of the standard fonts, where a package has installed them.
const char* kAfmFolder = "/usr/share/matplotlib/mpl-data/fonts/pdfcorefonts/";

TEST(PdfFonts, EveryWidthAgreesWithTheFontMetricsFiles) {
    // Only Courier.afm is probed; once it exists, a missing file for another font fails the test.
    if (!std::filesystem::exists(std::string(kAfmFolder) + "Courier.afm"))
        GTEST_SKIP() << "no AFM files in " << kAfmFolder << " (Debian package python-matplotlib-data)";
    // A line "C 65 ; WX 722 ;" gives code 65 and width 722. The optional sign lets the pattern
    // match glyphs that have no code and are listed as -1.
    const std::regex charMetric(R"(^C (-?\d+) ; WX (\d+) ;)");
    for (int id = 1; id <= kPdfFontCount; ++id) {
        SCOPED_TRACE(pdfFontNames(id));
        std::ifstream afm(std::string(kAfmFolder) + pdfFontNames(id) + ".afm");
        ASSERT_TRUE(afm);
        // Starts at zero, so a code the metrics file doesn't list must also be 0 in the table.
        PdfWidthTable expected{};
        std::string line;
        int glyphs = 0;
        while (std::getline(afm, line)) {
            std::smatch m;
            if (!std::regex_search(line, m, charMetric)) continue;
            int code = std::stoi(m[1]);
            if (code >= 0 && code < 256) expected[code] = std::stoi(m[2]);
            // Glyphs with code -1 are counted too, although they fill no slot.
            ++glyphs;
        }
        EXPECT_GT(glyphs, 100);
        const PdfWidthTable& widths = *pdfFontWidths(id);
        for (int code = 0; code < 256; ++code) EXPECT_EQ(widths[code], expected[code]) << "code " << code;
    }
}

}  // namespace
