#pragma once
// Text fitted to a width as the DC's font draws it: wrapped at its words, or cut with "...".
// The status screen's panes and the notices use them.

#include <vector>

#include <wx/string.h>

class wxDC;

// The words of the text in lines no wider than the width; a word wider than the width stands
// on a line of its own, wider than the width.
std::vector<wxString> wrapWords(const wxDC& dc, const wxString& text, int width);

// The text cut to the width, its end shown as "...".
wxString cutToWidth(const wxDC& dc, const wxString& text, int width);

// The whole text in lines no wider than the width: wrapped at its words, a word wider than
// the width broken where the width ends. Nothing is left out.
std::vector<wxString> wrapWhole(const wxDC& dc, const wxString& text, int width);
