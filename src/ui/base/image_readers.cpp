/*
 * Registers the PNG handler with wxImage and turns PNG files into bitmaps.
 */
#include "ui/base/image_readers.h"

#include "output/png_image.h"

#include <wx/image.h>

void installImageReaders() {
    // The check makes a repeated call harmless; wxImage owns the handler it is given.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler());
}

wxBitmap loadPngBitmap(const std::string& path) {
    std::optional<PngImage> picture = loadPngImage(path);
    if (!picture || picture->width <= 0 || picture->height <= 0) return wxBitmap();
    // The bitmap takes a copy of the pixels.
    wxImage image(picture->width, picture->height, picture->rgb.data(), true);
    return wxBitmap(image);
}
