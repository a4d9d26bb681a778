/*
 * Draws printout text, bars, frames and pictures on a wx device context. setFont must come before
 * text is measured or drawn, because it decides whether the face is fixed-pitch and stores the
 * cell width that textWidth and text both use. Sharing that width keeps measured and drawn columns
 * in step. Pictures are reduced before drawing and enlarged again by the context's scale.
 */
#include "ui/output/dc_canvas.h"

#include "output/png_image.h"
#include "ui/base/text_drawing.h"

#include <wx/bitmap.h>
#include <wx/strconv.h>

#include <algorithm>

wxString fromWindows1252(std::string_view text) {
    // Static, so the converter is built once, at the first call.
    static wxCSConv windows1252(wxFONTENCODING_CP1252);
    return wxString(text.data(), windows1252, text.size());
}

wxFont toolkitFont(const PrintFont& font) {
    // Width 0 leaves the character width to the toolkit, and the height is kept at 1 or more.
    wxFontInfo info(wxSize(0, std::max(font.height, 1)));
    if (!font.face.empty()) info.FaceName(fromWindows1252(font.face));
    info.Weight(font.weight);
    return wxFont(info);
}

wxImage toolkitImage(const PngImage& picture) {
    // The final true tells wxImage not to free the pixels, which still belong to the picture.
    return wxImage(picture.width, picture.height, const_cast<unsigned char*>(picture.rgb.data()), true);
}

DcCanvas::DcCanvas(wxDC& dc, int dpiX, int dpiY, int pageWidth, int pageHeight)
    : dc_(dc), dpiX_(dpiX), dpiY_(dpiY), width_(pageWidth), height_(pageHeight) {
    dc_.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc_.SetTextForeground(*wxBLACK);
}

FontMetrics DcCanvas::setFont(const PrintFont& font) {
    dc_.SetFont(toolkitFont(font));
    FontMetrics m;
    m.averageWidth = dc_.GetCharWidth();
    m.height = dc_.GetCharHeight();
    for (const char* widest : {"W", "M", "@", "m", "w"}) {
        m.maximumWidth = std::max(m.maximumWidth, dc_.GetTextExtent(widest).GetWidth());
    }
    // A fixed-pitch face has one width for every character.
    const int cell = dc_.GetTextExtent("W").GetWidth();
    // Equal widths for a narrow "i" and a wide "W" mark a fixed-pitch face; 0 means proportional.
    cellWidth_ = dc_.GetTextExtent("i").GetWidth() == cell ? cell : 0;
    if (cellWidth_) m.maximumWidth = m.averageWidth;
    return m;
}

// Printed text as drawn on the screen's cells: every byte a visible character.
int DcCanvas::textWidth(std::string_view text) {
    const wxString cells = cellText(std::string(text));
    if (cellWidth_) return static_cast<int>(cells.length()) * cellWidth_;
    return dc_.GetTextExtent(cells).GetWidth();
}

void DcCanvas::text(int x, int y, std::string_view text) {
    if (text.empty()) return;
    const wxString cells = cellText(std::string(text));
    if (!cellWidth_) {
        dc_.DrawText(cells, x, y);
        return;
    }
    // Spaces draw nothing but still take a cell: with cells of 10 and x = 100, "a b" puts b at
    // 120.
    for (size_t i = 0; i < cells.length(); ++i)
        if (cells[i] != ' ') dc_.DrawText(wxString(cells[i]), x + static_cast<int>(i) * cellWidth_, y);
}

void DcCanvas::bar(int x, int y, int width, int height) {
    dc_.SetPen(*wxTRANSPARENT_PEN);
    dc_.SetBrush(*wxBLACK_BRUSH);
    dc_.DrawRectangle(x, y, width, height);
}

void DcCanvas::rectangle(int x, int y, int width, int height) {
    dc_.SetPen(*wxBLACK_PEN);
    dc_.SetBrush(*wxTRANSPARENT_BRUSH);
    dc_.DrawRectangle(x, y, width, height);
}

void DcCanvas::image(const PngImage& picture, int x, int y, int width, int height) {
    if (picture.width <= 0 || picture.height <= 0 || width <= 0 || height <= 0) return;
    const wxImage image = toolkitImage(picture);
    // Scaled to at most 1200 pixels across; the context's scale does the rest.
    const double shrink = std::max(1.0, width / 1200.0);
    const int w = std::max(1, static_cast<int>(width / shrink)), h = std::max(1, static_cast<int>(height / shrink));
    wxBitmap bitmap(image.Scale(w, h, wxIMAGE_QUALITY_HIGH));
    double sx = 1, sy = 1;
    dc_.GetUserScale(&sx, &sy);
    dc_.SetUserScale(sx * shrink, sy * shrink);
    dc_.DrawBitmap(bitmap, static_cast<int>(x / shrink), static_cast<int>(y / shrink));
    dc_.SetUserScale(sx, sy);
}
