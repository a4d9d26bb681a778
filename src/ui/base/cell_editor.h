#pragma once
// The edit box that a grid window lays over one of its cells (a field in the database
// browser, a bib or time in the results editor). While one exists, the process-wide
// cell-editor flag is set: the main loop starts no auto-run listing and the results editor's
// refresh does not move its cursor. Enter, Up and Down send the grid window the commands 13,
// 38 and 40; Esc hides the box and sends 19099. The grid window stores the text (or not) and
// closes the box (close), which hides it at once and destroys it once the keys on their way
// through it are done. The flag counts the boxes that are open and not closed.

#include "ui/base/edit_box.h"

class CellEditor : public EditBox {
public:
    // Over the cell at the position and size (the grid window's client pixels).
    CellEditor(wxWindow* grid, const wxString& text, const wxPoint& position, const wxSize& size, int textLimit);
    ~CellEditor() override;

    // Hides the box, clears the flag when no other box is open, and destroys the box from the
    // event loop. Safe to call more than once.
    void close();

protected:
    bool key(int code, bool control, bool alt) override;

private:
    // Takes this box off the open count.
    void forget();

    bool closed_ = false;
    static int openCount_;
};
