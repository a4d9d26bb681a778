#pragma once
// The window of the open race ("Master Menu"), in both programs. It shows nothing and stays
// hidden while the race is open; while no work window is active, the menu and tool-bar
// commands and the race keys reach it first. It hands them on to its host, the main window.
// The keys that open a work window follow the role: QVServer's has every right, a
// workstation's is the one the server gave at log-on.

#include "core/protocol/role_record.h"
#include "ui/base/key_button.h"
#include "ui/base/work_window.h"

#include <wx/wx.h>

class RaceWindowHost;

class MasterWindow : public wxWindow, public WorkWindow {
public:
    MasterWindow(wxWindow* parent, RaceWindowHost& host, protocol::RoleRecord role);
    ~MasterWindow() override;

    bool handlesCommand(int id) const override;
    // The letter keys: B browse, E data entry, I Initialize menu, L listings, M Miscellaneous
    // menu, Q close the race (after the host's 100 ms timer), R results. True when the key was
    // a race key the role allows.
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
    protocol::RoleRecord role_;

    wxDECLARE_EVENT_TABLE();
};
