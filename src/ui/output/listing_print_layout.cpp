/*
 * Copies the print settings of a listing's control record into the layout that printouts read,
 * field by field; only the orientation is converted, any nonzero value meaning landscape.
 */
#include "ui/output/listing_print_layout.h"

PrintLayout printLayoutOf(const PrtCtl& record) {
    PrintLayout layout;
    layout.fontName = record.fontName;
    layout.fontSize = record.fontSize;
    layout.pitch = record.pitch;
    layout.bold = record.bold;
    layout.copies = record.copies;
    layout.landscape = record.orientation != 0;
    layout.linesPerInch = record.linesPerInch;
    layout.pageLength = record.pageLength;
    layout.topMargin = record.topMargin;
    layout.barCodeIndent = record.barCodeIndent;
    layout.tabStops = record.tabStops;
    layout.listingName = record.listingName;
    return layout;
}
