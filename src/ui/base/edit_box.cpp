/*
 * Edits one line of text and turns certain keys into commands for the owner window. A key reaches
 * EvCharHook first, which offers it to the virtual key(), so a derived box can take keys before
 * the rest of the handling. What key() uses up ends there. The insert flag is shown in the status
 * pane again when the box gains the focus, because another box may have written its own mode
 * there.
 */
#include "ui/base/edit_box.h"

#include "core/ui_host.h"

#include <wx/settings.h>

EditBox::EditBox(wxWindow* owner, int id, const wxString& text, const wxPoint& position, const wxSize& size,
                 int textLimit)
    : wxTextCtrl(owner, id, text, position, size, wxBORDER_NONE | wxTE_PROCESS_ENTER), owner_(owner) {
    SetFont(wxSystemSettings::GetFont(wxSYS_ANSI_FIXED_FONT));
    // A limit of 9 allows 8 characters; 0 and 1 set none.
    if (textLimit > 1) SetMaxLength(static_cast<unsigned long>(textLimit - 1));
    Bind(wxEVT_CHAR_HOOK, &EditBox::EvCharHook, this);
    Bind(wxEVT_SET_FOCUS, &EditBox::EvSetFocus, this);
    showInsertMode();
}

bool EditBox::sendOwner(int id) {
    if (!owner_) return false;
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(this);
    // Handled locally, the command does not climb to the owner's parents.
    return owner_->GetEventHandler()->ProcessEventLocally(command);
}

void EditBox::showInsertMode() { ui::uiHost().setPaneText(ui::StatusPane::Insert, insert_ ? "INS" : "OVR"); }

void EditBox::EvSetFocus(wxFocusEvent& event) {
    showInsertMode();
    event.Skip();
}

void EditBox::EvCharHook(wxKeyEvent& event) {
    if (key(event.GetKeyCode(), event.ControlDown(), event.AltDown())) return;
    // The box's own editing keys move its caret, not the owner's cursor: they go on to the
    // box without reaching the owner.
    if (isEditingKey(event)) event.StopPropagation();
    event.Skip();
}

bool EditBox::isEditingKey(const wxKeyEvent& event) {
    if (event.ControlDown() || event.AltDown()) return false;
    switch (event.GetKeyCode()) {
    case WXK_LEFT:
    case WXK_RIGHT:
    case WXK_HOME:
    case WXK_END:
    case WXK_DELETE:
    case WXK_BACK:
    case WXK_NUMPAD_LEFT:
    case WXK_NUMPAD_RIGHT:
    case WXK_NUMPAD_HOME:
    case WXK_NUMPAD_END:
    case WXK_NUMPAD_DELETE: return true;
    default: return false;
    }
}

bool EditBox::key(int code, bool control, bool alt) {
    if (control || alt) return false;
    switch (code) {
    case WXK_INSERT:
    case WXK_NUMPAD_INSERT:
        insert_ = !insert_;
        showInsertMode();
        return true;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT: {
        const long caret = caretPos();
        // Short of the end, the key is left to the normal caret move. With "12" and the caret at
        // 2, the text becomes "12 " and the caret 3.
        if (caret < GetLastPosition()) return false;
        // At the end the text grows by a blank.
        WriteText(" ");
        setCaretPos(caret + 1);
        return true;
    }
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: {
        // Both results are taken before they are combined, since a short-circuiting || would skip
        // command 13 whenever 19099 was answered.
        const bool cancelled = sendOwner(kCmEditCancelled);
        const bool entered = sendOwner(kCmEnter);
        return cancelled || entered;
    }
    default: return false;
    }
}
