#include "ui/server/qv_client_dialog.h"

#include "core/help.h"
#include "server/password_hash.h"
#include "server/table_names.h"
#include "core/ui_host.h"
#include "ui/base/wx_ui_host.h"

namespace {

constexpr int kHelpTopic = 2006;

std::string cut(std::string text) {
    if (text.size() > kLogonNameLength) text.resize(kLogonNameLength);
    return text;
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(QVClientDialog, wxDialog)
    EVT_BUTTON(wxID_OK, QVClientDialog::CmOk)
    EVT_BUTTON(QVClientDialog::IDC_HELP, QVClientDialog::CmHelp)
wxEND_EVENT_TABLE()
// clang-format on

QVClientDialog::QVClientDialog(wxWindow* parent, ClientLogon& logon, const RolesTable& roles)
    : wxDialog(parent, wxID_ANY, "Edit QVClient"), logon_(logon) {
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    grid->Add(new wxStaticText(this, 104, "Logon"), 0, wxALIGN_CENTER_VERTICAL);
    logonEdit_ = new wxTextCtrl(this, IDC_LOGON, WxUiHost::toWx(logon.logon));
    logonEdit_->SetMaxLength(kLogonNameLength);
    grid->Add(logonEdit_, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, 105, "Password"), 0, wxALIGN_CENTER_VERTICAL);
    passwordEdit_ = new wxTextCtrl(this, IDC_PASSWORD, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxTE_PASSWORD);
    passwordEdit_->SetHint(logon.password.empty() ? "new password" : "unchanged");
    grid->Add(passwordEdit_, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, 106, "Roles"), 0, wxALIGN_CENTER_VERTICAL);
    roleBox_ = new wxComboBox(this, IDC_ROLE, wxEmptyString, wxDefaultPosition, wxSize(180, -1), 0, nullptr, wxCB_SORT);
    grid->Add(roleBox_, 1, wxEXPAND);
    grid->AddGrowableCol(1);
    for (const RoleRecord& r : roles.entries) roleBox_->Append(WxUiHost::toWx(r.name));
    // The stored role when the table has a role of that whole name, else its text.
    int shown = wxNOT_FOUND;
    for (unsigned i = 0; i < roleBox_->GetCount() && shown == wxNOT_FOUND; ++i)
        if (sameTableName(WxUiHost::fromWx(roleBox_->GetString(i)), logon.role)) shown = static_cast<int>(i);
    if (shown != wxNOT_FOUND) roleBox_->SetSelection(shown);
    else roleBox_->SetValue(WxUiHost::toWx(logon.role));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();  // Enter is OK
    buttons->Add(ok, 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, IDC_HELP, "Help"), 0, wxALL, 4);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxALL | wxEXPAND, 10);
    top->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 6);
    SetSizerAndFit(top);
}

void QVClientDialog::CmOk(wxCommandEvent&) {
    // A logon without a role gets no rights: the dialog stays for one to be chosen.
    if (cut(WxUiHost::fromWx(roleBox_->GetValue())).find_first_not_of(' ') == std::string::npos) {
        ui::uiHost().showMessageBox(ui::BoxKind::Warning, "Edit QVClient",
                                    "Choose a role for this logon: without one it has no rights.");
        roleBox_->SetFocus();
        return;
    }
    logon_.logon = cut(WxUiHost::fromWx(logonEdit_->GetValue()));
    logon_.role = cut(WxUiHost::fromWx(roleBox_->GetValue()));
    const std::string password = WxUiHost::fromWx(passwordEdit_->GetValue());
    if (!password.empty()) logon_.password = hashPassword(password);
    passwordEdit_->Clear();
    EndModal(wxID_OK);
}

void QVClientDialog::CmHelp(wxCommandEvent&) { showHelpTopic(kHelpTopic); }
