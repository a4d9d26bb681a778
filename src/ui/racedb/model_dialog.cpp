#include "ui/racedb/model_dialog.h"

#include "ui/base/wx_ui_host.h"

ModelDialog::ModelDialog(wxWindow* parent, const wxString& title, DialogModel& model)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE), model_(model) {
    SetEscapeId(DialogModel::kCancel);
    SetAffirmativeId(DialogModel::kOk);
    Bind(wxEVT_CLOSE_WINDOW, &ModelDialog::onClose, this);
}

void ModelDialog::command(int id) {
    pull();
    model_.respond(id);
    if (model_.ended()) {
        if (IsModal()) EndModal(model_.result());
        return;
    }
    push();
}

void ModelDialog::bindTable() {
    for (int id : model_.responseTable().ids()) {
        if (id <= 0) continue;
        auto run = [this, id](wxCommandEvent&) { command(id); };
        Bind(wxEVT_BUTTON, run, id);
        Bind(wxEVT_CHECKBOX, run, id);
        Bind(wxEVT_RADIOBUTTON, run, id);
        Bind(wxEVT_MENU, run, id);
    }
}

void ModelDialog::bindDoubleClick(int listId, int commandId) {
    Bind(
        wxEVT_LISTBOX_DCLICK, [this, commandId](wxCommandEvent&) { command(commandId); }, listId);
}

wxButton* ModelDialog::button(int id, const wxString& text) { return new wxButton(this, id, text); }

void ModelDialog::onClose(wxCloseEvent& event) {
    if (!model_.ended()) command(DialogModel::kCancel);
    if (!model_.ended()) {
        // A table without Cancel: the dialog ends as Cancel does.
        model_.end(DialogModel::kCancel);
        if (IsModal()) EndModal(DialogModel::kCancel);
    }
    event.Skip(false);
}

wxString wxText(const std::string& text) { return WxUiHost::toWx(text); }
std::string engineText(const wxString& text) { return WxUiHost::fromWx(text); }
