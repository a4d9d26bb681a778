/*
 * Turns menu commands, typed letters and the characters sent by key buttons into work for the
 * Workspace. Letters meet in keyCommand, whichever event brought them. Browse, listings and
 * results go on as menu commands through toClient, while data entry, the two menus and closing are
 * direct calls. The Workspace is held by reference, so it must outlive this window.
 */
#include "ui/master_window.h"

#include "core/event_log.h"
#include "core/help.h"
#include "core/race_keys.h"
#include "ui/command_ids.h"
#include "ui/workspace.h"


// clang-format off
wxBEGIN_EVENT_TABLE(MasterWindow, wxWindow)
    EVT_MENU(CM_ENTER_EDIT_NAMES, MasterWindow::CmEnterEditNames)
    EVT_MENU(CM_RESULTS, MasterWindow::CmResults)
    EVT_MENU(CM_REPORTS, MasterWindow::CmListings)
    EVT_MENU(CM_BROWSE_DATABASE, MasterWindow::CmBrowseDatabase)
    EVT_SIZE(MasterWindow::EvSize)
    EVT_MENU(CM_HELP_KEY, MasterWindow::CmHelp)
    EVT_COMMAND(wxID_ANY, EVT_BUTTON_CHAR, MasterWindow::EvButtonChar)
    EVT_UPDATE_UI(CM_FILE_PRINT, MasterWindow::CeDisable)
    EVT_CHAR(MasterWindow::EvChar)
wxEND_EVENT_TABLE()
// clang-format on

MasterWindow::MasterWindow(wxWindow* parent, Workspace& workspace)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(0, 0)), workspace_(workspace) {
    logWrite(LOG_TRACE, "MasterWindow::MasterWindow", __LINE__, "__ CONSTRUCTOR __");
    // A wxWindow is shown as soon as it is made, so this one has to be hidden explicitly.
    Hide();
}

MasterWindow::~MasterWindow() { logWrite(LOG_TRACE, "MasterWindow::~MasterWindow", __LINE__, "__ DESTRUCTOR __"); }

bool MasterWindow::handlesCommand(int id) const { return eventTableHasCommand(GetEventTable(), id); }

// The event is offered to the Workspace alone and does not climb to its parents. The frame offers
// commands to this window first, so a climbing event could come straight back here.
void MasterWindow::toClient(int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(this);
    workspace_.ProcessWindowEventLocally(command);
}

void MasterWindow::CmEnterEditNames(wxCommandEvent&) { workspace_.openEnter(-1); }
void MasterWindow::CmResults(wxCommandEvent&) { toClient(CM_RESULTS); }
void MasterWindow::CmListings(wxCommandEvent&) { toClient(CM_REPORTS); }
void MasterWindow::CmBrowseDatabase(wxCommandEvent&) { toClient(CM_BROWSE_DATABASE); }
void MasterWindow::CmHelp(wxCommandEvent&) { showHelpTopic(1151); }
void MasterWindow::CeDisable(wxUpdateUIEvent& ce) { ce.Enable(false); }

void MasterWindow::EvSize(wxSizeEvent& event) {
    logWrite(LOG_TRACE, "MasterWindow::EvSize", __LINE__, "__ START OF THE METHOD __");
    event.Skip();
    Refresh();
}

void MasterWindow::EvChar(wxKeyEvent& event) {
    event.Skip();
    // A key without a character, such as F1, has no Unicode value and is passed by its key code; a
    // typed "b" arrives as 98.
    keyCommand(event.GetUnicodeKey() != WXK_NONE ? static_cast<int>(event.GetUnicodeKey()) : event.GetKeyCode());
}

void MasterWindow::EvButtonChar(wxCommandEvent& event) { keyCommand(event.GetInt()); }

void MasterWindow::keyCommand(int key) {
    // The server's own race window holds every right.
    switch (raceKeyFor(key, protocol::RoleRecord())) {
    case RaceKey::Browse: toClient(CM_BROWSE_DATABASE); break;
    case RaceKey::EnterNames: workspace_.openEnter(-1); break;
    case RaceKey::InitializeMenu: workspace_.showInitializeMenu(); break;
    case RaceKey::Listings: toClient(CM_REPORTS); break;
    case RaceKey::MiscMenu: workspace_.showMiscellaneousMenu(); break;
    // Only the timer is started, so this key handler returns before the race closes.
    case RaceKey::Close: workspace_.startCloseTimer(); break;
    case RaceKey::Results: toClient(CM_RESULTS); break;
    case RaceKey::None: break;
    }
}
