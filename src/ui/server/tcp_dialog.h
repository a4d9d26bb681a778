#pragma once
// "TCP Connections": the device rows of the external timers with their ports and events,
// and the devices connected to each row that listens. Modeless; filled when it opens and on
// Refresh.

#include <wx/wx.h>

class TCPDialog : public wxDialog {
public:
    static constexpr int IDC_LIST = 101;
    static constexpr int IDC_REFRESH = 102;
    static constexpr int IDC_DEVICE = 103;
    static constexpr int IDC_COLUMNS = 104;

    explicit TCPDialog(wxWindow* parent);

    wxListBox* list() const { return list_; }
    void CmRefresh(wxCommandEvent&);
    void CmRefresh();

private:
    void CmCancel(wxCommandEvent&);

    wxListBox* list_;
    wxDECLARE_EVENT_TABLE();
};
