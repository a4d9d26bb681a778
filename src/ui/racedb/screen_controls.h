#pragma once
// The controls of a race's entry screen: an REdit for each data field and an RStatic for each
// label, placed by their row, column and length on the screen's character cells, and the
// painting of labels and field boxes that the screen designer shares. What the controls show
// and how typed text goes back into the record comes from the form model
// (racedb/entry_screen.h); the functions below carry the record engine's names for them.

#include "racedb/entry_screen.h"
#include "racedb/field_def.h"
#include "racedb/race_windows.h"

#include <functional>
#include <wx/wx.h>

class RecordEngine;

// The keyboard focus over a form's edit controls, as the race's data asks for it; the
// program's RaceWindows builds on it.
class ScreenFieldFocus : public RaceWindows {
public:
    void focusField(FieldDef& field) override;
    FocusState focusedField(FieldDef* form, FieldDef*& field) override;
};

// A data field's edit control. With the open race's database, its right-click menu offers the
// field's Alt-Keys and its Field Properties (live mode).
class REdit : public wxTextCtrl {
public:
    static constexpr int CM_ALT_KEYS = 24074, CM_PROPERTIES = 24075;

    REdit(wxWindow* parent, FieldDef& field, CellSize cell, RecordEngine* database = nullptr);
    FieldDef& field() { return field_; }
    void CmAltKeys();
    void CmProperties();
    // Alignment, upper case, the character filter and read-only for a protected field, as
    // the field's settings give them (again after Field Properties).
    void applyFieldStyle();
    // The window that owns the field may take typed characters itself: true when it did.
    std::function<bool(wxKeyEvent&)> charHandler;

private:
    void onChar(wxKeyEvent& event);
    void onRightDown(wxMouseEvent& event);
    FieldDef& field_;
    RecordEngine* database_;
    CharFilter filter_ = CharFilter::None;
};

// A label of the entry screen.
class RStatic : public wxWindow {
public:
    RStatic(wxWindow* parent, FieldDef& field, CellSize cell);
    FieldDef& field() { return field_; }

private:
    void onPaint(wxPaintEvent& event);
    FieldDef& field_;
};

// Paints one element as its static control shows it: a designer's field box (white, light grey
// when protected, red when selected, black border, the text in black) or a label (its text
// colour on the screen's background colour, red when selected).
void paintScreenElement(wxDC& dc, const FieldDef& e, const wxRect& r, const std::string& text, bool selected, bool box,
                        int backgroundColour);
// The fixed font of the screens and its character cell (width, height + 4).
const wxFont& screenFont();
CellSize screenCell(wxWindow* window);

// For each entry but the header: an REdit for a data field, an RStatic for a label with text.
// database: the open race's, for the fields' menus (may be null).
void createScreenControls(wxWindow* window, FieldDef* form, CellSize cell, RecordEngine* database = nullptr);
// Destroys every control of the form and clears its pointers.
void destroyControls(FieldDef* form);
// The read buffer into the edit controls; the focus goes to the first field that takes input.
void fillControls(FieldDef* form);
// The edit controls into the entry buffer.
void readControls(FieldDef* form);
