// The main window's text-message commands: the gateway account kept for the senders.

#include "ui/online/active_dialog.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

static void cmSmsSaveLogin(CommandSite& ws) {
    // The senders read the stored login again for each message: nothing more to do here.
    ActiveDialog dialog(ws.window(), "SMS Registration");
    dialog.Execute();
}

void addTextingCommands(CommandTable& table) {
    table.add(CM_SMS_SAVE_LOGIN, cmSmsSaveLogin, whileRaceOpen);
}
