#pragma once
// FormLayout: the screen designer's form as it is being edited, without a window. It holds
// the layout (header first, then labels and data fields in ascending position), the
// designer's cursor point, the current and the marked element, the clipboard and the
// changed flag, and carries out every edit the designer offers: new fields and labels,
// cut, copy, paste, delete, moves by key and by mouse, resizing and the checks before a
// save. The designer window (ui/racedb/design_window) draws it and feeds it the user's
// clicks and keys.
//
// Every element owns its texts: a data field's name is its own copy, so copying, cutting or
// renaming one element never leaves another pointing at freed text. An element's rectangle
// is its control's place in client pixels: left = col x cell width + 2, top = row x cell
// height, right = left + length x cell width + 4, bottom = top + cell height.

#include "racedb/entry_screen.h"
#include "racedb/field_def.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

struct LayoutPoint {
    int x = 0, y = 0;
};

class FormLayout {
public:
    // Over a layout read from the form file; a null layout gives an empty form (a header of
    // the given size alone). Data fields get the designer's field flag and own names.
    FormLayout(FormPtr layout, CellSize cell, int columns, int rows);

    // The header (the first element).
    FieldDef* header() const { return layout_.get(); }
    FieldDef* firstElement() const { return layout_ ? layout_->next : nullptr; }
    const FieldDef* clipboard() const { return clipboard_.get(); }

    CellSize cell;
    // The text grid: columns x rows. The save stores it in the header.
    int columns = 80, rows = 24;
    // Colours of new elements (the settings' ENTER FONT COLOR and ENTER BG COLOR).
    int newTextColour = 6, newBackColour = 1;
    // Where the last click was.
    LayoutPoint cursorPoint;
    // What Cut, Copy, Delete, Properties and the arrow keys act on; the marked element shows
    // the selection mark.
    FieldDef* current = nullptr;
    FieldDef* marked = nullptr;
    // The layout changed since the designer opened.
    bool modified = false;

    // The Field Properties dialog on a data field in designer mode (true for OK). Without one,
    // Properties on a field changes nothing.
    std::function<bool(FieldDef& field)> editField;

    LayoutRect rectOf(const FieldDef& e) const;
    // The first element (header skipped) whose rectangle holds the point; null for none.
    FieldDef* elementAt(LayoutPoint p) const;
    // A click: the cursor point, the current element and the mark follow it.
    void setCursor(LayoutPoint p);
    // position := row x columns + col + 1 for every element.
    void recomputePositions();
    // Links the element in after every element of an equal or smaller position (it takes the
    // element) and gives it its rectangle.
    void insertElement(FieldDef* e);

    // New Field: a field of length 5 at the cursor (column 7 at least), inserted; returns it
    // for the Field Properties dialog.
    FieldDef* newField();
    // After that dialog: on OK the field is laid out again and gets a label from its name
    // when the element before it is a data field or the header.
    void newFieldClosed(FieldDef* field, bool ok);
    // New Label: asks for its text ("Enter text of label", 31 characters) and places it at
    // the cursor as the current element. A cancelled question still counts as a change.
    void newLabel();
    // Properties of the element at the cursor: Field Properties for a data field, the label's
    // new text ("Label name", 79 characters) for a label; "Not a field." elsewhere.
    void properties();

    void copy();
    void cut();
    void remove();
    // Pastes at the cursor point, unless an element is there ("Can't paste over an existing field").
    void paste();
    // A copy of the clipboard's element at the point's cell (column modulo the grid's columns)
    // becomes the current element; the clipboard keeps its element.
    void pasteAt(LayoutPoint p);

    // True when the rectangle, its right edge one cell in, meets the rectangle of an element
    // other than the header and `except`.
    bool overlapsOther(LayoutRect r, const FieldDef* except) const;
    // Moves the current element one cell (dx, dy) within the client rectangle; false (nothing
    // changes) when it would overlap another element or leave the client area.
    bool moveCurrent(int dx, int dy, LayoutRect client);
    // The end of a mouse drag: the rectangle is snapped to the nearest cell, moved one cell
    // right and down while it overlaps another element, and the current element moves there.
    void dropCurrent(LayoutRect dragRect);
    // The window's new client size: columns = width / cell width, rows = height / cell
    // height + 2.
    void resize(int clientWidth, int clientHeight);

    // The checks of Done: no element runs into the next one, no two data fields share a name
    // and every data field has its label. Each failure is shown; false keeps the designer
    // open. On success every data field's name is its label's text again.
    bool checkForSave();
    // The element pair found by the last check that failed for an overlap.
    const FieldDef* overlapFirst() const { return overlapFirst_; }
    const FieldDef* overlapSecond() const { return overlapSecond_; }

private:
    void refreshRect(FieldDef* e);
    void unlink(FieldDef* e);
    std::unique_ptr<FieldDef> copyElement(const FieldDef& e) const;
    FieldDef* findOverlap();

    FormPtr layout_;
    std::unique_ptr<FieldDef> clipboard_;
    FieldDef* overlapFirst_ = nullptr;
    FieldDef* overlapSecond_ = nullptr;
};

// The name that the form file gives a data field: the text of the label right before it.
const char* labelName(const FieldDef* field);
