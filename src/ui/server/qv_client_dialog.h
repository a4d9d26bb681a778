#pragma once
// "Edit QVClient": one client logon: its name, a new password and its role (chosen from the
// roles table or typed). The password is stored hashed, so the field starts empty; left
// empty, the logon keeps its password.

#include "server/clients_table.h"
#include "server/roles_table.h"

#include <wx/wx.h>

class QVClientDialog : public wxDialog {
public:
    static constexpr int IDC_LOGON = 101;
    static constexpr int IDC_PASSWORD = 102;
    static constexpr int IDC_ROLE = 103;
    static constexpr int IDC_HELP = 9;

    QVClientDialog(wxWindow* parent, ClientLogon& logon, const RolesTable& roles);

    wxTextCtrl* logonEdit() const { return logonEdit_; }
    wxTextCtrl* passwordEdit() const { return passwordEdit_; }
    wxComboBox* roleBox() const { return roleBox_; }

private:
    void CmOk(wxCommandEvent&);
    void CmHelp(wxCommandEvent&);

    ClientLogon& logon_;
    wxTextCtrl* logonEdit_;
    wxTextCtrl* passwordEdit_;
    wxComboBox* roleBox_;
    wxDECLARE_EVENT_TABLE();
};
