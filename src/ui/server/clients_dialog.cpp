#include "ui/server/clients_dialog.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/protocol/logon_replies.h"
#include "core/registry.h"
#include "server/master_server.h"
#include "server/race_server.h"
#include "ui/base/wx_ui_host.h"

// clang-format off
wxBEGIN_EVENT_TABLE(ClientsDialog, wxDialog)
    EVT_BUTTON(ClientsDialog::IDC_REFRESH, ClientsDialog::CmRefresh)
    EVT_BUTTON(wxID_CANCEL, ClientsDialog::CmCancel)
    EVT_CHECKBOX(ClientsDialog::IDC_ACCEPT_PLAIN, ClientsDialog::CmAcceptPlain)
    EVT_SPINCTRL(ClientsDialog::IDC_PER_LOGON, ClientsDialog::CmPerLogon)
wxEND_EVENT_TABLE()
// clang-format on

ClientsDialog::ClientsDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Clients") {
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, IDC_HEADING, "Address, Logon, Role"), 0, wxALL, 6);
    list_ = new wxListBox(this, IDC_LIST, wxDefaultPosition, wxSize(320, 120), 0, nullptr, wxLB_SORT);
    left->Add(list_, 1, wxALL | wxEXPAND, 6);
    auto* acceptPlain = new wxCheckBox(this, IDC_ACCEPT_PLAIN, "Accept plain-text clients");
    MasterServer* server = raceServer();
    acceptPlain->SetValue(!server || server->acceptsPlainClients());
    acceptPlain->Enable(server != nullptr);
    left->Add(acceptPlain, 0, wxALL, 6);
    auto* perLogonRow = new wxBoxSizer(wxHORIZONTAL);
    perLogonRow->Add(new wxStaticText(this, wxID_ANY, "Connections per logon"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    perLogon_ = new wxSpinCtrl(this, IDC_PER_LOGON, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1,
                               9999, server ? server->connectionsPerLogon() : 1);
    perLogon_->Enable(server != nullptr);
    perLogonRow->Add(perLogon_, 0);
    left->Add(perLogonRow, 0, wxALL, 6);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto* refresh = new wxButton(this, IDC_REFRESH, "Refresh");
    buttons->Add(refresh, 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    top->Add(left, 1, wxEXPAND);
    top->Add(buttons, 0, wxTOP, 20);
    SetSizerAndFit(top);
    refresh->SetDefault();
    Bind(wxEVT_CHAR_HOOK, &ClientsDialog::onCharHook, this);
    fillList();
}

// Enter presses the default button, Refresh, unless a button has the focus and takes it itself.
void ClientsDialog::onCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    auto* button = dynamic_cast<wxButton*>(GetDefaultItem());
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && button && !dynamic_cast<wxButton*>(FindFocus())) {
        // A count typed into its field is taken first.
        takePerLogon();
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
        return;
    }
    event.Skip();
}

void ClientsDialog::fillList() {
    MasterServer* server = raceServer();
    if (!server) return;
    list_->Clear();
    for (const MasterServer::ClientLine& c : server->clientLines()) {
        std::string line = c.logon.empty() ? c.name : c.name + ", " + c.logon + ", " + c.role;
        list_->Append(WxUiHost::toWx(line));
    }
}

void ClientsDialog::CmAcceptPlain(wxCommandEvent& event) {
    MasterServer* server = raceServer();
    if (!server) return;
    const bool accept = event.IsChecked();
    server->acceptPlainClients(accept);
    bool saved = openRegKey();
    saved = saved && writeRegByte("Accept plain-text clients", accept ? 1 : 0);
    closeRegKey();
    logWrite(LOG_INFO, QV_HERE, __LINE__,
             std::string(accept ? "Plain-text clients are accepted" : "Plain-text clients are refused") +
                 (saved ? "" : " (the setting was not saved)"));
}

void ClientsDialog::takePerLogon() {
    MasterServer* server = raceServer();
    if (!server) return;
    const int most = perLogon_->GetValue();
    if (most < 1 || most == server->connectionsPerLogon()) return;
    server->connectionsPerLogon(most);
    const char* setting = protocol::limitSetting(protocol::ConnectionLimit::PerLogon);
    bool saved = openRegKey();
    saved = saved && writeRegDword(setting, static_cast<uint32_t>(most));
    closeRegKey();
    logWrite(LOG_INFO, QV_HERE, __LINE__,
             "One logon may hold " + std::to_string(most) + " connections from its next log-on on" +
                 (saved ? "" : std::string(" (\"") + setting + "\" was not saved)"));
}
