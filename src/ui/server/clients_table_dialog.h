#pragma once
// "Edit Client Table": the client logons, sorted by name, with Edit, Add and Delete. Works
// on the table it is given; every Add, Edit and Delete marks it changed, whatever the
// answer of the logon dialog, and the caller saves a changed table when the dialog closes
// (with OK or Cancel).

#include "server/clients_table.h"
#include "server/roles_table.h"
#include "ui/server/table_list_dialog.h"

class ClientsTableDialog : public TableListDialog<ClientsTable> {
public:
    ClientsTableDialog(wxWindow* parent, ClientsTable& table, const RolesTable& roles);

private:
    void CmAdd(wxCommandEvent&);
    void CmEdit(wxCommandEvent&);
    void CmDelete(wxCommandEvent&);
    void CmHelp(wxCommandEvent&);

    const RolesTable& roles_;
    wxDECLARE_EVENT_TABLE();
};
