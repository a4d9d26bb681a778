#pragma once
// The window of the open race ("Master Menu"), in both programs. It shows nothing and stays
// hidden while the race is open; while no work window is active, the menu and tool-bar
// commands and the race keys reach it first. It hands them on to its host, the main window,
// whose command table asks the program's rights.

#include "ui/base/key_button.h"
#include "ui/base/work_window.h"

#include <wx/wx.h>

class RaceWindowHost;

// The command of the main window's table that a race key runs (B, E, I, L, R); 0 for M, Q and
// a key that is no race key.
int raceKeyCommand(int key);

class MasterWindow : public wxWindow, public WorkWindow {
public:
    MasterWindow(wxWindow* parent, RaceWindowHost& host);
    ~MasterWindow() override;

    bool handlesCommand(int id) const override;
    // The letter keys: B browse, E data entry, I Initialize menu, L listings, M Miscellaneous
    // menu, Q close the race (after the host's 100 ms timer), R results. True when the key was
    // a race key: its command ran, or the host refused it.
    bool keyCommand(int key);

private:
    void CmEnterEditNames(wxCommandEvent&);
    void CmResults(wxCommandEvent&);
    void CmListings(wxCommandEvent&);
    void CmBrowseDatabase(wxCommandEvent&);
    void CmHelp(wxCommandEvent&);
    void CeDisable(wxUpdateUIEvent& ce);
    void EvSize(wxSizeEvent& event);
    void EvChar(wxKeyEvent& event);
    void EvButtonChar(wxCommandEvent& event);

    RaceWindowHost& host_;

    wxDECLARE_EVENT_TABLE();
};
