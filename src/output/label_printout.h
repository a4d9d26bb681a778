#pragma once
// LabelPrintout: one page made from a short text, as data entry's instant print and the
// announcer print an entrant's label: its lines in a large bold font from the top left corner,
// and PNG pictures such as logos stretched to the width of the page.
//
// The text is lines ended by LF; text after the last LF is not printed. A line holding DC1
// (byte 17) is a picture line: the byte after DC1 is a code, and for the code 'b' the bytes
// up to DC3 (byte 19) name a PNG file. A line holding SO (byte 14) is a bar-code line: the
// text between SO and SI (byte 15) is drawn as Code 39 bars a third of an inch high. Any other
// line is printed whole. The first picture is
// drawn in its place; later pictures are kept, the last one kept drawn below everything else.

#include "output/page_printout.h"
#include "output/png_image.h"

#include <optional>
#include <string>

class LabelPrintout : public PagePrintout {
public:
    // fontSize 0: 16 points.
    LabelPrintout(std::string text, std::string fontName, int fontSize, bool landscape);

    std::string title() const override { return "Label"; }
    int pageCount() override { return 1; }
    void printPage(PrintCanvas& canvas, int page, const PrintView& view) override;
    bool landscape() const override { return landscape_; }

private:
    std::string text_;
    std::string fontName_;
    int fontSize_;
    bool landscape_;
};

// The PNG file a picture line names; nothing for a text line and for a picture line without
// a readable name.
std::optional<std::string> labelPictureName(const std::string& line, bool& pictureLine);
