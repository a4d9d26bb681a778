#pragma once
// A main frame's placement kept between runs: "Attr" (pulled back onto the screen) and
// "Maximized", read at start and written at exit.

#include <wx/frame.h>

void restoreFramePlacement(wxFrame& frame);
void saveFramePlacement(const wxFrame& frame);
