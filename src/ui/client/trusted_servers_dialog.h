#pragma once
// Tools > "Trusted servers ...": the servers whose certificates this workstation trusts, each
// with its fingerprint, and Forget, which asks first and then removes the selected server's
// certificate, so that a server set up again can be trusted anew at the next connection.

#include <wx/wx.h>

class TrustedServersDialog : public wxDialog {
public:
    enum { IDC_SERVERS = 101, IDC_FORGET = 102 };

    explicit TrustedServersDialog(wxWindow* parent);

private:
    void fill();
    void CmForget(wxCommandEvent&);
    void enableForget(wxUpdateUIEvent& event);

    wxListBox* servers_;
};
