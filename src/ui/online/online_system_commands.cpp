// The online system of the race (Tools / Online system), the sync-with-server switches of the
// services and RunSignUp's option.

#include "core/program_parts.h"
#include "core/race_state.h"
#include "core/sync_switches.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/base/workspace_state.h"
#include "ui/online/online_commands.h"
#include "ui/online/online_menus.h"

#include <wx/window.h>

namespace {

// Stores the system chosen in the menu as the race's code. An id that belongs to no system changes
// nothing, not even the sync switches. There is no test for the system the race already has, so
// choosing it again still clears the switches.
void chooseOnlineSystem(CommandSite& ws, int command) {
    const int code = onlineSystemCodeOf(command);
    if (code == 0) return;
    // The RunSignUp profile of the race is read again before it is chosen.
    if (code == kOnlineSystemRunSignUp) programParts().loadOnlineProfile();
    raceState().onlineSystem = code;
    ws.refreshMenuChecks();
    clearSyncSwitches();
}

// Flips a sync switch (refused for a service that cannot sync here).
void syncToggle(CommandSite& ws, SyncService service) {
    // The switch is flipped before the menu checks are refreshed, so that they can show its new
    // state.
    toggleSyncSwitch(service);
    ws.refreshMenuChecks();
    // ChronoTrack Live and RTRT do not repaint.
    if (service != SyncService::CtLive && service != SyncService::Rtrt) ws.window()->Refresh();
}

void toggleRunSignUpOption(CommandSite& ws) {
    // The option is kept in the workspace state, not in the race state that holds the online
    // system.
    workspaceState().runSignUpOption = !workspaceState().runSignUpOption;
    ws.refreshMenuChecks();
    ws.window()->Refresh();
}

}  // namespace

// Registers the handlers for the system items, the sync switches and the RunSignUp option. The
// small factories capture the id or service by value, because the handlers run after this function
// has returned.
void addOnlineSystemCommands(CommandTable& table) {
    // Each Tools / Online system item chooses the system of its id.
    const auto choose = [](int id) { return [id](CommandSite& ws) { chooseOnlineSystem(ws, id); }; };
    // The twenty different commands of kSystems and the RunSignUp alias are added one by one; a
    // new system needs its line here too, or its item has no handler.
    table.add(CM_ONLINE_SYSTEM_CT_LIVE, choose(CM_ONLINE_SYSTEM_CT_LIVE));
    table.add(CM_ONLINE_SYSTEM_ACTIVE, choose(CM_ONLINE_SYSTEM_ACTIVE));
    table.add(CM_ONLINE_SYSTEM_RACE_IT, choose(CM_ONLINE_SYSTEM_RACE_IT));
    // The alias and CM_ONLINE_SYSTEM_RUN_SIGN_UP further down both end in code 17.
    table.add(CM_ONLINE_SYSTEM_RUN_SIGN_UP_ALIAS, choose(CM_ONLINE_SYSTEM_RUN_SIGN_UP_ALIAS));
    table.add(CM_ONLINE_SYSTEM_RTRT, choose(CM_ONLINE_SYSTEM_RTRT));
    table.add(CM_ONLINE_SYSTEM_SMS, choose(CM_ONLINE_SYSTEM_SMS));
    table.add(CM_ONLINE_SYSTEM_XACT, choose(CM_ONLINE_SYSTEM_XACT));
    table.add(CM_ONLINE_SYSTEM_ZAP_EVENT, choose(CM_ONLINE_SYSTEM_ZAP_EVENT));
    table.add(CM_ONLINE_SYSTEM_EVENTBRITE, choose(CM_ONLINE_SYSTEM_EVENTBRITE));
    table.add(CM_ONLINE_SYSTEM_SIGN_ME_UP, choose(CM_ONLINE_SYSTEM_SIGN_ME_UP));
    table.add(CM_ONLINE_SYSTEM_THE_DRIVEN, choose(CM_ONLINE_SYSTEM_THE_DRIVEN));
    table.add(CM_ONLINE_SYSTEM_ACTIVE_WORKS, choose(CM_ONLINE_SYSTEM_ACTIVE_WORKS));
    table.add(CM_ONLINE_SYSTEM_RACE_ENTRY, choose(CM_ONLINE_SYSTEM_RACE_ENTRY));
    table.add(CM_ONLINE_SYSTEM_PELLMARK, choose(CM_ONLINE_SYSTEM_PELLMARK));
    table.add(CM_ONLINE_SYSTEM_IMATHLETE, choose(CM_ONLINE_SYSTEM_IMATHLETE));
    table.add(CM_ONLINE_SYSTEM_MY_LAPS, choose(CM_ONLINE_SYSTEM_MY_LAPS));
    table.add(CM_ONLINE_SYSTEM_TFRRS, choose(CM_ONLINE_SYSTEM_TFRRS));
    table.add(CM_ONLINE_SYSTEM_LIGHTBOX, choose(CM_ONLINE_SYSTEM_LIGHTBOX));
    table.add(CM_ONLINE_SYSTEM_GET_ME_REGISTERED, choose(CM_ONLINE_SYSTEM_GET_ME_REGISTERED));
    table.add(CM_ONLINE_SYSTEM_RUN_SIGN_UP, choose(CM_ONLINE_SYSTEM_RUN_SIGN_UP));
    table.add(CM_ONLINE_SYSTEM_ESEO, choose(CM_ONLINE_SYSTEM_ESEO));

    const auto sync = [](SyncService service) { return [service](CommandSite& ws) { syncToggle(ws, service); }; };
    // whileRaceOpen is passed for ChronoTrack Live, ZapEvent and the RunSignUp option; the other
    // four sync switches are added without that condition.
    table.add(CM_CT_LIVE_SYNC_TOGGLE, sync(SyncService::CtLive), whileRaceOpen);
    table.add(CM_XACT_SYNC_TOGGLE, sync(SyncService::Xact));
    table.add(CM_RUN_SIGN_UP_SYNC_TOGGLE, sync(SyncService::RunSignUp));
    table.add(CM_ZAP_EVENT_SYNC_TOGGLE, sync(SyncService::ZapEvent), whileRaceOpen);
    table.add(CM_RTRT_SYNC_TOGGLE, sync(SyncService::Rtrt));
    table.add(CM_QUORAVEL_RESULTS_SYNC_TOGGLE, sync(SyncService::Results));
    table.add(CM_RUN_SIGN_UP_OPTION_TOGGLE, toggleRunSignUpOption, whileRaceOpen);
}
