// The online system of the race (Tools / Online system), the "Online" pop-up of the chosen
// system, and the sync-with-server switches of the services.

#include "core/program_parts.h"
#include "core/client_state.h"
#include "core/message_boxes.h"
#include "core/sync_switches.h"
#include "ui/client.h"
#include "ui/command_ids.h"
#include "ui/online_menus.h"

#include <memory>

void Client::chooseOnlineSystem(int command) {
    const int code = onlineSystemCodeOf(command);
    if (code == 0) return;
    // The RunSignUp profile of the race is read again before it is chosen.
    if (code == kOnlineSystemRunSignUp) programParts().loadOnlineProfile();
    clientState().onlineSystem = code;
    refreshMenuChecks();
    clearSyncSwitches();
}

void Client::CmOnlineSystemActive(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemActiveWorks(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemCTLive(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemESEO(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemEventbrite(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemGetMeRegistered(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemLightbox(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemMyLaps(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemPellmark(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemRTRT(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemRaceEntry(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemRaceIt(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemRunSignUp(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemRunSignUpAlias(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemSignMeUp(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemSms(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemTFRRS(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemTheDriven(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemXact(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemZapEvent(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }
void Client::CmOnlineSystemimATHLETE(wxCommandEvent& e) { chooseOnlineSystem(e.GetId()); }

wxMenu* Client::buildOnlineMenu() const {
    const ClientState& state = clientState();
    const int code = state.onlineSystem;
    wxMenu* menu = buildPopupMenu(onlineSystemEntry(code).popup);
    if (!menu) return nullptr;
    auto mark = [menu](int id, bool on) {
        if (wxMenuItem* item = menu->FindItem(id); item && item->IsCheckable()) item->Check(on);
    };
    if (code == kOnlineSystemRunSignUp) mark(CM_QUORAVEL_RESULTS_NOTIFICATIONS, state.notifications);
    if (code == kOnlineSystemXact) mark(CM_XACT_SYNC_TOGGLE, state.sync.xact);
    return menu;
}

void Client::CmOnlineMenu(wxCommandEvent&) {
    if (clientState().onlineSystem < 1) {
        infoBox("You have not picked an online system.\nGo to Tools/Online Systems.");
        return;
    }
    std::unique_ptr<wxMenu> menu(buildOnlineMenu());
    if (menu) trackMenu(*menu, wxDefaultPosition);
}

void Client::syncToggle(SyncService service) {
    toggleSyncSwitch(service);
    refreshMenuChecks();
    // ChronoTrack Live and RTRT do not repaint.
    if (service != SyncService::CtLive && service != SyncService::Rtrt) Refresh();
}

void Client::CmCTLiveSyncToggle(wxCommandEvent&) { syncToggle(SyncService::CtLive); }
void Client::CmRunSignUpSyncToggle(wxCommandEvent&) { syncToggle(SyncService::RunSignUp); }
void Client::CmQuoravelResultsSyncToggle(wxCommandEvent&) { syncToggle(SyncService::Results); }
void Client::CmZapEventSyncToggle(wxCommandEvent&) { syncToggle(SyncService::ZapEvent); }
void Client::CmXactSyncToggle(wxCommandEvent&) { syncToggle(SyncService::Xact); }
void Client::CmRTRTSyncToggle(wxCommandEvent&) { syncToggle(SyncService::Rtrt); }

void Client::CmRunSignUpOptionToggle(wxCommandEvent&) {
    clientState().runSignUpOption = !clientState().runSignUpOption;
    refreshMenuChecks();
    Refresh();
}
