/*
 * Lists the trusted servers with their fingerprints and removes the one selected once the person
 * agrees. The list box is the only state: fill loads it from the stored settings, and CmForget
 * changes those settings and then calls fill again, so the rows follow what is stored.
 */
#include "ui/client/trusted_servers_dialog.h"

#include "client/core/client_settings.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "ui/base/wx_ui_host.h"

TrustedServersDialog::TrustedServersDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Trusted servers") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "The servers this workstation trusts, with their certificates' fingerprints:"),
             0, wxALL, 8);
    servers_ = new wxListBox(this, IDC_SERVERS, wxDefaultPosition, wxSize(-1, 160), 0, nullptr, wxLB_SINGLE,
                             wxDefaultValidator, "servers");
    servers_->SetFont(wxFont(wxFontInfo().Family(wxFONTFAMILY_TELETYPE)));
    top->Add(servers_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, IDC_FORGET, "&Forget"), 0, wxALL, 4);
    // With the id wxID_CANCEL, wxDialog closes the box itself, for Esc as well.
    auto* close = new wxButton(this, wxID_CANCEL, "Close");
    buttons->Add(close, 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
    fill();
    SetSizerAndFit(top);
    Bind(wxEVT_BUTTON, &TrustedServersDialog::CmForget, this, IDC_FORGET);
    Bind(wxEVT_UPDATE_UI, &TrustedServersDialog::enableForget, this, IDC_FORGET);
    servers_->SetFocus();
}

void TrustedServersDialog::fill() {
    servers_->Clear();
    // Each row carries its server's name as client data, so CmForget needn't cut it out of the
    // shown text. The list box owns these objects and deletes them in Clear.
    for (const TrustedServer& s : trustedServers())
        servers_->Append(WxUiHost::toWx(s.server + "  " + s.fingerprint), new wxStringClientData(WxUiHost::toWx(s.server)));
    if (servers_->GetCount() > 0) servers_->SetSelection(0);
}

// Runs on wxWidgets' regular UI updates, so Forget greys by itself once the list is empty.
void TrustedServersDialog::enableForget(wxUpdateUIEvent& event) { event.Enable(servers_->GetSelection() != wxNOT_FOUND); }

void TrustedServersDialog::CmForget(wxCommandEvent&) {
    const int at = servers_->GetSelection();
    if (at == wxNOT_FOUND) return;
    auto* data = dynamic_cast<wxStringClientData*>(servers_->GetClientObject(static_cast<unsigned>(at)));
    if (!data) return;
    // A copy of the name, since the row and its data go when fill clears the list.
    const std::string server = WxUiHost::fromWx(data->GetData());
    // Any answer but 'Y' leaves the certificate in place.
    if (yesNoDefaultNoBox("Forget the certificate of %s?\nThe next connection to it asks again whether to trust it.",
                          server.c_str()) != 'Y')
        return;
    // On failure the list is left as it was, with the same row selected.
    if (!forgetServer(server)) {
        warningBox("The certificate of %s could not be forgotten.", server.c_str());
        return;
    }
    logWrite(LOG_INFO, QV_HERE, __LINE__, "The certificate of " + server + " was forgotten");
    // The first remaining row becomes the selected one, whichever was forgotten.
    fill();
}
