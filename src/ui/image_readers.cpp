/*
 * Registers wxWidgets' PNG handler; a repeated call adds no second one.
 */
#include "ui/image_readers.h"

#include <wx/image.h>

void installImageReaders() {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler());
}
