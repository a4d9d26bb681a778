#pragma once
// Waiting with the windows alive, and text drawn on the character cells of the fixed-pitch
// screens.

#include <string>

#include <wx/font.h>
#include <wx/string.h>

class wxDC;

// Dispatches the waiting window events of the UI thread, without sleeping, until the
// milliseconds have passed since the call; returns the milliseconds that passed. Off the
// UI thread it only waits.
long processMessagesFor(long milliseconds);

// A line of Windows-1252 text as drawn on character cells: one visible character a byte. A
// soft hyphen is drawn as a hyphen and a control byte or a byte the code page leaves
// undefined as the replacement mark; the toolkit would draw them with no width, and the rest
// of the line would stand a cell left of its column.
wxString cellText(const std::string& text);

// Draws the text (Windows-1252) with its top left corner at the character cell (row,
// column) of textCellSize. With shadow set it first draws the text in black one pixel
// right and one down, then restores the text colour.
void drawTextAt(wxDC& dc, int row, int column, const std::string& text, bool shadow);

// The fixed-pitch font of text that lines up in columns (character grids, listings): the
// desktop's monospace face at the size of its normal window font. (The toolkit's "fixed"
// system font is proportional on GTK.)
wxFont fixedPitchFont();
