#pragma once
// Waiting with the windows alive, and text drawn on the character cells of the fixed-pitch
// screens.

#include <string>

#include <wx/font.h>

class wxDC;

// Dispatches the waiting window events of the UI thread, without sleeping, until the
// milliseconds have passed since the call; returns the milliseconds that passed. Off the
// UI thread it only waits.
long processMessagesFor(long milliseconds);

// Draws the text (Windows-1252) with its top left corner at the character cell (row,
// column) of textCellSize. With shadow set it first draws the text in black one pixel
// right and one down, then restores the text colour.
void drawTextAt(wxDC& dc, int row, int column, const std::string& text, bool shadow);

// The fixed-pitch font of text that lines up in columns (character grids, listings): the
// desktop's monospace face at the size of its normal window font. (The toolkit's "fixed"
// system font is proportional on GTK.)
wxFont fixedPitchFont();
