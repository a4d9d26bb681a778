#pragma once
// The notices: what the program tells the user without waiting for an answer (a device that
// cannot be reached, a read with a time it cannot take). One window collects them, each with
// the time it came, and shows itself without taking the keyboard focus; OK (or Esc or Enter,
// once the person turned to it) empties and hides it. It never holds up anything.

#include <wx/wx.h>

class NoticeWindow : public wxDialog {
public:
    NoticeWindow(wxWindow* parent, const wxString& caption);

    // Adds the text as the newest notice and shows the window (not activated).
    void add(const wxString& text);
    // The notices shown, oldest first.
    wxArrayString notices() const;
    wxListBox* list() const { return list_; }

private:
    void CmOk(wxCommandEvent&);
    // The window grows to show the line whole, up to most of the screen's width.
    void fitLine(const wxString& line);

    wxListBox* list_;
};
