#pragma once
// Boxes that fit the screen: a box's text in lines no wider than the screen it shows on has
// room for, each line wrapped at its words (a word wider than that broken where the width
// ends), nothing left out. The message boxes, the input line's prompt and the questions that
// do not wait use it; the notices wrap within their own window.

#include <wx/string.h>

class wxWindow;

// The widest a line of a box's text may be, in pixels: three quarters of the width of the
// screen the box (or its parent) shows on.
int boxLineWidth(const wxWindow& box);
// The text in lines no wider than that, as the box's font draws it.
wxString fitBoxText(const wxWindow& box, const wxString& text);
// Every static text of the box fitted so, its text kept as it reads ("&" makes no mnemonic).
// The caller lays the box out again.
void fitBoxTexts(wxWindow& box);
