#pragma once
// The two questions on the workstation's way to a server: ConnectDialog asks for the server's
// address and port, LogonDialog for a log-on name and password. Each is modal, built by its
// caller on the stack; the caller reads only whether it ended with OK, and the values through
// the references it passed.

#include <string>
#include <wx/wx.h>

class ConnectDialog : public wxDialog {
public:
    // The dialog edits the address and port it is given; OK only with both set.
    ConnectDialog(wxWindow* parent, std::string& address, int& port);

    enum { IDC_ADDRESS = 1102, IDC_PORT = 1104 };

private:
    void CmOk(wxCommandEvent&);
    void CmHelp(wxCommandEvent&) {}

    std::string& address_;
    int& port_;
    wxTextCtrl* addressEdit_;
    wxTextCtrl* portEdit_;

    wxDECLARE_EVENT_TABLE();
};

class LogonDialog : public wxDialog {
public:
    // Offers the name last confirmed ("Quoravel login"), else the name given; the password
    // always starts empty. OK stores both and saves the name (never the password).
    LogonDialog(wxWindow* parent, std::string& name, std::string& password);

    enum { IDC_LOGIN = 102, IDC_PASSWORD = 104 };

private:
    void CmOk(wxCommandEvent&);
    void CmHelp(wxCommandEvent&);

    std::string& name_;
    std::string& password_;
    wxTextCtrl* nameEdit_;
    wxTextCtrl* passwordEdit_;

    wxDECLARE_EVENT_TABLE();
};
