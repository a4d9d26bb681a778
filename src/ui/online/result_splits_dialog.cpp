#include "ui/online/result_splits_dialog.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t kSplitNameLength = 23;

std::string splitLine(const ResultSplit& split) {
    std::string line = split.name;
    if (split.distance != 0) {
        char number[32];
        std::snprintf(number, sizeof number, "  %g", static_cast<double>(split.distance));
        line += number;
        if (split.units) line += split.units;
    }
    return line;
}

// One split: name, distance and unit.
bool editOneSplit(wxWindow* parent, ResultSplit& split) {
    wxDialog dialog(parent, wxID_ANY, kSplitCaption);
    auto* name = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(split.name), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "name");
    name->SetMaxLength(kSplitNameLength);
    char number[32] = "";
    if (split.distance != 0) std::snprintf(number, sizeof number, "%g", static_cast<double>(split.distance));
    auto* distance =
        new wxTextCtrl(&dialog, wxID_ANY, number, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "distance");
    auto* miles = new wxRadioButton(&dialog, wxID_ANY, "&M", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    auto* kilometres = new wxRadioButton(&dialog, wxID_ANY, "&K");
    (split.units == 'K' ? kilometres : miles)->SetValue(true);
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    grid->Add(new wxStaticText(&dialog, wxID_ANY, "Name"));
    grid->Add(name, 1, wxEXPAND);
    grid->Add(new wxStaticText(&dialog, wxID_ANY, "Distance"));
    grid->Add(distance, 1, wxEXPAND);
    grid->Add(new wxStaticText(&dialog, wxID_ANY, "Units"));
    auto* units = new wxBoxSizer(wxHORIZONTAL);
    units->Add(miles);
    units->Add(kilometres);
    grid->Add(units);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 8);
    top->Add(dialog.CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    dialog.SetSizerAndFit(top);
    name->SetFocus();
    if (dialog.ShowModal() != wxID_OK) return false;
    split.name = name->GetValue().utf8_string().substr(0, kSplitNameLength);
    const std::string typed = distance->GetValue().utf8_string();
    split.distance = typed.empty() ? 0.0f : std::strtof(typed.c_str(), nullptr);
    split.units = kilometres->GetValue() ? 'K' : 'M';
    return true;
}

class ResultFieldsDialog : public wxDialog {
public:
    ResultFieldsDialog(wxWindow* parent, std::vector<ResultSplit> splits)
        : wxDialog(parent, wxID_ANY, kResultFieldsCaption, wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          splits_(std::move(splits)) {
        list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(260, 200));
        auto* buttons = new wxBoxSizer(wxVERTICAL);
        const auto button = [&](const char* label, void (ResultFieldsDialog::*handler)()) {
            auto* b = new wxButton(this, wxID_ANY, label);
            b->Bind(wxEVT_BUTTON, [this, handler](wxCommandEvent&) { (this->*handler)(); });
            buttons->Add(b, 0, wxEXPAND | wxBOTTOM, 4);
        };
        button("&Edit", &ResultFieldsDialog::edit);
        button("&Add", &ResultFieldsDialog::add);
        button("&Delete", &ResultFieldsDialog::remove);
        button("Cu&t", &ResultFieldsDialog::cut);
        button("&Paste", &ResultFieldsDialog::paste);
        button("Move &Up", &ResultFieldsDialog::moveUp);
        button("Move Dow&n", &ResultFieldsDialog::moveDown);
        list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { edit(); });
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(list_, 1, wxEXPAND | wxALL, 8);
        row->Add(buttons, 0, wxALL, 8);
        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(row, 1, wxEXPAND);
        top->Add(CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
        SetSizerAndFit(top);
        refill(0);
        list_->SetFocus();
    }
    const std::vector<ResultSplit>& splits() const { return splits_; }

private:
    void refill(int selection) {
        list_->Clear();
        for (const ResultSplit& split : splits_) list_->Append(wxString::FromUTF8(splitLine(split)));
        if (selection >= 0 && selection < static_cast<int>(splits_.size())) list_->SetSelection(selection);
    }
    int selected() const { return list_->GetSelection(); }
    void edit() {
        const int at = selected();
        if (at == wxNOT_FOUND) return;
        ResultSplit split = splits_[static_cast<size_t>(at)];
        if (editOneSplit(this, split)) splits_[static_cast<size_t>(at)] = split;
        refill(at);
    }
    void add() {
        ResultSplit split;
        if (!editOneSplit(this, split)) return;
        splits_.push_back(split);
        refill(static_cast<int>(splits_.size()) - 1);
    }
    void remove() {
        const int at = selected();
        if (at == wxNOT_FOUND) return;
        splits_.erase(splits_.begin() + at);
        refill(at < static_cast<int>(splits_.size()) ? at : at - 1);
    }
    // The selected split goes to the clipboard split, which keeps it for any number of pastes.
    void cut() {
        const int at = selected();
        if (at == wxNOT_FOUND) return;
        clipboard_ = splits_[static_cast<size_t>(at)];
        remove();
    }
    // A named clipboard split is appended.
    void paste() {
        if (clipboard_.name.empty()) return;
        splits_.push_back(clipboard_);
        refill(static_cast<int>(splits_.size()) - 1);
    }
    void moveUp() {
        const int at = selected();
        if (at == wxNOT_FOUND || at == 0) return;
        std::swap(splits_[static_cast<size_t>(at)], splits_[static_cast<size_t>(at - 1)]);
        refill(at - 1);
    }
    void moveDown() {
        const int at = selected();
        if (at == wxNOT_FOUND || at + 1 >= static_cast<int>(splits_.size())) return;
        std::swap(splits_[static_cast<size_t>(at)], splits_[static_cast<size_t>(at + 1)]);
        refill(at + 1);
    }

    std::vector<ResultSplit> splits_;
    ResultSplit clipboard_;
    wxListBox* list_ = nullptr;
};

}  // namespace

bool editResultSplits(wxWindow* parent, std::vector<ResultSplit>& splits) {
    ResultFieldsDialog dialog(parent, splits);
    if (dialog.ShowModal() != wxID_OK) return false;
    splits = dialog.splits();
    return true;
}
