#pragma once
// What the main window needs of every work window that a Child frame hosts (data entry,
// browser, results editor, Listings, text editor, designer, boards): whether it agrees to
// close, and which commands its event table answers (an item whose command no window on the
// route answers is greyed).

#include <wx/event.h>

class WorkWindow {
public:
    virtual ~WorkWindow() = default;
    // Asked before the window closes with its race or the program; false keeps it open.
    virtual bool CanClose() { return true; }
    // True when the window's event table has a command entry for the id.
    virtual bool handlesCommand(int id) const = 0;
};

// True when the table, or a table it builds on, has a command entry for the id.
bool eventTableHasCommand(const wxEventTable* table, int id);
