#pragma once
// The printouts' drawing surface on a wx device context: a printer page, a preview page or a
// bitmap. Coordinates are the printout's device pixels at the given resolution; the caller
// scales the context to the paper. Texts go from Windows-1252 to the toolkit's strings here.

#include "output/print_canvas.h"

#include <wx/dc.h>
#include <wx/font.h>
#include <wx/image.h>

class DcCanvas : public PrintCanvas {
public:
    DcCanvas(wxDC& dc, int dpiX, int dpiY, int pageWidth, int pageHeight);

    int dpiX() const override { return dpiX_; }
    int dpiY() const override { return dpiY_; }
    int pageWidth() const override { return width_; }
    int pageHeight() const override { return height_; }
    FontMetrics setFont(const PrintFont& font) override;
    int textWidth(std::string_view text) override;
    void text(int x, int y, std::string_view text) override;
    void bar(int x, int y, int width, int height) override;
    void rectangle(int x, int y, int width, int height) override;
    void image(const PngImage& picture, int x, int y, int width, int height) override;

private:
    wxDC& dc_;
    int dpiX_, dpiY_, width_, height_;
    // A fixed-pitch face: each character is drawn in its own cell of this width, so that no
    // ligature ("fi") or kerning moves the columns after it.
    int cellWidth_ = 0;
};

// Windows-1252 bytes as a toolkit string.
wxString fromWindows1252(std::string_view text);
// The toolkit font of a printout font.
wxFont toolkitFont(const PrintFont& font);
// The picture as a toolkit image that shares its pixels (the picture must outlive it).
wxImage toolkitImage(const PngImage& picture);
