#pragma once
// "Edit QVRole": one role: its name, the area rights the dialog offers, the two
// initialisation rights, the server's own rights (typing into its keyboard, sending text
// messages, changing the race's set-up files and role lists), and the role's listing list:
// the race's listings moved between "Allowed files" and "Hidden files". OK writes the list
// (when it is not empty) under the role's name.

#include "server/roles_table.h"

#include <wx/wx.h>

class QVRoleDialog : public wxDialog {
public:
    static constexpr int IDC_ACCESS_LABEL = 101;
    static constexpr int IDC_NAME = 102;
    static constexpr int IDC_ENTER_ACCESS = 112;
    static constexpr int IDC_ENTER_EDIT = 113;
    static constexpr int IDC_ENTER_CREATE = 114;
    static constexpr int IDC_BROWSE_ACCESS = 116;
    static constexpr int IDC_BROWSE_EDIT = 118;
    static constexpr int IDC_BROWSE_DELETE = 119;
    static constexpr int IDC_LISTINGS_ACCESS = 120;
    static constexpr int IDC_LISTINGS_EDIT = 121;
    static constexpr int IDC_LISTINGS_CREATE = 122;
    static constexpr int IDC_RESULTS_ACCESS = 124;
    static constexpr int IDC_INIT_TIMERS = 109;
    static constexpr int IDC_INIT_RESULTS = 128;
    static constexpr int IDC_TYPE_KEYS = 137;
    static constexpr int IDC_SEND_SMS = 138;
    static constexpr int IDC_ADMINISTER = 139;
    static constexpr int IDC_ALLOWED = 129;
    static constexpr int IDC_HIDDEN = 130;
    static constexpr int IDC_HIDE = 133;
    static constexpr int IDC_ALLOW = 134;
    static constexpr int IDC_MARK_ALLOWED = 135;
    static constexpr int IDC_MARK_HIDDEN = 136;
    static constexpr int IDC_HELP = 9;

    QVRoleDialog(wxWindow* parent, RoleRecord& role);

    wxListBox* allowed() const { return allowed_; }
    wxListBox* hidden() const { return hidden_; }
    wxTextCtrl* nameEdit() const { return name_; }
    wxCheckBox* box(int id) const;

private:
    void CmOk(wxCommandEvent&);
    void CmHide(wxCommandEvent&) { move(hidden_, allowed_); }
    void CmAllow(wxCommandEvent&) { move(allowed_, hidden_); }
    void CmMarkAllowed(wxCommandEvent&) { markAll(allowed_); }
    void CmMarkHidden(wxCommandEvent&) { markAll(hidden_); }
    void EvEnterCreate(wxCommandEvent&);
    void EvListingsCreate(wxCommandEvent&);
    void CmHelp(wxCommandEvent&);
    // Moves the selected entries of `from`, last first, to `to`.
    void move(wxListBox* to, wxListBox* from);
    // Selects every entry when none is selected, else none.
    static void markAll(wxListBox* list);

    RoleRecord& role_;
    wxTextCtrl* name_;
    wxListBox* allowed_;
    wxListBox* hidden_;
    wxDECLARE_EVENT_TABLE();
};
