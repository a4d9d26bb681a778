/*
 * Shows the logon names of a client table in a sorted list and lets the user edit, add or delete
 * the entry behind the selected row. The table is held by reference, and each handler works on its
 * entries directly. The list is only a view: it holds names and no indexes, so selectedIndex()
 * looks the selected name up in the table, and FillList() rebuilds the rows after a change.
 * Double-clicking a row does the same as the Edit button.
 */
#include "server/gui/clients_table_dialog.h"

#include "core/help.h"
#include "core/message_boxes.h"
#include "server/gui/qv_client_dialog.h"
#include "ui/wx_ui_host.h"

// clang-format off
wxBEGIN_EVENT_TABLE(ClientsTableDialog, wxDialog)
    EVT_BUTTON(ClientsTableDialog::IDC_ADD, ClientsTableDialog::CmAdd)
    EVT_BUTTON(ClientsTableDialog::IDC_EDIT, ClientsTableDialog::CmEdit)
    EVT_LISTBOX_DCLICK(ClientsTableDialog::IDC_LIST, ClientsTableDialog::CmEdit)
    EVT_BUTTON(ClientsTableDialog::IDC_DELETE, ClientsTableDialog::CmDelete)
    EVT_BUTTON(ClientsTableDialog::IDC_HELP, ClientsTableDialog::CmHelp)
wxEND_EVENT_TABLE()
// clang-format on

ClientsTableDialog::ClientsTableDialog(wxWindow* parent, ClientsTable& table, const RolesTable& roles)
    : wxDialog(parent, wxID_ANY, "Edit Client Table"), table_(table), roles_(roles) {
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, 192, "Client Logons"), 0, wxALL, 6);
    // Sorted rows do not follow the table's order, so a row number must not be used as an index
    // into the entries.
    list_ = new wxListBox(this, IDC_LIST, wxDefaultPosition, wxSize(220, 200), 0, nullptr, wxLB_SORT);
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

namespace {

// Callers pass a new record or a copy, not the table's own entry, and store it only when this
// returns true.
bool runLogonDialog(wxWindow* parent, ClientLogon& logon, const RolesTable& roles) {
    QVClientDialog dialog(parent, logon, roles);
    return dialog.ShowModal() == wxID_OK;
}

}  // namespace

// Rebuilding loses the user's selection and puts it back on the first row.
void ClientsTableDialog::FillList() {
    list_->Clear();
    for (const ClientLogon& e : table_.entries) list_->Append(WxUiHost::toWx(e.logon));
    if (list_->GetCount() > 0) list_->SetSelection(0);
}

// With entries "B", "A" the sorted row 0 reads "A", and the look-up by name gives index 1. An
// index at or past the end of the entries becomes -1, so callers need only test for a negative
// one.
int ClientsTableDialog::selectedIndex() const {
    int selected = list_->GetSelection();
    if (selected == wxNOT_FOUND) return -1;
    int index = table_.indexOfName(WxUiHost::fromWx(list_->GetString(static_cast<unsigned>(selected))));
    return index < static_cast<int>(table_.entries.size()) ? index : -1;
}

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
    // The logon dialog works on a copy, so the entry stays as it was unless the user presses OK.
    ClientLogon copy = table_.entries[static_cast<size_t>(index)];
    if (runLogonDialog(this, copy, roles_)) table_.entries[static_cast<size_t>(index)] = copy;
    table_.changed = true;
    FillList();
}

void ClientsTableDialog::CmDelete(wxCommandEvent&) {
    int index = selectedIndex();
    if (table_.entries.empty() || index < 0) return;
    const std::string name = table_.entries[static_cast<size_t>(index)].logon;
    if (yesNoBox("Do you want to delete \"%s\".", name.c_str()) == 'Y') table_.remove(index);
    FillList();
    table_.changed = true;
}

void ClientsTableDialog::CmHelp(wxCommandEvent&) { showHelpTopic(2006); }
