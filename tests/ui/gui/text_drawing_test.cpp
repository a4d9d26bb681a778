#include "core/app_globals.h"
#include "support/wx_test_env.h"
#include "ui/base/text_drawing.h"

#include <gtest/gtest.h>

#include <wx/dcmemory.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/wx.h>

namespace {

// The test process's running wx application.
class TextDrawing : public qvtest::WxTest {};

struct Box {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
    void add(int x, int y) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
};

// Where the pixels of each kind lie on a white picture.
struct Drawn {
    Box ink;    // any pixel that is not white
    Box red;    // text colour
    Box black;  // shadow colour
};

Drawn draw(int row, int column, bool shadow, wxColour* colourAfter) {
    wxBitmap bitmap(240, 160);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(wxFont(wxFontInfo(14).Family(wxFONTFAMILY_TELETYPE).Bold()));
    dc.SetTextForeground(*wxRED);
    drawTextAt(dc, row, column, "##", shadow);
    *colourAfter = dc.GetTextForeground();
    dc.SelectObject(wxNullBitmap);

    wxImage image = bitmap.ConvertToImage();
    Drawn drawn;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            if (r < 250 || g < 250 || b < 250) drawn.ink.add(x, y);
            if (r > 200 && g < 60 && b < 60) drawn.red.add(x, y);
            if (r < 60 && g < 60 && b < 60) drawn.black.add(x, y);
        }
    return drawn;
}

TEST_F(TextDrawing, TextSitsOnItsCharacterCell) {
    textCellSize = {10, 20};
    wxColour after;
    Drawn drawn = draw(2, 3, false, &after);
    ASSERT_FALSE(drawn.red.empty());
    EXPECT_TRUE(drawn.black.empty()) << "no shadow asked for";
    // The text's box starts at the cell (x 30, y 40), within the font's side bearing.
    EXPECT_GE(drawn.ink.left, 30);
    EXPECT_LE(drawn.ink.left, 30 + 4);
    EXPECT_GE(drawn.ink.top, 40);
    EXPECT_LT(drawn.ink.bottom, 40 + 30);
    EXPECT_EQ(after, *wxRED);
}

TEST_F(TextDrawing, ShadowLiesOnePixelRightAndDown) {
    textCellSize = {10, 20};
    wxColour plainAfter, shadowAfter;
    Drawn plain = draw(2, 3, false, &plainAfter);
    Drawn shadowed = draw(2, 3, true, &shadowAfter);
    ASSERT_FALSE(shadowed.black.empty()) << "the shadow shows beside the text";
    EXPECT_EQ(shadowed.red.left, plain.red.left);
    EXPECT_EQ(shadowed.red.top, plain.red.top);
    EXPECT_EQ(shadowed.ink.left, plain.ink.left);
    EXPECT_EQ(shadowed.ink.top, plain.ink.top);
    EXPECT_EQ(shadowed.ink.right, plain.ink.right + 1);
    EXPECT_EQ(shadowed.ink.bottom, plain.ink.bottom + 1);
    EXPECT_GT(shadowed.black.right, plain.red.right - 1);
    EXPECT_EQ(shadowAfter, *wxRED) << "the text colour is restored";
}

TEST_F(TextDrawing, WaitingKeepsEventsFlowing) {
    wxEventLoop loop;
    wxEventLoopActivator active(&loop);
    bool delivered = false;
    wxTheApp->CallAfter([&delivered] { delivered = true; });
    long elapsed = processMessagesFor(100);
    EXPECT_TRUE(delivered);
    EXPECT_GE(elapsed, 100);
    EXPECT_LT(elapsed, 1000);
}

}  // namespace

namespace {

// Every byte of a line drawn on character cells takes one cell, so what follows it keeps its
// column: a soft hyphen (a UTF-8 "í" read as Windows-1252 holds one), a control byte or a
// byte the code page leaves undefined would otherwise be drawn with no width.
TEST_F(TextDrawing, EveryByteOfACellLineTakesOneCell) {
    wxBitmap bitmap(400, 60);
    wxMemoryDC dc(bitmap);
    dc.SetFont(wxFont(wxFontInfo(14).Family(wxFONTFAMILY_TELETYPE)));
    const int cell = dc.GetTextExtent("M").GetWidth();
    std::string narrow;
    for (int b = 1; b < 256; ++b) {
        const std::string line = std::string("1619 ") + static_cast<char>(b) + "9:16:02";
        if (dc.GetTextExtent(cellText(line)).GetWidth() != static_cast<int>(line.size()) * cell) {
            char hex[8];
            std::snprintf(hex, sizeof hex, " %02X", b);
            narrow += hex;
        }
    }
    EXPECT_EQ(narrow, "") << "bytes not one cell wide";
}

}  // namespace
