#pragma once
// The widths of the main window's seven status panes: each at least its width in characters of
// the bar's font (kStatusPaneWidths), and wider while its text needs more, so that what a pane
// says (the reads that wait for the server, a device's count) is read whole at a glance; the
// general pane takes what is left.

class wxStatusBar;

// Sets the widths for the texts the panes hold now; nothing when they are as they were.
void fitStatusPanes(wxStatusBar& bar);
