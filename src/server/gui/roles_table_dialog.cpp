/*
 * Shows a role table's names in a list and edits the table behind it through the role dialog. Edit
 * and Delete first turn the selected row into an entry index by name, then change the entry,
 * refill the list and set the table's changed flag. Cancel has a handler of its own because it
 * must clear that flag before the dialog closes.
 */
#include "server/gui/roles_table_dialog.h"

#include "core/help.h"
#include "core/message_boxes.h"
#include "server/gui/qv_role_dialog.h"
#include "ui/wx_ui_host.h"

// clang-format off
wxBEGIN_EVENT_TABLE(RolesTableDialog, wxDialog)
    EVT_BUTTON(RolesTableDialog::IDC_ADD, RolesTableDialog::CmAdd)
    EVT_BUTTON(RolesTableDialog::IDC_EDIT, RolesTableDialog::CmEdit)
    EVT_LISTBOX_DCLICK(RolesTableDialog::IDC_LIST, RolesTableDialog::CmEdit)
    EVT_BUTTON(RolesTableDialog::IDC_DELETE, RolesTableDialog::CmDelete)
    EVT_BUTTON(wxID_CANCEL, RolesTableDialog::CmCancel)
    EVT_BUTTON(RolesTableDialog::IDC_HELP, RolesTableDialog::CmHelp)
wxEND_EVENT_TABLE()
// clang-format on

namespace {
// True only for OK. The role passed in is a new one or a copy, which the caller then puts into the
// table.
bool runRoleDialog(wxWindow* parent, RoleRecord& role) {
    QVRoleDialog dialog(parent, role);
    return dialog.ShowModal() == wxID_OK;
}

}  // namespace

RolesTableDialog::RolesTableDialog(wxWindow* parent, RolesTable& table)
    : wxDialog(parent, wxID_ANY, "Edit Roles Table"), table_(table) {
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, 14444, "Roles"), 0, wxALL, 6);
    // Without a sort style the rows keep the order in which FillList() appends them, which is the
    // table's.
    list_ = new wxListBox(this, IDC_LIST, wxDefaultPosition, wxSize(220, 200));
    left->Add(list_, 1, wxALL | wxEXPAND, 6);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(new wxButton(this, IDC_EDIT, "Edit"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, IDC_ADD, "Add"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, IDC_DELETE, "Delete"), 0, wxALL, 4);
    buttons->AddSpacer(12);
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, IDC_HELP, "Help"), 0, wxALL, 4);
    top->Add(left, 1, wxEXPAND);
    top->Add(buttons, 0, wxTOP, 20);
    SetSizerAndFit(top);
    FillList();
}

void RolesTableDialog::FillList() {
    list_->Clear();
    for (const RoleRecord& r : table_.entries) list_->Append(WxUiHost::toWx(r.name));
    if (list_->GetCount() > 0) list_->SetSelection(0);
}

// Gives -1 when no row is selected or when the name's index lies outside the entries, so a result
// of 0 or more can index the table.
int RolesTableDialog::selectedIndex() const {
    int selected = list_->GetSelection();
    if (selected == wxNOT_FOUND) return -1;
    int index = table_.indexOfName(WxUiHost::fromWx(list_->GetString(static_cast<unsigned>(selected))));
    return index < static_cast<int>(table_.entries.size()) ? index : -1;
}

void RolesTableDialog::CmAdd(wxCommandEvent&) {
    // A new role starts from an empty name and joins the end of the table only after OK. Otherwise
    // the list is not refilled and the selection stays where it was.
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
    // Edited as a copy, so leaving the role dialog without OK keeps the entry unchanged.
    RoleRecord copy = table_.entries[static_cast<size_t>(index)];
    if (runRoleDialog(this, copy)) table_.entries[static_cast<size_t>(index)] = copy;
    table_.changed = true;
    FillList();
}

void RolesTableDialog::CmDelete(wxCommandEvent&) {
    int index = selectedIndex();
    if (index < 0) return;
    const std::string name = table_.entries[static_cast<size_t>(index)].name;
    if (yesNoBox("Do you want to delete \"%s\".", name.c_str()) == 'Y') table_.remove(index);
    FillList();
    table_.changed = true;
}

// Clears the flag whatever set it, even if it was already set when the dialog opened. The entries
// are not restored. EndModal() must be called here because this handler takes the place of the
// dialog's own Cancel handling.
void RolesTableDialog::CmCancel(wxCommandEvent&) {
    table_.changed = false;
    EndModal(wxID_CANCEL);
}

void RolesTableDialog::CmHelp(wxCommandEvent&) { showHelpTopic(2006); }
