#pragma once
// "Select Event": every event of the race in list order. OK stores the selected line's
// index from 0 in the result (-1 when no line is selected); the all-events button stores -1
// and ends the dialog as OK does; Cancel leaves the result.

#include <wx/wx.h>

#include <optional>
#include <string>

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

// Asks for an event with the dialog (without the all-events button), from any thread: the
// chosen line from 0, -1 when none was selected, nullopt when cancelled.
std::optional<int> chooseEventWithDialog(const std::string& caption);
