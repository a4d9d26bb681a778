#include "ui/racedb/screen_controls.h"

#include "ui/base/color_table.h"
#include "core/settings.h"
#include "ui/racedb/field_windows.h"
#include "ui/racedb/model_dialog.h"

#include <algorithm>

namespace {

wxColour colourOf(int index) {
    const RgbColor& c = colorTable[index >= 0 && index < colorTableSize ? index : 0];
    return wxColour(c.red, c.green, c.blue);
}

}  // namespace

void ScreenFieldFocus::focusField(FieldDef& field) {
    if (auto* edit = dynamic_cast<wxWindow*>(field.editControl)) edit->SetFocus();
}

FocusState ScreenFieldFocus::focusedField(FieldDef* form, FieldDef*& field) {
    wxWindow* focus = wxWindow::FindFocus();
    if (!focus) return FocusState::NoWindow;
    for (FieldDef* f = form; f; f = f->next)
        if (f->editControl && static_cast<wxWindow*>(f->editControl) == focus) {
            field = f;
            return FocusState::OnField;
        }
    return FocusState::Elsewhere;
}

const wxFont& screenFont() {
    static const wxFont font(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    return font;
}

CellSize screenCell(wxWindow* window) {
    wxClientDC dc(window);
    dc.SetFont(screenFont());
    const wxSize size = dc.GetTextExtent("M");
    return {std::max(1, size.GetWidth()), size.GetHeight() + 4};
}

REdit::REdit(wxWindow* parent, FieldDef& field, CellSize cell, RecordEngine* database)
    : wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                 wxBORDER_NONE | (field.rightJustified() ? wxTE_RIGHT : 0)),
      field_(field),
      database_(database) {
    const ScreenRect r = editControlRect(field, cell);
    SetSize(r.x, r.y, r.width, r.height);
    SetFont(screenFont());
    SetMaxLength(static_cast<unsigned long>(
        std::max<size_t>(static_cast<size_t>(std::max(field.length, 0)), field.templateText.size())));
    Bind(wxEVT_CHAR, &REdit::onChar, this);
    if (database_) {
        Bind(wxEVT_RIGHT_DOWN, &REdit::onRightDown, this);
        Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { CmAltKeys(); }, CM_ALT_KEYS);
        Bind(
            wxEVT_MENU, [this](wxCommandEvent&) { CmProperties(); }, CM_PROPERTIES);
    }
    applyFieldStyle();
}

void REdit::onRightDown(wxMouseEvent& event) {
    wxMenu menu;
    menu.Append(CM_ALT_KEYS, "&Alt Keys");
    menu.Append(CM_PROPERTIES, "&Properties");
    PopupMenu(&menu, event.GetPosition());
}

void REdit::CmAltKeys() {
    if (database_) runAltKeys(this, *database_, field_);
}

void REdit::CmProperties() {
    if (!database_) return;
    runFieldInfo(this, field_, false, database_);
    // Protected, case and type may have changed.
    applyFieldStyle();
}

void REdit::applyFieldStyle() {
    const FieldStyle style = fieldStyle(field_);
    long flags = GetWindowStyleFlag() & ~(wxTE_RIGHT | wxTE_LEFT);
    SetWindowStyleFlag(flags | (style.rightAligned ? wxTE_RIGHT : wxTE_LEFT));
    if (style.upperCase) ForceUpper();
    filter_ = style.filter;
    SetEditable(!field_.isProtected());
}

void REdit::onChar(wxKeyEvent& event) {
    if (charHandler && charHandler(event)) return;
    const int key = event.GetKeyCode();
    if (key >= ' ' && key < 256 && !event.HasAnyModifiers() &&
        !filterAccepts(filter_, static_cast<unsigned char>(key))) {
        wxBell();
        return;
    }
    event.Skip();
}

RStatic::RStatic(wxWindow* parent, FieldDef& field, CellSize cell) : wxWindow(parent, wxID_ANY), field_(field) {
    const ScreenRect r = labelControlRect(field, cell);
    SetSize(r.x, r.y, r.width, r.height);
    SetFont(screenFont());
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &RStatic::onPaint, this);
}

void RStatic::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetFont(screenFont());
    paintScreenElement(dc, field_, wxRect(GetClientSize()), field_.text ? field_.text : "", false, false,
                       Settings.enterBgColor);
}

void paintScreenElement(wxDC& dc, const FieldDef& e, const wxRect& r, const std::string& text, bool selected, bool box,
                        int backgroundColour) {
    if (box) {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(wxBrush(selected ? wxColour(255, 0, 0) : e.isProtected() ? wxColour(192, 192, 192) : *wxWHITE));
        dc.SetTextForeground(*wxBLACK);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    } else {
        const wxColour background = colourOf(backgroundColour);
        dc.SetPen(wxPen(background));
        dc.SetBrush(wxBrush(selected ? wxColour(255, 0, 0) : background));
        dc.SetTextForeground(colourOf(e.textColour));
        dc.SetTextBackground(background);
        dc.SetBackgroundMode(selected ? wxBRUSHSTYLE_TRANSPARENT : wxBRUSHSTYLE_SOLID);
    }
    dc.DrawRectangle(r);
    const size_t length = static_cast<size_t>(std::max(e.length, 0));
    dc.DrawText(wxText(text.substr(0, std::max(length, box ? text.size() : length))), r.x + 1, r.y + 1);
}

void createScreenControls(wxWindow* window, FieldDef* form, CellSize cell, RecordEngine* database) {
    for (FieldDef* e = form; e; e = e->next) {
        if (e->kind & kKindHeader) continue;
        if (isDataField(e)) e->editControl = new REdit(window, *e, cell, database);
        else if (e->kind == kKindLabel && e->text) e->labelControl = new RStatic(window, *e, cell);
    }
}

void destroyControls(FieldDef* form) {
    for (FieldDef* e = form; e; e = e->next) {
        if (e->editControl) static_cast<wxWindow*>(e->editControl)->Destroy();
        if (e->labelControl) static_cast<wxWindow*>(e->labelControl)->Destroy();
        e->editControl = nullptr;
        e->labelControl = nullptr;
        e->layoutRect.reset();
    }
}

void fillControls(FieldDef* form) {
    for (FieldDef* e = form; e; e = e->next)
        if (isDataField(e) && e->editControl) e->editControl->ChangeValue(wxText(screenText(*e)));
    for (FieldDef* e = form; e; e = e->next)
        if (isDataField(e) && e->editControl && !e->isProtected()) {
            e->editControl->SetFocus();
            break;
        }
}

void readControls(FieldDef* form) {
    for (FieldDef* e = form; e; e = e->next)
        if (isDataField(e) && e->editControl) readScreenText(*e, engineText(e->editControl->GetValue()));
}
