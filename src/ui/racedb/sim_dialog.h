#pragma once
// "Simulate Race Dialog": the number of runners, the race's distance in kilometres and the
// time-of-day offset of a simulated race. OK writes the values back to the caller's
// variables; Cancel leaves them as they were.

#include <wx/wx.h>

class SimDialog : public wxDialog {
public:
    static constexpr int IDC_RUNNERS = 101;
    static constexpr int IDC_DISTANCE = 102;
    static constexpr int IDC_OFFSET = 1032;
    static constexpr int IDC_HELP = 9;

    SimDialog(wxWindow* parent, int& runners, double& km, int& offset);

    // The variables into the edits: distance "%g", runners "%d", offset as HH:MM:SS.
    bool TransferDataToWindow() override;
    // The edits back into the variables; a text that is no number leaves its variable.
    bool TransferDataFromWindow() override;

private:
    void CmHelp(wxCommandEvent&);

    int& runners_;
    double& km_;
    int& offset_;
    wxTextCtrl* runnersEdit_;
    wxTextCtrl* distanceEdit_;
    wxTextCtrl* offsetEdit_;
};
