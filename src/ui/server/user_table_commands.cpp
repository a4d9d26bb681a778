/*
 * Both commands take the same path: copy the server's current table, let a modal dialog change
 * that copy in place, write it if its changed flag is set, and hand the same object back to the
 * server.
 */
#include "ui/server/user_table_commands.h"

#include "core/message_boxes.h"
#include "server/master_server.h"
#include "server/race_server.h"
#include "ui/server/clients_table_dialog.h"
#include "ui/server/roles_table_dialog.h"

void editClientsTable(wxWindow* parent) {
    MasterServer* server = raceServer();
    if (!server) return;
    auto table = std::make_shared<ClientsTable>(*server->tables().clients());
    // Held here so that the roles stay alive while the dialog uses its reference to them.
    std::shared_ptr<const RolesTable> roles = server->tables().roles();
    {
        ClientsTableDialog dialog(parent, *table, *roles);
        dialog.ShowModal();
    }
    // OK and Cancel alike keep the edits.
    if (table->changed) {
        // A failed write leaves the flag set, and the edited table is still published below.
        if (table->Write()) table->changed = false;
        else infoBox("Problem saving clients table:\n%s", table->filePath().c_str());
    }
    server->tables().publishClients(table);
}

void editRolesTable(wxWindow* parent) {
    MasterServer* server = raceServer();
    if (!server) return;
    auto table = std::make_shared<RolesTable>(*server->tables().roles());
    {
        RolesTableDialog dialog(parent, *table);
        dialog.ShowModal();
    }
    if (table->changed) {
        if (table->Write()) table->changed = false;
        else infoBox("Problem saving roles table:\n%s", table->filePath().c_str());
    }
    server->tables().publishRoles(table);
}
