/*
 * Holds the single definition of the font-name array; reordering it would shift the identifiers
 * derived from each position.
 */
#include "core/name_tables.h"

const char* const pdfFontNames[pdfFontCount] = {
    "Courier",   "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Symbol",    "Times-Roman",    "Times-Bold",        "Times-Italic",
    "Times-BoldItalic", "ZapfDingbats",
};
