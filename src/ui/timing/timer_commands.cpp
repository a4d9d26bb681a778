// The Initialize menu's timers: each opens its dialog over the main window while a race is
// open; on a workstation the rows as set are saved at once.

#include "ui/timing/timer_commands.h"

#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/base/workspace_host.h"
#include "core/debug_log.h"
#include "core/settings.h"
#include "ui/timing/external_timers_dialog.h"

static void cmStartInternalTimer(CommandSite& ws) {
    InternalTimerDialog timer(ws.window());
    timer.ShowModal();
}

namespace {

// The rows as set reach the settings file at once, not only at a clean exit.
void saveDeviceRows(const CommandProfile& profile) {
    if (profile.savesDeviceRowsAtOnce && !SaveSettings(false))
        DebugLog("The device rows' settings were not saved (unchanged or not written)");
}

// A dialog that sets device rows: opened over the main window, its rows saved as the profile says.
template <class Dialog>
auto openTimerRows(const CommandProfile& profile) {
    return [profile](CommandSite& ws) {
        Dialog dialog(ws.window());
        dialog.ShowModal();
        saveDeviceRows(profile);
    };
}

}  // namespace

void addTimerCommands(CommandTable& table, const CommandProfile& profile) {
    table.add(CM_START_INTERNAL_TIMER, cmStartInternalTimer, profile.raceOpen);
    table.add(CM_INIT_EXTERNAL_TIMER, openTimerRows<ExternalTimersDialog>(profile), profile.raceOpen);
    table.add(CM_INIT_PUSH_BUTTON, openTimerRows<PushButtonDialog>(profile), profile.raceOpen);
}
