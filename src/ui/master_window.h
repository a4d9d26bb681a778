#pragma once
// The window of the open race. It shows nothing and stays hidden while the race is open;
// while no work window is active, the menu and tool-bar commands reach it first. It hands its
// commands and one-letter keys on to the Workspace.

#include "ui/key_button.h"
#include "ui/work_window.h"

#include <wx/wx.h>

class Workspace;

class MasterWindow : public wxWindow, public WorkWindow {
public:
    MasterWindow(wxWindow* parent, Workspace& workspace);
    ~MasterWindow() override;

    bool handlesCommand(int id) const override;
    // The letter keys: B browse, E data entry, I Initialize menu, L listings, M Miscellaneous
    // menu, Q close the race (after the Workspace's 100 ms timer), R results.
    void keyCommand(int key);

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
    // Sends a command to the Workspace.
    void toClient(int id);

    Workspace& workspace_;

    wxDECLARE_EVENT_TABLE();
};
