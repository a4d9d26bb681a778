#pragma once
// "Clients": the client workstations connected to the race's server, one line each: the
// client's address, and once it has logged on its logon name and role. A snapshot, taken when
// the dialog opens and on Refresh (the default button: Enter presses it). Modeless.

#include <wx/wx.h>

class ClientsDialog : public wxDialog {
public:
    static constexpr int IDC_LIST = 101;
    static constexpr int IDC_REFRESH = 102;
    static constexpr int IDC_HEADING = 103;

    explicit ClientsDialog(wxWindow* parent);

    wxListBox* list() const { return list_; }
    void fillList();

private:
    void CmRefresh(wxCommandEvent&) { fillList(); }
    void CmCancel(wxCommandEvent&) { Destroy(); }
    void onCharHook(wxKeyEvent& event);

    wxListBox* list_;
    wxDECLARE_EVENT_TABLE();
};
