#pragma once
// A push button that stands for a key: its id is the key's command id, so a click (the
// button's ordinary wxEVT_BUTTON with that id) acts like the key. Characters typed while the
// button has the focus go to its parent as EVT_BUTTON_CHAR: GetInt() the character,
// GetExtraLong() the button's id; the button itself is not pressed by them.

#include <wx/button.h>

wxDECLARE_EVENT(EVT_BUTTON_CHAR, wxCommandEvent);

class KeyButton : public wxButton {
public:
    KeyButton(wxWindow* parent, int id, const wxString& text, const wxPoint& position, const wxSize& size,
              bool isDefault = false);

private:
    void EvChar(wxKeyEvent& event);
};
