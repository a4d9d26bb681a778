#pragma once
// Initialize/External Timers: eight device lines (four on a workstation) (device, port, event, baud, start or stop,
// TCP, adjust day). OK starts, restarts or stops the rows and stores the lines; a port used
// twice keeps the dialog open. The internal-timer dialog sets or stops the internal clock.

#include "timing/external_timer_lines.h"

#include <wx/wx.h>

class ExternalTimersDialog : public wxDialog {
public:
    explicit ExternalTimersDialog(wxWindow* parent);

    // The controls of line i (0..7), for the tests.
    wxComboBox* device(int i) const { return rows_[static_cast<size_t>(i)].device; }
    wxTextCtrl* port(int i) const { return rows_[static_cast<size_t>(i)].port; }
    wxComboBox* event(int i) const { return rows_[static_cast<size_t>(i)].event; }
    wxComboBox* startStop(int i) const { return rows_[static_cast<size_t>(i)].startStop; }
    wxCheckBox* tcp(int i) const { return rows_[static_cast<size_t>(i)].tcp; }
    wxComboBox* baud(int i) const { return rows_[static_cast<size_t>(i)].baud; }

private:
    void CmOk(wxCommandEvent&);
    void CmTcp(wxCommandEvent&);
    void showBauds();

    struct Row {
        wxComboBox* device;
        wxTextCtrl* port;
        wxComboBox* event;
        wxComboBox* baud;
        wxComboBox* startStop;
        wxCheckBox* tcp;
        wxCheckBox* adjustDay;
    };
    std::array<Row, kDeviceRowCount> rows_{};
};

// The internal clock: Start sets it to the typed time of day from now on, Stop clears it.
class InternalTimerDialog : public wxDialog {
public:
    explicit InternalTimerDialog(wxWindow* parent);

private:
    void CmStart(wxCommandEvent&);
    void CmStop(wxCommandEvent&);
    wxTextCtrl* hour_;
    wxTextCtrl* minute_;
    wxTextCtrl* second_;
};

// Push Button: a push-button row on a COM port, with the internal clock's time of day and
// the event its records go to. Stop only stops the clock.
class PushButtonDialog : public wxDialog {
public:
    explicit PushButtonDialog(wxWindow* parent);

private:
    void CmStart(wxCommandEvent&);
    void CmStop(wxCommandEvent&);
    wxTextCtrl* port_;
    wxTextCtrl* hour_;
    wxTextCtrl* minute_;
    wxTextCtrl* second_;
    wxComboBox* event_;
};
