#pragma once
// The MDI child frame of every work window. The window that opens a work window makes the
// frame first, then the work window inside it (setWorkWindow), and chooses the frame's
// caption, placement, menu resource and icon. Menu and tool-bar commands reach the work
// window before the frame; closing the frame asks the work window first. The keyboard focus
// never rests on the frame itself: a frame given the focus (a window manager activating the
// main window, a tab chosen) hands it to the control of its work window that had it last, and
// a key that comes before it has goes there too.

#include "ui/base/child_owner.h"
#include "ui/base/work_window.h"

#include <string>
#include <wx/mdi.h>

// Sent to the parent frame (ProcessWindowEvent) by a new work window, before it is shown.
wxDECLARE_EVENT(EVT_WORK_WINDOW_MADE, wxCommandEvent);

class Child : public wxMDIChildFrame {
public:
    Child(wxMDIParentFrame* parent, const wxString& caption);
    ~Child() override;

    // The work window that fills the frame; null makes an empty text editor the work window.
    void setWorkWindow(wxWindow* window, WorkWindow* work);
    wxWindow* workWindow() const { return window_; }

    // The menu resource merged into the main menu bar while the frame is active; 0: none.
    int menuResource = 0;

    // Asks the work window.
    bool CanClose();
    // True when the frame or its work window answers the command.
    bool handlesCommand(int id) const;
    const std::string& caption() const { return caption_; }
    // Gives the focus to the control that had it last, else to the work window.
    void focusWorkWindow();

protected:
    bool TryBefore(wxEvent& event) override;

private:
    void onClose(wxCloseEvent& event);
    void onActivate(wxActivateEvent& event);
    void onFocus(wxFocusEvent& event);
    void onChildFocus(wxChildFocusEvent& event);
    void onCharHook(wxKeyEvent& event);
    void onChar(wxKeyEvent& event);

    std::string caption_;
    wxWindow* window_ = nullptr;
    WorkWindow* work_ = nullptr;
    wxWeakRef<wxWindow> lastFocus_;
    bool handedOn_ = false;  // the focus was handed on and no control has taken it since
};
