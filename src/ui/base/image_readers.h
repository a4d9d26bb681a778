#pragma once
// The picture formats the windows read (logos of the status screen and the live-results
// board): besides the toolkit's built-in bitmap reader, PNG. Once, after wx has started.

#include <string>
#include <wx/bitmap.h>

void installImageReaders();

// A PNG file read by the program's own reader (output/png_image.h), which reports a damaged
// file itself; not ok when nothing could be read.
wxBitmap loadPngBitmap(const std::string& path);
