// The main window's commands of the multi-user server and the device connections: the
// connected clients, the logon and role tables, and the devices connected to the timers.

#include "server/gui/clients_dialog.h"
#include "server/gui/tcp_dialog.h"
#include "server/gui/user_table_commands.h"
#include "ui/client.h"

#include <wx/weakref.h>

void Client::CmConnectedDevices(wxCommandEvent&) {
    // One dialog for the life of the window, filled anew each time it is shown.
    static wxWeakRef<TCPDialog> dialog;
    if (!dialog) dialog = new TCPDialog(this);
    else dialog->CmRefresh();
    dialog->Show();
    dialog->Raise();
}

void Client::CmDisplayActiveClients(wxCommandEvent&) {
    auto* dialog = new ClientsDialog(this);
    dialog->Show();
}

void Client::CmEditClientsTable(wxCommandEvent&) { editClientsTable(this); }

void Client::CmEditRolesTable(wxCommandEvent&) { editRolesTable(this); }
