#pragma once
// The credential dialog of the online services: a login and a password of up to 80
// characters, filled from the settings of the service its title names. OK stores both,
// Cancel (or Esc) stores nothing, Help opens the service's help page and keeps the dialog.

#include <wx/wx.h>

#include <string>

class ActiveDialog : public wxDialog {
public:
    static constexpr int IDC_LOGIN = 102;
    static constexpr int IDC_PASSWORD = 104;
    static constexpr int IDC_HELP = 9;
    static constexpr int kFieldLength = 80;

    // The title names the service: "SMS Registration" keeps "SMS login" and "SMS password".
    ActiveDialog(wxWindow* parent, const std::string& title);

    wxTextCtrl* loginEdit() const { return loginEdit_; }
    wxTextCtrl* passwordEdit() const { return passwordEdit_; }

    // Shows the dialog modally; wxID_OK or wxID_CANCEL.
    int Execute() { return ShowModal(); }

private:
    void CmOk(wxCommandEvent&);
    void CmHelp(wxCommandEvent&);

    const char* loginValue_ = nullptr;
    const char* passwordValue_ = nullptr;
    wxTextCtrl* loginEdit_;
    wxTextCtrl* passwordEdit_;
    wxDECLARE_EVENT_TABLE();
};
