#include "ui/server/roles_table_dialog.h"

#include "core/help.h"
#include "ui/server/qv_role_dialog.h"

// clang-format off
wxBEGIN_EVENT_TABLE(RolesTableDialog, TableListDialog<RolesTable>)
    EVT_BUTTON(RolesTableDialog::IDC_ADD, RolesTableDialog::CmAdd)
    EVT_BUTTON(RolesTableDialog::IDC_EDIT, RolesTableDialog::CmEdit)
    EVT_LISTBOX_DCLICK(RolesTableDialog::IDC_LIST, RolesTableDialog::CmEdit)
    EVT_BUTTON(RolesTableDialog::IDC_DELETE, RolesTableDialog::CmDelete)
    EVT_BUTTON(wxID_CANCEL, RolesTableDialog::CmCancel)
    EVT_BUTTON(RolesTableDialog::IDC_HELP, RolesTableDialog::CmHelp)
wxEND_EVENT_TABLE()
// clang-format on

namespace {

const std::string& nameOf(const RoleRecord& r) { return r.name; }

bool runRoleDialog(wxWindow* parent, RoleRecord& role) {
    QVRoleDialog dialog(parent, role);
    return dialog.ShowModal() == wxID_OK;
}

}  // namespace

RolesTableDialog::RolesTableDialog(wxWindow* parent, RolesTable& table)
    : TableListDialog(parent, "Edit Roles Table", 14444, "Roles", 0, table, nameOf) {}

void RolesTableDialog::CmAdd(wxCommandEvent&) {
    RoleRecord role{std::string()};
    if (runRoleDialog(this, role)) {
        table_.entries.push_back(role);
        FillList();
    }
    table_.changed = true;
}

void RolesTableDialog::CmEdit(wxCommandEvent&) {
    int index = selectedIndex();
    if (index < 0) return;
    RoleRecord copy = table_.entries[static_cast<size_t>(index)];
    if (runRoleDialog(this, copy)) table_.entries[static_cast<size_t>(index)] = copy;
    table_.changed = true;
    FillList();
}

void RolesTableDialog::CmDelete(wxCommandEvent&) { deleteSelected(); }

void RolesTableDialog::CmCancel(wxCommandEvent&) {
    table_.changed = false;
    EndModal(wxID_CANCEL);
}

void RolesTableDialog::CmHelp(wxCommandEvent&) { showHelpTopic(2006); }
