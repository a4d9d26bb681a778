#pragma once
// The 14 standard Type 1 fonts of PDF: ids, base font names and character widths.

#include <array>
#include <cstdint>

// The id is both the font's resource name suffix (/F1 ... /F14) and its object number.
enum class PdfFont : int {
    Courier = 1,
    CourierBold = 2,
    CourierOblique = 3,
    CourierBoldOblique = 4,
    Helvetica = 5,
    HelveticaBold = 6,
    HelveticaOblique = 7,
    HelveticaBoldOblique = 8,
    Symbol = 9,
    TimesRoman = 10,
    TimesBold = 11,
    TimesItalic = 12,
    TimesBoldItalic = 13,
    ZapfDingbats = 14,
};

inline constexpr int kPdfFontCount = 14;

// Glyph widths in 1/1000 of the font size, indexed by character code.
using PdfWidthTable = std::array<int32_t, 256>;

// The base font name of ids 1 to 14 ("Courier" ... "ZapfDingbats"); null for any other id.
const char* pdfFontNames(int fontId);

// The font's standard metrics, each width stored at the glyph's code in the font's built-in
// encoding (StandardEncoding for the Latin fonts, the font's own for Symbol and
// ZapfDingbats); codes without a glyph hold 0. Null for ids outside 1 to 14.
const PdfWidthTable* pdfFontWidths(int fontId);
