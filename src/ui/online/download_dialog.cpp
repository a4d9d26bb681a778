/*
 * Asks for a full or incremental download and, when given events, which of them to include. The
 * constructor fills the list from the caller's vector, and finish() writes the row states back
 * into it. The vector must therefore outlive the dialog and keep its size and order while it is
 * open.
 */
#include "ui/online/download_dialog.h"

#include "ui/base/wx_ui_host.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

DownloadDialog::DownloadDialog(wxWindow* parent, const std::string& text, std::vector<OnlineEvent>* events)
    : wxDialog(parent, wxID_ANY, "Download registrations"), events_(events) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, ID_TEXT, WxUiHost::toWx(text)), 0, wxALL, 10);
    auto* full = new wxButton(this, wxID_OK, "Full download");
    auto* incremental = new wxButton(this, ID_INCREMENTAL, "Incremental download");
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    for (wxButton* b : {full, incremental, cancel}) sizer->Add(b, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    full->SetDefault();
    if (events_) {
        sizer->Add(new wxStaticText(this, wxID_ANY, "Click to unselect any items you do not want downloaded."), 0,
                   wxALL | wxALIGN_CENTER_HORIZONTAL, 10);
        list_ = new wxListBox(this, ID_EVENTS, wxDefaultPosition, wxSize(260, 140), 0, nullptr, wxLB_MULTIPLE);
        for (const OnlineEvent& event : *events_) {
            const int row = list_->Append(WxUiHost::toWx(event.name));
            if (event.selected) list_->SetSelection(row);
        }
        sizer->Add(list_, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    }
    SetSizerAndFit(sizer);
    // Both download buttons end in finish(). Cancel has no binding here, so wxDialog's own
    // handling closes the dialog without touching the flags.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { finish(false); }, wxID_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { finish(true); }, ID_INCREMENTAL);
}

void DownloadDialog::finish(bool incremental) {
    incremental_ = incremental;
    // Row i stands for event i because the rows were appended in order to an unsorted list. A
    // sorting style would put flags on the wrong events.
    if (events_ && list_)
        for (size_t i = 0; i < events_->size(); ++i) (*events_)[i].selected = list_->IsSelected(static_cast<int>(i));
    EndModal(wxID_OK);
}
