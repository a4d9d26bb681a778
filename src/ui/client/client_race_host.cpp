#include "ui/client/workstation.h"

#include "ui/base/command_ids.h"

#include <memory>

void Workstation::openEnter(int record) {
    if (workspace_) workspace_->openEnter(record);
}

void Workstation::startCloseTimer() { closeTimer_.StartOnce(100); }

void Workstation::raceCommand(int id) {
    if (workspace_) workspace_->runCommand(id);
}

void Workstation::trackPopup(wxMenu& menu, wxPoint at) {
    // The items take their state from the frame's enablers, as the menu bar's do.
    menu.UpdateUI(frame_->GetEventHandler());
    wxWindow* area = frame_->GetClientWindow() ? static_cast<wxWindow*>(frame_->GetClientWindow()) : frame_;
    const int chosen = area->GetPopupMenuSelectionFromUser(menu, at);
    if (chosen != wxID_NONE) raceCommand(chosen);
}

void Workstation::showInitializeMenu() {
    std::unique_ptr<wxMenu> menu(Workstation::newInitializeMenu());
    trackPopup(*menu, wxPoint(250, 0));
}

void Workstation::showMiscellaneousMenu() {
    wxMenu menu;
    menu.Append(CM_VIEW_MERGE_PROB, "View MergeProb.txt file");
    menu.Append(CM_EDIT_EVENTS_MAPPING, "Edit events_mapping.ini");
    menu.Append(CM_VIEW_GUNTIME, "View Guntime.ini");
    trackPopup(menu, wxPoint(320, 0));
}
