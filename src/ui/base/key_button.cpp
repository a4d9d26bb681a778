/*
 * Makes a button that passes typed characters to its parent as EVT_BUTTON_CHAR and leaves its own
 * keys to wx.
 */
#include "ui/base/key_button.h"

wxDEFINE_EVENT(EVT_BUTTON_CHAR, wxCommandEvent);

KeyButton::KeyButton(wxWindow* parent, int id, const wxString& text, const wxPoint& position, const wxSize& size,
                     bool isDefault)
    : wxButton(parent, id, text, position, size) {
    if (isDefault) SetDefault();
    Bind(wxEVT_CHAR, &KeyButton::EvChar, this);
}

void KeyButton::EvChar(wxKeyEvent& event) {
    // A key without a character, such as F1, falls back to its key code.
    const int code = event.GetUnicodeKey() != WXK_NONE ? static_cast<int>(event.GetUnicodeKey()) : event.GetKeyCode();
    // Space and Enter press the button as usual; any other character goes to the parent.
    if (code == WXK_SPACE || code == WXK_RETURN || code == WXK_NUMPAD_ENTER || code < WXK_SPACE) {
        // Codes below 32 get here too, so Tab keeps its normal handling.
        event.Skip();
        return;
    }
    wxCommandEvent typed(EVT_BUTTON_CHAR, GetId());
    typed.SetEventObject(this);
    typed.SetInt(code);
    typed.SetExtraLong(GetId());
    if (GetParent()) GetParent()->GetEventHandler()->ProcessEvent(typed);
}
