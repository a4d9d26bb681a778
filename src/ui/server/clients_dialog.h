#pragma once
// "Clients": the client workstations connected to the race's server, one line each: the
// client's address, and once it has logged on its logon name and role. A snapshot, taken when
// the dialog opens and on Refresh (the default button: Enter presses it). Modeless.
// "Accept plain-text clients" switches whether workstations that do not speak TLS are served
// from their next connection on; "Connections per logon" sets how many connections one logon
// may hold, taken by each log-on from then on (the connections held stay). Both are saved for
// the next start.

#include <wx/spinctrl.h>
#include <wx/wx.h>

class ClientsDialog : public wxDialog {
public:
    static constexpr int IDC_LIST = 101;
    static constexpr int IDC_REFRESH = 102;
    static constexpr int IDC_HEADING = 103;
    static constexpr int IDC_ACCEPT_PLAIN = 104;
    static constexpr int IDC_PER_LOGON = 105;

    explicit ClientsDialog(wxWindow* parent);

    wxListBox* list() const { return list_; }
    void fillList();

private:
    void CmRefresh(wxCommandEvent&) { fillList(); }
    void CmCancel(wxCommandEvent&) { Destroy(); }
    void onCharHook(wxKeyEvent& event);
    void CmAcceptPlain(wxCommandEvent& event);
    void CmPerLogon(wxSpinEvent&) { takePerLogon(); }
    // The count typed or spun in "Connections per logon", for the server and the next start,
    // when it changed.
    void takePerLogon();

    wxListBox* list_;
    wxSpinCtrl* perLogon_;
    wxDECLARE_EVENT_TABLE();
};
