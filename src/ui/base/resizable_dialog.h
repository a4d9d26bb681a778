#pragma once
// A dialog the user can resize: its controls follow its edges by layout rules, set up once at
// its first size, and it cannot be made smaller than that first size. It keeps no size or
// position from one opening to the next.
//
// An edge mode says how one edge of a control follows the dialog: kKeep leaves it (or the
// control's width or height) as it is; kFollow keeps its distance from the dialog's right or
// bottom edge; kPercent keeps it at the same whole percentage of the dialog's width or height.
// A left (top) edge that follows moves the control with the width (height) kept.

#include <wx/dialog.h>

#include <vector>

class ResizableDialog : public wxDialog {
public:
    enum EdgeMode { kKeep = 0, kFollow = 1, kPercent = 2 };

    ResizableDialog(wxWindow* parent, const wxString& title, const wxSize& size);

    // The rule of one control, from its place and the dialog's client size at this moment.
    void setLayout(wxWindow* control, EdgeMode left, EdgeMode top, EdgeMode right, EdgeMode bottom);
    void stretchRightBottom(wxWindow* control) { setLayout(control, kKeep, kKeep, kFollow, kFollow); }
    void moveDown(wxWindow* control) { setLayout(control, kKeep, kFollow, kKeep, kKeep); }
    void stretchRight(wxWindow* control) { setLayout(control, kKeep, kKeep, kFollow, kKeep); }
    void moveRight(wxWindow* control) { setLayout(control, kFollow, kKeep, kKeep, kKeep); }
    void moveRightDown(wxWindow* control) { setLayout(control, kFollow, kFollow, kKeep, kKeep); }
    void stretchDown(wxWindow* control) { setLayout(control, kKeep, kKeep, kKeep, kFollow); }

    bool layoutReady() const { return ready_; }

protected:
    // The rules of the controls; the default serves a prompt, a list and OK and Cancel.
    virtual void setupLayout();

    wxWindow* prompt_ = nullptr;
    wxWindow* list_ = nullptr;

private:
    struct Rule {
        wxWindow* control;
        EdgeMode left, top, right, bottom;
        wxRect start;        // the control's place when the rule was set
        wxSize startClient;  // the dialog's client size then
    };
    void initLayout();
    void onSize(wxSizeEvent& event);
    void applyRules();

    std::vector<Rule> rules_;
    bool ready_ = false;
};
