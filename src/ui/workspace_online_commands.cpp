// The "Online" pop-up of the race's online system (the commands on it are ui/online's).

#include "ui/base/workspace_state.h"
#include "core/message_boxes.h"
#include "ui/workspace.h"
#include "ui/base/command_ids.h"
#include "ui/online/online_menus.h"

#include <memory>

// Builds the pop-up of the race's online system, with check marks taken from the current switches
// at each call, and shows it on command. The result is null when the system has no pop-up;
// otherwise the caller owns the menu.
wxMenu* Workspace::buildOnlineMenu() const {
    const WorkspaceState& state = workspaceState();
    const int code = raceState().onlineSystem;
    wxMenu* menu = buildPopupMenu(onlineSystemEntry(code).popup);
    if (!menu) return nullptr;
    auto mark = [menu](int id, bool on) {
        // An item that is absent or not checkable is passed over, since Check may be used on
        // checkable items alone.
        if (wxMenuItem* item = menu->FindItem(id); item && item->IsCheckable()) item->Check(on);
    };
    if (code == kOnlineSystemRunSignUp) mark(CM_QUORAVEL_RESULTS_NOTIFICATIONS, state.notifications);
    if (code == kOnlineSystemXact) mark(CM_XACT_SYNC_TOGGLE, raceState().sync.xact);
    return menu;
}

void Workspace::CmOnlineMenu(wxCommandEvent&) {
    // Codes below 1 mean that no system is chosen.
    if (raceState().onlineSystem < 1) {
        infoBox("You have not picked an online system.\nGo to Tools/Online Systems.");
        return;
    }
    std::unique_ptr<wxMenu> menu(buildOnlineMenu());
    if (menu) trackMenu(*menu, wxDefaultPosition);
}
