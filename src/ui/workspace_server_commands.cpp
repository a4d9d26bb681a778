// The main window's commands of the multi-user server and the device connections: the
// connected clients, the logon and role tables, and the devices connected to the timers.

#include "ui/server/clients_dialog.h"
#include "ui/server/tcp_dialog.h"
#include "ui/server/user_table_commands.h"
#include "ui/workspace.h"

#include <wx/weakref.h>

void Workspace::CmConnectedDevices(wxCommandEvent&) {
    // One dialog for the life of the window, filled anew each time it is shown.
    static wxWeakRef<TCPDialog> dialog;
    if (!dialog) dialog = new TCPDialog(this);
    else dialog->CmRefresh();
    dialog->Show();
    dialog->Raise();
}

void Workspace::CmDisplayActiveClients(wxCommandEvent&) {
    auto* dialog = new ClientsDialog(this);
    dialog->Show();
}

void Workspace::CmEditClientsTable(wxCommandEvent&) { editClientsTable(this); }

void Workspace::CmEditRolesTable(wxCommandEvent&) { editRolesTable(this); }
