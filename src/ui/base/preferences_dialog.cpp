#include "ui/base/preferences_dialog.h"

#include "core/help.h"
#include "core/settings.h"
#include "ui/base/wx_ui_host.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <wx/fontenum.h>

namespace {

enum {
    ID_RESULTS_DIR = 101,
    ID_EDITOR = 109,
    ID_MAX_DIFFERENCE = 108,
    ID_ENTRIES_DIR = 117,
    ID_AUTO_SAVE = 123,
    ID_HTML_WIDTH = 126,
    ID_BANDIT = 133,
    ID_SERVER_PORT = 137,
    ID_FONT = 1003,
    ID_LANGUAGE = 17089,
};

std::string cut(const wxString& text, size_t limit) {
    std::string s = WxUiHost::fromWx(text);
    if (s.size() > limit) s.resize(limit);
    return s;
}

// The leading digits with an optional sign; 0 when there are none.
int decimal(const wxString& text, size_t limit) { return std::atoi(cut(text, limit).c_str()); }

std::string withBackslash(std::string folder) {
    if (!folder.empty() && folder.back() != ':' && folder.back() != '\\') folder += '\\';
    return folder;
}

// The auto-save period is kept in 200 ms ticks and shown in seconds.
wxString secondsText(int counts) { return wxString::FromCDouble(counts / 5.0); }

}  // namespace

std::string serverPortNote(int before, int after, bool raceOpen) {
    if (before == after) return {};
    std::string note = after == 0 ? "From the next race opened on, no server is started (TCP port 0)."
                                  : "From the next race opened on, the server listens on TCP port " +
                                        std::to_string(after) + ".";
    if (raceOpen && before != 0) note += "\nThe open race's server stays on port " + std::to_string(before) + ".";
    return note;
}

std::vector<wxString> PreferencesDialog::monospaceFonts() {
    std::vector<wxString> fonts;
    for (const wxString& name : wxFontEnumerator::GetFacenames(wxFONTENCODING_SYSTEM, true))
        if (!name.StartsWith("Courier") || name == "Courier New") fonts.push_back(name);
    return fonts;
}

PreferencesDialog::PreferencesDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Preferences", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    ProgramSettings& s = Settings;
    // The workstation's form edits its options and the editor and font only.
    const bool workstation = settingsProgram() == SettingsProgram::Workstation;
    const std::vector<std::pair<const char*, bool*>> workstationFlags = {
        {"Auto-increment bib numbers", &s.autoIncrementBibs},
        {"Display fractional times", &s.fractionalTimes},
        {"Time from Enter key on Time Machine", &s.timeFromTmEnter},
        {"New switch", &s.newSwitch},
        {"F9 clears fields", &s.f9ClearsFields},
        {"Auto enable external timer on start-up", &s.autoEnableTimer},
        {"Printer dialog box", &s.printerDialog},
        {"Pop-up for duplicates", &s.popupForDuplicates},
        {"Lock keyboard on problem", &s.lockKeyboard},
        {"Enter same as Tab", &s.enterSameAsTab},
        {"Merge errors to file: MergeProb.txt", &s.printMergeErrors},
        {"No pop-up on merge errors", &s.noMergePopup},
        {"Must arm to delete or clear", &s.mustArmToDelete},
        {"Check for record changed", &s.checkForRecordChanged},
        {"Listings beep", &s.listingsBeep},
        {"Editor type-ahead", &s.typeAhead},
    };
    const std::vector<std::pair<const char*, bool*>> serverFlags = {
        {"Auto-increment bib numbers", &s.autoIncrementBibs},
        {"Save bibs in ASCII", &s.saveAsciiBibs},
        {"Save ALL results", &s.saveAllResults},
        {"Display fractional times", &s.fractionalTimes},
        {"New switch", &s.newSwitch},
        {"F9 clears fields", &s.f9ClearsFields},
        {"Time from Enter key on Time Machine", &s.timeFromTmEnter},
        {"Auto enable external timer on start-up", &s.autoEnableTimer},
        {"Lock keyboard on problem", &s.lockKeyboard},
        {"Pop-up for duplicates", &s.popupForDuplicates},
        {"Enter same as Tab", &s.enterSameAsTab},
        {"Use record number in Enter/Edit PgUp/PgDn", &s.useRecordNumberInEnterEdit},
        {"Merge errors to file: MergeProb.txt", &s.printMergeErrors},
        {"No pop-up on merge errors", &s.noMergePopup},
        {"Must arm to delete or clear in Edit/Names", &s.mustArmToDelete},
        {"Pop-up on delete in Edit/Results", &s.warnOnDelete},
        {"Check for record changed", &s.checkForRecordChanged},
        {"Listings beep", &s.listingsBeep},
        {"Editor type-ahead", &s.typeAhead},
        {"Auto login", &s.autoLogin},
        {"Printer dialog box", &s.printerDialog},
    };
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    auto* checks = new wxGridSizer(2, 2, 4);
    for (const auto& [label, setting] : workstation ? workstationFlags : serverFlags) {
        auto* box = new wxCheckBox(this, wxID_ANY, label);
        checks->Add(box);
        flags_.push_back({box, setting});
    }
    editBoth_ = new wxCheckBox(this, wxID_ANY, "Edit Results: Bibs and Times mode");
    checks->Add(editBoth_);
    columns->Add(checks, 0, wxALL, 6);

    auto* edits = new wxFlexGridSizer(2, 4, 6);
    auto edit = [&](int id, const char* label, unsigned long limit, const char* name) {
        edits->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto* text = new wxTextCtrl(this, id, wxEmptyString, wxDefaultPosition, wxSize(220, -1));
        text->SetName(name);
        if (limit) text->SetMaxLength(limit);
        edits->Add(text, 1, wxEXPAND);
        return text;
    };
    if (!workstation) {
        resultsDir_ = edit(ID_RESULTS_DIR, "Alternate folder to save results", 128, "resultsDir");
        entriesDir_ = edit(ID_ENTRIES_DIR, "Alternate folder to save entries", 128, "entriesDir");
        maxDifference_ = edit(ID_MAX_DIFFERENCE, "Maximum difference for selects (sec)", 0, "maxDifference");
        autoSave_ = edit(ID_AUTO_SAVE, "Seconds for Auto Save", 0, "autoSave");
        htmlWidth_ = edit(ID_HTML_WIDTH, "HTML character width", 0, "htmlWidth");
        bandit_ = edit(ID_BANDIT, "Unregistered runner number", 10, "bandit");
        serverPort_ = edit(ID_SERVER_PORT, "Server TCP port", 10, "serverPort");
    }
    editor_ = edit(ID_EDITOR, "External Editor location", workstation ? kWorkstationTextLength : 128, "editor");
    edits->Add(new wxStaticText(this, wxID_ANY, "Default monospace font"), 0, wxALIGN_CENTER_VERTICAL);
    font_ = new wxComboBox(this, ID_FONT, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0, nullptr,
                           wxCB_DROPDOWN | wxCB_SORT);
    edits->Add(font_, 1, wxEXPAND);

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(edits, 0, wxALL, 6);
    if (!workstation) {
        auto* printer = new wxStaticBoxSizer(wxVERTICAL, this, "Printer controls");
        printer->Add(new wxStaticText(printer->GetStaticBox(), wxID_ANY, "Page number position"));
        top_ = new wxRadioButton(printer->GetStaticBox(), wxID_ANY, "Top", wxDefaultPosition, wxDefaultSize,
                                 wxRB_GROUP);
        bottom_ = new wxRadioButton(printer->GetStaticBox(), wxID_ANY, "Bottom");
        printer->Add(top_);
        printer->Add(bottom_);
        right->Add(printer, 0, wxALL, 6);
    }
    columns->Add(right);
    top->Add(columns);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    if (!workstation) buttons->Add(new wxButton(this, ID_LANGUAGE, "Language"), 0, wxALL, 4);
    buttons->AddStretchSpacer();
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_HELP, "Help"), 0, wxALL, 4);
    top->Add(buttons, 0, wxEXPAND | wxALL, 4);
    SetSizerAndFit(top);

    Bind(wxEVT_BUTTON, &PreferencesDialog::CmOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &PreferencesDialog::CmHelp, this, wxID_HELP);
    Bind(wxEVT_BUTTON, &PreferencesDialog::CmLanguage, this, ID_LANGUAGE);
    SetupWindow();
    CentreOnParent();
}

void PreferencesDialog::SetupWindow() {
    const ProgramSettings& s = Settings;
    for (const Flag& f : flags_) f.box->SetValue(*f.setting);
    editBoth_->SetValue(s.editResultsMode == EDIT_RESULTS_BOTH);
    editor_->ChangeValue(WxUiHost::toWx(s.externalEditor));
    if (top_) {
        (s.pageNumberTop ? top_ : bottom_)->SetValue(true);
        resultsDir_->ChangeValue(WxUiHost::toWx(s.saveResultsDir));
        entriesDir_->ChangeValue(WxUiHost::toWx(s.saveEntriesDir));
        bandit_->ChangeValue(WxUiHost::toWx(s.banditNumber));
        maxDifference_->ChangeValue(wxString::Format("%d", s.maxSelectDifference));
        htmlWidth_->ChangeValue(wxString::Format("%d", s.htmlCharWidth));
        serverPort_->ChangeValue(wxString::Format("%d", s.tcpServerPort));
        autoSave_->ChangeValue(secondsText(s.autoSaveCounts));
    }
    for (const wxString& name : monospaceFonts()) font_->Append(name);
    const int at = font_->FindString(WxUiHost::toWx(s.defaultFont));
    if (at != wxNOT_FOUND) font_->SetSelection(at);
    else font_->SetValue(WxUiHost::toWx(s.defaultFont));
}

void PreferencesDialog::CmOk(wxCommandEvent&) {
    ProgramSettings& s = Settings;
    for (const Flag& f : flags_) *f.setting = f.box->GetValue();
    s.editResultsMode = editBoth_->GetValue() ? EDIT_RESULTS_BOTH : EDIT_RESULTS_NONE;
    s.defaultFont = cut(font_->GetValue(), 30);
    if (!top_) {
        s.externalEditor = cut(editor_->GetValue(), kWorkstationTextLength);
        EndModal(wxID_OK);
        return;
    }
    s.pageNumberTop = top_->GetValue();
    s.saveResultsDir = withBackslash(cut(resultsDir_->GetValue(), 511));
    s.saveEntriesDir = withBackslash(cut(entriesDir_->GetValue(), 511));
    s.externalEditor = cut(editor_->GetValue(), 511);
    s.maxSelectDifference = decimal(maxDifference_->GetValue(), 7);
    // An untouched period stays as it was, to the tick; a typed one is rounded to a tick.
    if (autoSave_->GetValue() != secondsText(s.autoSaveCounts))
        s.autoSaveCounts = static_cast<int>(std::lround(std::max(std::atof(cut(autoSave_->GetValue(), 7).c_str()), 0.0) * 5));
    s.htmlCharWidth = decimal(htmlWidth_->GetValue(), 7);
    std::string bandit = cut(bandit_->GetValue(), 9);
    bandit.erase(0, std::min(bandit.find_first_not_of(' '), bandit.size()));
    s.banditNumber = bandit;
    s.tcpServerPort = decimal(serverPort_->GetValue(), 7);
    EndModal(wxID_OK);
}

void PreferencesDialog::CmHelp(wxCommandEvent&) { showHelpTopic(1108); }

void PreferencesDialog::CmLanguage(wxCommandEvent&) {
    LanguageDialog language(this);
    language.ShowModal();
}

LanguageDialog::LanguageDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Language") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, "Language support"), 0, wxALL, 6);
    top->Add(new wxStaticText(this, wxID_ANY, "This support is only for the following:"), 0, wxLEFT, 6);
    top->Add(new wxStaticText(this, wxID_ANY, "Place\nRank\nPace\nNumber of records\nNumber listed\nRate\nLaps"), 0,
             wxLEFT, 18);
    const char* names[5] = {"English", "French", "Spanish", "Portuguese", "Japanese"};
    for (int i = 0; i < 5; ++i) {
        buttons_[i] =
            new wxRadioButton(this, wxID_ANY, names[i], wxDefaultPosition, wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
        top->Add(buttons_[i], 0, wxLEFT | wxTOP, 6);
    }
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 4);
    SetSizerAndFit(top);
    for (auto* b : buttons_) b->SetValue(false);
    if (Settings.language >= 0 && Settings.language < 5) buttons_[Settings.language]->SetValue(true);
    Bind(wxEVT_BUTTON, &LanguageDialog::CmOk, this, wxID_OK);
}

void LanguageDialog::CmOk(wxCommandEvent&) {
    for (int i = 0; i < 5; ++i)
        if (buttons_[i]->GetValue()) {
            Settings.language = i;
            break;
        }
    EndModal(wxID_OK);
}
