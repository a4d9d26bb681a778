#pragma once
// "Select Event": every event of the race in list order. OK stores the selected line's
// index from 0 in the result (-1 when no line is selected); the all-events button stores -1
// and ends the dialog as OK does; Cancel leaves the result.

#include <wx/wx.h>

class GetEvent : public wxDialog {
public:
    static constexpr int IDC_ALL_EVENTS = 101;

    GetEvent(wxWindow* parent, int& result, bool offerAll);

    wxListBox* list() const { return list_; }

private:
    void CmOk(wxCommandEvent&);
    void CmAllEvents(wxCommandEvent&);

    int& result_;
    wxListBox* list_;
};
