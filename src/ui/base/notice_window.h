#pragma once
// The notices: what the program tells the user without waiting for an answer (a device that
// cannot be reached, a read with a time it cannot take). One window collects them, each with
// the time it came, and shows itself without taking the keyboard focus; OK (or Esc or Enter,
// once the person turned to it) empties and hides it. It never holds up anything. Its title is
// the kind of the newest notice ("External Timers", or the program's name); a line of another
// kind than the program's names its kind.

#include <wx/wx.h>

class NoticeWindow : public wxDialog {
public:
    // The program's own notices have its name (`general`) as their kind.
    NoticeWindow(wxWindow* parent, const wxString& general);

    // Adds the text as the newest notice, of its kind, and shows the window (not activated).
    void add(const wxString& kind, const wxString& text);
    // The notices shown, oldest first.
    wxArrayString notices() const;
    wxListBox* list() const { return list_; }

private:
    void CmOk(wxCommandEvent&);
    // The window grows to show the line whole, up to most of the screen's width.
    void fitLine(const wxString& line);

    wxListBox* list_;
    const wxString general_;
};
