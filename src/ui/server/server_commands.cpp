// The main window's commands of the multi-user server and the device connections: the
// connected clients, the logon and role tables, and the devices connected to the timers.

#include "core/program_parts.h"
#include "core/race_session_interface.h"
#include "core/race_state.h"
#include "ui/server/clients_dialog.h"
#include "ui/server/tcp_dialog.h"
#include "ui/server/user_table_commands.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/server/server_commands.h"

#include <wx/weakref.h>

namespace {

bool devicesConnected() { return programParts().deviceRowCount() > 0; }

bool clientsConnected() {
    RaceSession* session = raceSession();
    return raceState().raceOpen && session && session->serverClientCount() > 0;
}

bool serverRunning() {
    RaceSession* session = raceSession();
    return raceState().raceOpen && session && session->server().has_value();
}

}  // namespace

static void cmConnectedDevices(CommandSite& ws) {
    // One dialog for the life of the window, filled anew each time it is shown.
    static wxWeakRef<TCPDialog> dialog;
    if (!dialog) dialog = new TCPDialog(ws.window());
    else dialog->CmRefresh();
    dialog->Show();
    dialog->Raise();
}

static void cmDisplayActiveClients(CommandSite& ws) {
    auto* dialog = new ClientsDialog(ws.window());
    dialog->Show();
}

static void cmEditClientsTable(CommandSite& ws) { editClientsTable(ws.window()); }

static void cmEditRolesTable(CommandSite& ws) { editRolesTable(ws.window()); }

void addDeviceListCommand(CommandTable& table) { table.add(CM_CONNECTED_DEVICES, cmConnectedDevices, devicesConnected); }

void addServerCommands(CommandTable& table) {
    table.add(CM_DISPLAY_ACTIVE_CLIENTS, cmDisplayActiveClients, clientsConnected);
    table.add(CM_EDIT_CLIENTS_TABLE, cmEditClientsTable, serverRunning);
    table.add(CM_EDIT_ROLES_TABLE, cmEditRolesTable, serverRunning);
}
