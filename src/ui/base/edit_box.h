#pragma once
// The one-line edit box of the program's windows (search boxes, the results editor's command
// line) and the base of the in-place cell editor. It shows its text in the system fixed font
// without a border and starts in overwrite mode; Insert toggles the mode, which only changes
// the "INS"/"OVR" indicator of the status bar (typed characters are inserted in both modes).
// Right at the end of the text appends a blank. Enter sends the owner the commands 19099 and
// then 13. The editing keys (Left, Right, Home, End, Delete, Backspace) stay in the box; any
// other key goes on as usual (to the owner's key handling, then to the box itself).

#include <wx/textctrl.h>

class EditBox : public wxTextCtrl {
public:
    // Commands that the box sends its owner.
    static constexpr int kCmEnter = 13;
    static constexpr int kCmUp = 38;
    static constexpr int kCmDown = 40;
    static constexpr int kCmEditCancelled = 19099;

    // textLimit: the characters that can be typed plus 1 (0: no limit).
    EditBox(wxWindow* owner, int id, const wxString& text, const wxPoint& position, const wxSize& size, int textLimit);

    bool insertMode() const { return insert_; }
    // The start of the selection (the caret).
    long caretPos() const { return GetInsertionPoint(); }
    void setCaretPos(long position) { SetSelection(position, position); }

protected:
    // Sends the owner the command (answered by the owner's own table only); true when answered.
    bool sendOwner(int id);
    // A key pressed in the box; true when it was used up.
    virtual bool key(int code, bool control, bool alt);

    wxWindow* owner_;

private:
    void EvCharHook(wxKeyEvent& event);
    void EvSetFocus(wxFocusEvent& event);
    // Left, Right, Home, End, Delete and Backspace: handled by the box alone.
    static bool isEditingKey(const wxKeyEvent& event);
    // Writes "INS" or "OVR" into the status bar's insert pane.
    void showInsertMode();

    bool insert_ = false;
};
