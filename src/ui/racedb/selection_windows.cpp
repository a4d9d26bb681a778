#include "ui/racedb/selection_windows.h"

#include "racedb/delimited_import.h"
#include "racedb/field_def.h"

GetEventWindow::GetEventWindow(wxWindow* parent, GetEvent& model)
    : ModelDialog(parent, wxText(model.caption), model), model_(model) {
    model_.SetupWindow();
    list_ = new wxListBox(this, GetEvent::IDC_LIST, wxDefaultPosition, wxSize(320, 220));
    list_->SetFont(wxFont(10, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    for (const std::string& line : model_.lines) list_->Append(wxText(line));
    if (model_.selection >= 0) list_->SetSelection(model_.selection);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    wxButton* ok = button(DialogModel::kOk, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, 4);
    buttons->Add(button(DialogModel::kCancel, "Cancel"), 0, wxALL, 4);
    wxButton* clearAll = button(GetEvent::IDC_CLEAR_ALL, "Clear All");
    buttons->Add(clearAll, 0, wxALL, 4);
    if (!model_.showClearAll) clearAll->Hide();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(list_, 1, wxALL | wxEXPAND, 8);
    top->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 6);
    SetSizerAndFit(top);
    bindTable();
    bindDoubleClick(GetEvent::IDC_LIST, DialogModel::kOk);
    list_->SetFocus();
}

void GetEventWindow::pull() { model_.selection = list_->GetSelection() == wxNOT_FOUND ? -1 : list_->GetSelection(); }

ColumnChoiceWindow::ColumnChoiceWindow(wxWindow* parent, ColumnChoice& model)
    : ModelDialog(parent, "", model), model_(model) {
    if (auto* field = dynamic_cast<GetField*>(&model_)) field->SetupWindow();
    else if (auto* header = dynamic_cast<GetHeader*>(&model_)) header->SetupWindow();
    auto* heading = new wxBoxSizer(wxHORIZONTAL);
    heading->Add(new wxStaticText(this, 105, "Header field:"), 0, wxRIGHT, 6);
    heading->Add(new wxStaticText(this, ColumnChoice::IDC_COLUMN, wxText(model_.columnText)), 1);
    auto* prompt = new wxStaticText(this, ColumnChoice::IDC_PROMPT, wxText(model_.prompt));
    prompt->Wrap(360);
    list_ = new wxListBox(this, ColumnChoice::IDC_LIST, wxDefaultPosition, wxSize(360, 200));
    for (const std::string& line : model_.lines) list_->Append(wxText(line));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    wxButton* ok = button(DialogModel::kOk, "OK");
    ok->SetDefault();
    buttons->Add(ok, 0, wxALL, 4);
    buttons->Add(button(ColumnChoice::IDC_IGNORE, "Ignore"), 0, wxALL, 4);
    buttons->Add(button(DialogModel::kCancel, "Cancel"), 0, wxALL, 4);
    buttons->Add(button(ColumnChoice::IDC_IGNORE_ALL, "Ignore all remaining fields"), 0, wxALL, 4);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(heading, 0, wxALL | wxEXPAND, 8);
    top->Add(prompt, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
    top->Add(list_, 1, wxALL | wxEXPAND, 8);
    top->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 6);
    SetSizerAndFit(top);
    bindTable();
    bindDoubleClick(ColumnChoice::IDC_LIST, DialogModel::kOk);
    list_->SetFocus();
}

void ColumnChoiceWindow::pull() {
    model_.selection = list_->GetSelection() == wxNOT_FOUND ? -1 : list_->GetSelection();
}

std::optional<int> runGetEvent(wxWindow* parent, bool showClearAll, const std::string& caption) {
    int result = -1;
    GetEvent model(result, showClearAll, caption);
    GetEventWindow window(parent, model);
    if (window.ShowModal() != DialogModel::kOk) return std::nullopt;
    return result;
}

ImportFieldChoice chooseImportFieldWithDialog(const std::string& headerText, FieldDef* form) {
    GetField model(headerText, form);
    ColumnChoiceWindow window(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, model);
    window.ShowModal();
    ImportFieldChoice choice;
    switch (model.code) {
    case DialogModel::kOk: {
        choice.kind = ImportFieldChoice::Kind::Field;
        FieldDef* label = model.choice.empty() ? nullptr : findFieldInList(form, model.choice);
        choice.field = label ? label->next : nullptr;
        if (!choice.field) choice.kind = ImportFieldChoice::Kind::Ignore;
        break;
    }
    case ColumnChoice::IDC_IGNORE: choice.kind = ImportFieldChoice::Kind::Ignore; break;
    case ColumnChoice::IDC_IGNORE_ALL: choice.kind = ImportFieldChoice::Kind::IgnoreAll; break;
    default: choice.kind = ImportFieldChoice::Kind::Cancel; break;
    }
    return choice;
}
