#include "ui/client/client_race_window.h"

#include "core/race_keys.h"
#include "core/event_log.h"
#include "ui/command_ids.h"

ClientRaceWindow::ClientRaceWindow(wxWindow* parent, protocol::RoleRecord role, std::function<void()> closeSoon)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(0, 0)),
      role_(std::move(role)),
      closeSoon_(std::move(closeSoon)) {
    SetName("Master Menu");
    Hide();
}

ClientRaceWindow::~ClientRaceWindow() {
    logWrite(LOG_TRACE, "ClientRaceWindow::~ClientRaceWindow", __LINE__, "__ DESTRUCTOR __");
}

void ClientRaceWindow::toFrame(int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(this);
    wxPostEvent(GetParent(), command);
}

bool ClientRaceWindow::keyCommand(int key) {
    switch (raceKeyFor(key, role_)) {
    case RaceKey::Browse: toFrame(CM_BROWSE_DATABASE); return true;
    case RaceKey::EnterNames: toFrame(CM_ENTER_EDIT_NAMES); return true;
    case RaceKey::Listings: toFrame(CM_REPORTS); return true;
    case RaceKey::Results: toFrame(CM_RESULTS); return true;
    case RaceKey::Close:
        if (closeSoon_) closeSoon_();
        return true;
    case RaceKey::InitializeMenu:
    case RaceKey::MiscMenu:
    case RaceKey::None: return false;
    }
    return false;
}
