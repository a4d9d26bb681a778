/*
 * Asks for a login and a password and keeps them in registry values picked by the dialog's
 * caption. The constructor finds the caption's pair in a table and fills the fields with what is
 * stored; OK writes the fields back and closes the dialog. A caller such as activeDownload takes
 * the button's answer and then reads the values from the registry. A caption without a pair gets
 * the same dialog, but what is typed there is not stored.
 */
#include "ui/online/active_dialog.h"

#include "core/help.h"
#include "core/message_boxes.h"
#include "core/registry.h"
#include "ui/base/wx_ui_host.h"

namespace {

constexpr int kHelpTopic = 1150;

// Order counts in the table of these rules, since the first match wins: "ActiveWorks" must stand
// before "Active", which also begins it.
struct Rule {
    const char* prefix;    // the caption begins with it (case counts)
    const char* login;     // null: the caption keeps nothing
    const char* password;  // null: only the login (a token)
};

// The stored pair of each caption: the first rule whose prefix begins the caption. Eventbrite
// and GetMeRegistered take their tokens from the browser and keep no pair here.
constexpr Rule kRules[] = {
    {"ActiveWorks", "ActiveWorks token", nullptr},
    {"Active", "Active login", "Active password"},
    {"ChronoTrack", "ChronoTrack Live login", "ChronoTrack Live password"},
    {"imATHLETE", "imATHLETE login", "imATHLETE password"},
    {"Eventbrite", nullptr, nullptr},
    {"ESEO", "ESEO login", "ESEO password"},
    {"Lightbox", "Lightbox login", "Lightbox password"},
    {"MyLaps", "MyLaps login", "MyLaps password"},
    {"RaceEntry", "RaceEntry login", "RaceEntry password"},
    {"RaceIt", "RaceIt login", "RaceIt password"},
    {"Pellmark", "Pellmark login", "Pellmark password"},
    {"RunSignUp", "RunSignUp login", "RunSignUp password"},
    {"RTRT", "RTRT login", "RTRT password"},
    {"SignMeUp", "SignMeUp login", "SignMeUp password"},
    {"SMS", "SMS login", "SMS password"},
    {"TheDriven", "TheDriven login", "TheDriven password"},
    {"TFRRS", "TFRRS-XC login", "TFRRS-XC password"},
    {"Xact", "Xact login", "Xact password"},
    {"ZapEvent", "ZapEvent login", "ZapEvent password"},
};

// The position 0 given to rfind makes it a test of the beginning only. "Active Registration" fails
// on "ActiveWorks" at its seventh character and matches "Active". A rule that keeps nothing gives
// null, just like an unknown caption.
const Rule* ruleOf(const std::string& caption) {
    for (const Rule& r : kRules)
        if (caption.rfind(r.prefix, 0) == 0) return r.login ? &r : nullptr;
    return nullptr;
}

// Values an earlier program kept for the results service; its login is RunSignUp's now.
void dropOldResultsValues() {
    if (!openRegKey()) return;
    deleteRegValue("Quoravel Results login");
    deleteRegValue("Quoravel Results password");
    closeRegKey();
}

std::string storedValue(const char* name) {
    std::string value;
    if (name && openRegKey()) {
        readRegString(name, value);
        closeRegKey();
    }
    // SetMaxLength limits typing, not text put in by the program, so a longer stored value is cut
    // here; OK then writes the shortened text back.
    if (value.size() > ActiveDialog::kFieldLength) value.resize(ActiveDialog::kFieldLength);
    return value;
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ActiveDialog, wxDialog)
    EVT_BUTTON(wxID_OK, ActiveDialog::CmOk)
    EVT_BUTTON(ActiveDialog::IDC_HELP, ActiveDialog::CmHelp)
wxEND_EVENT_TABLE()
// clang-format on

ActiveDialog::ActiveDialog(wxWindow* parent, const std::string& title)
    : wxDialog(parent, wxID_ANY, WxUiHost::toWx(title)) {
    dropOldResultsValues();
    if (const Rule* rule = ruleOf(title)) {
        loginValue_ = rule->login;
        passwordValue_ = rule->password;
    }
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    grid->Add(new wxStaticText(this, 101, "Login"), 0, wxALIGN_CENTER_VERTICAL);
    loginEdit_ =
        new wxTextCtrl(this, IDC_LOGIN, WxUiHost::toWx(storedValue(loginValue_)), wxDefaultPosition, wxSize(240, -1));
    loginEdit_->SetMaxLength(kFieldLength);
    grid->Add(loginEdit_, 1, wxEXPAND);
    // A caption that keeps only a token still gets this field; it starts empty and CmOk leaves its
    // text unstored.
    grid->Add(new wxStaticText(this, 103, "Password"), 0, wxALIGN_CENTER_VERTICAL);
    // The password is never shown in the clear.
    passwordEdit_ = new wxTextCtrl(this, IDC_PASSWORD, WxUiHost::toWx(storedValue(passwordValue_)), wxDefaultPosition,
                                   wxSize(240, -1), wxTE_PASSWORD);
    passwordEdit_->SetMaxLength(kFieldLength);
    grid->Add(passwordEdit_, 1, wxEXPAND);
    // Columns count from 0, so the edits take the extra width, not the labels.
    grid->AddGrowableCol(1);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, IDC_HELP, "Help"), 0, wxALL, 4);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxALL | wxEXPAND, 10);
    top->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 6);
    SetSizerAndFit(top);
    // Comes after the fit, since centring needs the final size.
    CentreOnParent();
    loginEdit_->SetFocus();
}

void ActiveDialog::CmOk(wxCommandEvent&) {
    if (loginValue_) {
        const bool stored = openRegKey() && writeRegString(loginValue_, WxUiHost::fromWx(loginEdit_->GetValue())) &&
                            (!passwordValue_ ||
                             writeRegString(passwordValue_, WxUiHost::fromWx(passwordEdit_->GetValue())));
        closeRegKey();
        // The dialog stays open with both fields as typed, so OK can be pressed again.
        if (!stored) {
            infoBox("The login could not be saved");
            return;
        }
    }
    passwordEdit_->Clear();
    // The values must be stored by now: activeDownload reads them back from the registry once it
    // sees wxID_OK.
    EndModal(wxID_OK);
}

void ActiveDialog::CmHelp(wxCommandEvent&) { showHelpTopic(kHelpTopic); }
