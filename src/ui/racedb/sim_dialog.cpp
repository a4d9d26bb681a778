#include "ui/racedb/sim_dialog.h"

#include "core/help.h"
#include "core/time_text.h"

#include <cstdio>

namespace {

wxTextCtrl* addEdit(wxWindow* parent, wxFlexGridSizer* grid, int id, const char* label, const char* unit) {
    grid->Add(new wxStaticText(parent, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* edit = new wxTextCtrl(parent, id);
    edit->SetMaxLength(15);
    grid->Add(edit, 1, wxEXPAND);
    grid->Add(new wxStaticText(parent, wxID_ANY, unit), 0, wxALIGN_CENTER_VERTICAL);
    return edit;
}

}  // namespace

SimDialog::SimDialog(wxWindow* parent, int& runners, double& km, int& offset)
    : wxDialog(parent, wxID_ANY, "Simulate Race Dialog"), runners_(runners), km_(km), offset_(offset) {
    auto* grid = new wxFlexGridSizer(3, 6, 8);
    grid->AddGrowableCol(1);
    runnersEdit_ = addEdit(this, grid, IDC_RUNNERS, "Number of runners", "");
    distanceEdit_ = addEdit(this, grid, IDC_DISTANCE, "Distance of race in km", "km");
    offsetEdit_ = addEdit(this, grid, IDC_OFFSET, "Time-of-day offset (e.g. 9:00:00)", "");
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, IDC_HELP, "Help"), 0, wxALL, 4);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxALL | wxEXPAND, 10);
    top->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 6);
    SetSizerAndFit(top);
    Bind(wxEVT_BUTTON, &SimDialog::CmHelp, this, IDC_HELP);
}

bool SimDialog::TransferDataToWindow() {
    char text[32];
    std::snprintf(text, sizeof text, "%g", km_);
    distanceEdit_->ChangeValue(text);
    runnersEdit_->ChangeValue(wxString::Format("%d", runners_));
    int seconds = offset_ / 100;
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    offsetEdit_->ChangeValue(text);
    return true;
}

bool SimDialog::TransferDataFromWindow() {
    std::string distance = distanceEdit_->GetValue().utf8_string();
    double km;
    if (std::sscanf(distance.c_str(), "%lg", &km) == 1) km_ = km;
    std::string runners = runnersEdit_->GetValue().utf8_string();
    int n;
    if (std::sscanf(runners.c_str(), "%d", &n) == 1) runners_ = n;
    offset_ = parseTimeText(offsetEdit_->GetValue().utf8_string(), false);
    return true;
}

void SimDialog::CmHelp(wxCommandEvent&) { showHelpTopic(1130); }
