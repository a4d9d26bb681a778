#include "ui/server/clients_table_dialog.h"

#include "core/help.h"
#include "ui/server/qv_client_dialog.h"

// clang-format off
wxBEGIN_EVENT_TABLE(ClientsTableDialog, TableListDialog<ClientsTable>)
    EVT_BUTTON(ClientsTableDialog::IDC_ADD, ClientsTableDialog::CmAdd)
    EVT_BUTTON(ClientsTableDialog::IDC_EDIT, ClientsTableDialog::CmEdit)
    EVT_LISTBOX_DCLICK(ClientsTableDialog::IDC_LIST, ClientsTableDialog::CmEdit)
    EVT_BUTTON(ClientsTableDialog::IDC_DELETE, ClientsTableDialog::CmDelete)
    EVT_BUTTON(ClientsTableDialog::IDC_HELP, ClientsTableDialog::CmHelp)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

const std::string& logonOf(const ClientLogon& e) { return e.logon; }

bool runLogonDialog(wxWindow* parent, ClientLogon& logon, const RolesTable& roles) {
    QVClientDialog dialog(parent, logon, roles);
    return dialog.ShowModal() == wxID_OK;
}

}  // namespace

ClientsTableDialog::ClientsTableDialog(wxWindow* parent, ClientsTable& table, const RolesTable& roles)
    : TableListDialog(parent, "Edit Client Table", 192, "Client Logons", wxLB_SORT, table, logonOf), roles_(roles) {}

void ClientsTableDialog::CmAdd(wxCommandEvent&) {
    ClientLogon logon;
    if (runLogonDialog(this, logon, roles_)) {
        table_.entries.push_back(logon);
        FillList();
    }
    table_.changed = true;
}

void ClientsTableDialog::CmEdit(wxCommandEvent&) {
    if (table_.entries.empty()) {
        FillList();
        return;
    }
    int index = selectedIndex();
    if (index < 0) return;
    ClientLogon copy = table_.entries[static_cast<size_t>(index)];
    if (runLogonDialog(this, copy, roles_)) table_.entries[static_cast<size_t>(index)] = copy;
    table_.changed = true;
    FillList();
}

void ClientsTableDialog::CmDelete(wxCommandEvent&) { deleteSelected(); }

void ClientsTableDialog::CmHelp(wxCommandEvent&) { showHelpTopic(2006); }
