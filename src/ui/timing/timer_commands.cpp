// The Initialize menu's timers: each opens its dialog over the main window while a race is
// open.

#include "ui/timing/timer_commands.h"

#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/timing/external_timers_dialog.h"

static void cmStartInternalTimer(CommandSite& ws) {
    InternalTimerDialog timer(ws.window());
    timer.ShowModal();
}

static void cmInitExternalTimer(CommandSite& ws) {
    ExternalTimersDialog timers(ws.window());
    timers.ShowModal();
}

static void cmInitPushButton(CommandSite& ws) {
    PushButtonDialog pushButton(ws.window());
    pushButton.ShowModal();
}

void addTimerCommands(CommandTable& table) {
    table.add(CM_START_INTERNAL_TIMER, cmStartInternalTimer, whileRaceOpen);
    table.add(CM_INIT_EXTERNAL_TIMER, cmInitExternalTimer, whileRaceOpen);
    table.add(CM_INIT_PUSH_BUTTON, cmInitPushButton, whileRaceOpen);
}
