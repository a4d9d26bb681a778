#include "ui/base/select_list_dialog.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

namespace {

constexpr int kWidth = 320, kHeight = 300;

}  // namespace

SelectListDialog::SelectListDialog(wxWindow* parent, const wxString& prompt, const wxArrayString& rows)
    : ResizableDialog(parent, "Select Dialog", wxSize(kWidth, kHeight)) {
    const wxSize client = GetClientSize();
    const int margin = 8, buttonHeight = 28, buttonWidth = 80;
    prompt_ = new wxStaticText(this, ID_PROMPT, prompt, wxPoint(margin, margin), wxSize(client.x - 2 * margin, 18));
    const int listTop = margin + 22;
    const int buttonTop = client.y - margin - buttonHeight;
    auto* rowsList = new wxListBox(this, ID_LIST, wxPoint(margin, listTop),
                                   wxSize(client.x - 2 * margin, buttonTop - margin - listTop), rows, wxLB_SINGLE);
    list_ = rowsList;
    if (!rows.empty()) rowsList->SetSelection(0);
    new wxButton(this, wxID_OK, "OK", wxPoint(margin, buttonTop), wxSize(buttonWidth, buttonHeight));
    new wxButton(this, wxID_CANCEL, "Cancel", wxPoint(client.x - margin - buttonWidth, buttonTop),
                 wxSize(buttonWidth, buttonHeight));
}

wxListBox* SelectListDialog::list() const { return static_cast<wxListBox*>(list_); }

int SelectListDialog::selection() const {
    const int row = list()->GetSelection();
    return row == wxNOT_FOUND ? -1 : row;
}
