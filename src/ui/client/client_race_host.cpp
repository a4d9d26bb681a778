#include "ui/client/client_main_frame.h"

#include "ui/base/command_ids.h"

#include <memory>

void ClientMainFrame::openEnter(int record) {
    if (record < 0) raceCommand(CM_ENTER_EDIT_NAMES);
    else openEntryAt(record);
}

void ClientMainFrame::startCloseTimer() { closeTimer_.StartOnce(100); }

void ClientMainFrame::raceCommand(int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(this);
    ProcessWindowEventLocally(command);
}

void ClientMainFrame::trackPopup(wxMenu& menu, wxPoint at) {
    // The items take their state from the frame's enablers, as the menu bar's do.
    menu.UpdateUI(GetEventHandler());
    wxWindow* area = GetClientWindow() ? static_cast<wxWindow*>(GetClientWindow()) : this;
    const int chosen = area->GetPopupMenuSelectionFromUser(menu, at);
    if (chosen != wxID_NONE) raceCommand(chosen);
}

void ClientMainFrame::showInitializeMenu() {
    std::unique_ptr<wxMenu> menu(ClientWorkspaceHost::newInitializeMenu());
    trackPopup(*menu, wxPoint(250, 0));
}

void ClientMainFrame::showMiscellaneousMenu() {
    wxMenu menu;
    menu.Append(CM_VIEW_MERGE_PROB, "View MergeProb.txt file");
    menu.Append(CM_EVENTS_MAPPING, "Edit events_mapping.ini");
    menu.Append(CM_VIEW_GUNTIME_INI, "View Guntime.ini");
    trackPopup(menu, wxPoint(320, 0));
}
