/*
 * Turns menu commands and typed keys into calls on the host. Menu commands arrive through the
 * event table; characters arrive from this window (EvChar) or from a KeyButton (EvButtonChar), and
 * both go to keyCommand. That sorts them with raceKeyFor and, for keys that stand for a command,
 * takes the id from raceKeyCommand. The window holds a plain reference to the host, so the host
 * must outlive it.
 */
#include "ui/base/master_window.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/help.h"
#include "core/race_keys.h"
#include "ui/base/command_ids.h"
#include "ui/base/race_window_host.h"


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

MasterWindow::MasterWindow(wxWindow* parent, RaceWindowHost& host)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(0, 0)), host_(host) {
    logWrite(LOG_TRACE, QV_HERE, __LINE__, "__ CONSTRUCTOR __");
    SetName("Master Menu");
    Hide();
}

MasterWindow::~MasterWindow() { logWrite(LOG_TRACE, QV_HERE, __LINE__, "__ DESTRUCTOR __"); }

// Reads the static event table, so a handler attached with Bind would not be counted.
bool MasterWindow::handlesCommand(int id) const { return eventTableHasCommand(GetEventTable(), id); }

// The menu command opens data entry directly, whereas the key for it goes through raceCommand with
// CM_ENTER_EDIT_NAMES.
void MasterWindow::CmEnterEditNames(wxCommandEvent&) { host_.openEnter(-1); }
void MasterWindow::CmResults(wxCommandEvent&) { host_.raceCommand(CM_RESULTS); }
void MasterWindow::CmListings(wxCommandEvent&) { host_.raceCommand(CM_REPORTS); }
void MasterWindow::CmBrowseDatabase(wxCommandEvent&) { host_.raceCommand(CM_BROWSE_DATABASE); }
void MasterWindow::CmHelp(wxCommandEvent&) { showHelpTopic(1151); }
void MasterWindow::CeDisable(wxUpdateUIEvent& ce) { ce.Enable(false); }

void MasterWindow::EvSize(wxSizeEvent& event) {
    logWrite(LOG_TRACE, QV_HERE, __LINE__, "__ START OF THE METHOD __");
    event.Skip();
    Refresh();
}

void MasterWindow::EvChar(wxKeyEvent& event) {
    // Skipped first, so the key also goes on to the default handling, whether or not it is a race
    // key.
    event.Skip();
    (void)keyCommand(event.GetUnicodeKey() != WXK_NONE ? static_cast<int>(event.GetUnicodeKey()) : event.GetKeyCode());
}

void MasterWindow::EvButtonChar(wxCommandEvent& event) { (void)keyCommand(event.GetInt()); }

int raceKeyCommand(int key) {
    switch (raceKeyFor(key)) {
    case RaceKey::Browse: return CM_BROWSE_DATABASE;
    case RaceKey::EnterNames: return CM_ENTER_EDIT_NAMES;
    case RaceKey::InitializeMenu: return CM_INITIALIZE_MENU;
    case RaceKey::Listings: return CM_REPORTS;
    case RaceKey::Results: return CM_RESULTS;
    // None, MiscMenu and Close have no command id; keyCommand deals with them itself.
    default: return 0;
    }
}

bool MasterWindow::keyCommand(int key) {
    switch (raceKeyFor(key)) {
    case RaceKey::None: return false;
    case RaceKey::MiscMenu: host_.showMiscellaneousMenu(); return true;
    case RaceKey::Close: host_.startCloseTimer(); return true;
    // A RaceKey added without a case in raceKeyCommand would send command 0 from here.
    default: host_.raceCommand(raceKeyCommand(key)); return true;
    }
}
