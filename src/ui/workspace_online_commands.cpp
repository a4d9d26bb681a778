// The online system of the race (Tools / Online system), the "Online" pop-up of the chosen
// system, and the sync-with-server switches of the services.

#include "core/program_parts.h"
#include "ui/base/workspace_state.h"
#include "core/message_boxes.h"
#include "core/sync_switches.h"
#include "ui/workspace.h"
#include "ui/base/command_ids.h"
#include "ui/online/online_menus.h"

#include <memory>

void Workspace::chooseOnlineSystem(int command) {
    const int code = onlineSystemCodeOf(command);
    if (code == 0) return;
    // The RunSignUp profile of the race is read again before it is chosen.
    if (code == kOnlineSystemRunSignUp) programParts().loadOnlineProfile();
    raceState().onlineSystem = code;
    refreshMenuChecks();
    clearSyncSwitches();
}

void Workspace::CmOnlineSystemActive(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemActiveWorks(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemCTLive(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemESEO(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemEventbrite(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemGetMeRegistered(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemLightbox(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemMyLaps(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemPellmark(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemRTRT(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemRaceEntry(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemRaceIt(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemRunSignUp(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemRunSignUpAlias(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemSignMeUp(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemSms(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemTFRRS(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemTheDriven(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemXact(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemZapEvent(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Workspace::CmOnlineSystemimATHLETE(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }

wxMenu* Workspace::buildOnlineMenu() const {
    const WorkspaceState& state = workspaceState();
    const int code = raceState().onlineSystem;
    wxMenu* menu = buildPopupMenu(onlineSystemEntry(code).popup);
    if (!menu) return nullptr;
    auto mark = [menu](int id, bool on) {
        if (wxMenuItem* item = menu->FindItem(id); item && item->IsCheckable()) item->Check(on);
    };
    if (code == kOnlineSystemRunSignUp) mark(CM_QUORAVEL_RESULTS_NOTIFICATIONS, state.notifications);
    if (code == kOnlineSystemXact) mark(CM_XACT_SYNC_TOGGLE, raceState().sync.xact);
    return menu;
}

void Workspace::CmOnlineMenu(wxCommandEvent&) {
    if (raceState().onlineSystem < 1) {
        infoBox("You have not picked an online system.\nGo to Tools/Online Systems.");
        return;
    }
    std::unique_ptr<wxMenu> menu(buildOnlineMenu());
    if (menu) trackMenu(*menu, wxDefaultPosition);
}

void Workspace::syncToggle(SyncService service) {
    toggleSyncSwitch(service);
    refreshMenuChecks();
    // ChronoTrack Live and RTRT do not repaint.
    if (service != SyncService::CtLive && service != SyncService::Rtrt) Refresh();
}

void Workspace::CmCTLiveSyncToggle(wxCommandEvent&) { syncToggle(SyncService::CtLive); }
void Workspace::CmRunSignUpSyncToggle(wxCommandEvent&) { syncToggle(SyncService::RunSignUp); }
void Workspace::CmQuoravelResultsSyncToggle(wxCommandEvent&) { syncToggle(SyncService::Results); }
void Workspace::CmZapEventSyncToggle(wxCommandEvent&) { syncToggle(SyncService::ZapEvent); }
void Workspace::CmXactSyncToggle(wxCommandEvent&) { syncToggle(SyncService::Xact); }
void Workspace::CmRTRTSyncToggle(wxCommandEvent&) { syncToggle(SyncService::Rtrt); }

void Workspace::CmRunSignUpOptionToggle(wxCommandEvent&) {
    workspaceState().runSignUpOption = !workspaceState().runSignUpOption;
    refreshMenuChecks();
    Refresh();
}
