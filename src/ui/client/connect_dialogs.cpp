/*
 * Runs two modal forms, one for a server's address and port, one for a log-on name and password.
 * Each constructor lays out its rows with addEdit and addButtons, shows what the caller passed in
 * and keeps references to the caller's variables, which must therefore outlive the dialog. CmOk
 * writes the typed values back through those references and ends the dialog with wxID_OK. Cancel
 * has no handler here and is left to wxDialog.
 */
#include "ui/client/connect_dialogs.h"

#include "client/core/client_command_line.h"
#include "client/core/client_settings.h"
#include "core/debug_log.h"
#include "core/function_name.h"
#include "core/help.h"
#include "core/message_boxes.h"
#include "ui/base/wx_ui_host.h"

#include <openssl/crypto.h>

namespace {

// A labelled edit in a two-column grid.
wxTextCtrl* addEdit(wxWindow* parent, wxFlexGridSizer* grid, int labelId, const char* label, int id,
                    const char* name, long style, int maxLength) {
    // The grid fills from left to right, so adding the label and then the edit makes one row of
    // the two columns.
    grid->Add(new wxStaticText(parent, labelId, label), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    auto* edit = new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, wxSize(220, -1), style,
                                wxDefaultValidator, name);
    // Limits what can be typed; CmOk still cuts each value to its own length.
    edit->SetMaxLength(maxLength);
    grid->Add(edit, 1, wxEXPAND | wxALL, 4);
    return edit;
}

wxSizer* addButtons(wxDialog* dialog, wxSizer* top) {
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(dialog, wxID_OK, "OK");
    buttons->Add(ok, 0, wxALL, 4);
    buttons->Add(new wxButton(dialog, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    buttons->Add(new wxButton(dialog, wxID_HELP, "Help"), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_CENTER | wxALL, 4);
    // Makes Enter press OK while an edit has the focus.
    ok->SetDefault();
    return buttons;
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ConnectDialog, wxDialog)
    EVT_BUTTON(wxID_OK, ConnectDialog::CmOk)
    EVT_BUTTON(wxID_HELP, ConnectDialog::CmHelp)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(LogonDialog, wxDialog)
    EVT_BUTTON(wxID_OK, LogonDialog::CmOk)
    EVT_BUTTON(wxID_HELP, LogonDialog::CmHelp)
wxEND_EVENT_TABLE()
// clang-format on

ConnectDialog::ConnectDialog(wxWindow* parent, std::string& address, int& port)
    : wxDialog(parent, wxID_ANY, "Connect to Server"), address_(address), port_(port) {
    DebugLog("ConnectDialog");
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 4, 4);
    // Columns count from 0, so the edits widen with the dialog and the labels don't.
    grid->AddGrowableCol(1);
    addressEdit_ = addEdit(this, grid, 101, "Address", IDC_ADDRESS, "address", 0, 254);
    portEdit_ = addEdit(this, grid, 102, "Port", IDC_PORT, "port", 0, 254);
    top->Add(grid, 1, wxEXPAND | wxALL, 6);
    addButtons(this, top);
    SetSizerAndFit(top);
    DebugLog(QV_HERE);
    // ChangeValue sets the text without sending a text event, as SetValue would.
    portEdit_->ChangeValue(std::to_string(port_));
    addressEdit_->ChangeValue(WxUiHost::toWx(address_));
    addressEdit_->SetFocus();
}

void ConnectDialog::CmOk(wxCommandEvent&) {
    // Stored before the check: a Cancel after the warning keeps what was typed.
    port_ = leadingPortNumber(WxUiHost::fromWx(portEdit_->GetValue()).substr(0, 63));
    // The edit takes 254 characters, but only the first 127 bytes of the converted text are kept.
    address_ = WxUiHost::fromWx(addressEdit_->GetValue()).substr(0, 127);
    // A port of 0 counts as not set, so "0" leads to the warning even when an address is there.
    if (port_ != 0 && !address_.empty()) {
        EndModal(wxID_OK);
        return;
    }
    // Without EndModal the dialog stays open after the warning, with its fields as typed.
    warningBox("Address and port must be set\nbefore connection can be attempted");
}

LogonDialog::LogonDialog(wxWindow* parent, std::string& name, std::string& password)
    : wxDialog(parent, wxID_ANY, "Quoravel client login"), name_(name), password_(password) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 4, 4);
    grid->AddGrowableCol(1);
    nameEdit_ = addEdit(this, grid, 103, "Login:", IDC_LOGIN, "login", 0, 15);
    passwordEdit_ = addEdit(this, grid, 105, "Password:", IDC_PASSWORD, "password", wxTE_PASSWORD, 15);
    top->Add(grid, 1, wxEXPAND | wxALL, 6);
    addButtons(this, top);
    SetSizerAndFit(top);
    // A saved name replaces the caller's own at once, before OK, so it stays in the caller's
    // variable even after Cancel. With none saved, the caller's name is offered.
    if (std::string saved = savedLogonName(); !saved.empty()) name_ = saved;
    nameEdit_->ChangeValue(WxUiHost::toWx(name_));
    passwordEdit_->ChangeValue(wxEmptyString);
    (name_.empty() ? nameEdit_ : passwordEdit_)->SetFocus();
}

void LogonDialog::CmOk(wxCommandEvent&) {
    name_ = WxUiHost::fromWx(nameEdit_->GetValue()).substr(0, 15);
    std::string typed = WxUiHost::fromWx(passwordEdit_->GetValue());
    password_ = typed.substr(0, 15);
    // Must come after the copy into password_. A string's destructor doesn't wipe its memory, and
    // OPENSSL_cleanse is not optimised away as a plain overwrite could be. The copy in password_
    // remains for the caller.
    OPENSSL_cleanse(typed.data(), typed.size());
    // The box keeps no copy of the password once it has been taken.
    passwordEdit_->ChangeValue(wxEmptyString);
    // A name that can't be saved is only logged, and the log-on goes ahead.
    if (!saveLogonName(name_)) DebugLog("The log-on name was not saved");
    EndModal(wxID_OK);
}

void LogonDialog::CmHelp(wxCommandEvent&) { showHelpTopic(1002); }
