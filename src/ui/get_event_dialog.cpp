/*
 * Lets the user pick one event from a list box filled in the order of eventList, so a line's index
 * is the event's position in that list. The handlers write through a reference to the caller's int
 * before they end the dialog, so that int must outlive it. chooseEventWithDialog runs the dialog
 * on the UI thread and turns a cancel into nullopt.
 */
#include "ui/get_event_dialog.h"

#include "racedb/results_store.h"
#include "ui/wx_ui_host.h"

GetEvent::GetEvent(wxWindow* parent, int& result, bool offerAll)
    : wxDialog(parent, wxID_ANY, "Select Event"), result_(result) {
    list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(240, 200));
    for (EventResults* e = eventList; e; e = e->next) list_->Append(WxUiHost::toWx(e->name));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALL, 4);
    if (offerAll) buttons->Add(new wxButton(this, IDC_ALL_EVENTS, "All events"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(list_, 1, wxALL | wxEXPAND, 8);
    top->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 6);
    SetSizerAndFit(top);
    Bind(wxEVT_BUTTON, &GetEvent::CmOk, this, wxID_OK);
    Bind(wxEVT_LISTBOX_DCLICK, &GetEvent::CmOk, this);
    Bind(wxEVT_BUTTON, &GetEvent::CmAllEvents, this, IDC_ALL_EVENTS);
}

void GetEvent::CmOk(wxCommandEvent&) {
    int selected = list_->GetSelection();
    result_ = selected == wxNOT_FOUND ? -1 : selected;
    EndModal(wxID_OK);
}

void GetEvent::CmAllEvents(wxCommandEvent&) {
    result_ = -1;
    EndModal(wxID_OK);
}

std::optional<int> chooseEventWithDialog(const std::string& caption) {
    WxUiHost& host = WxUiHost::instance();
    return host.runOnUiThread(
        [&caption]() -> std::optional<int> {
            int result = -1;
            GetEvent dialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, result, false);
            dialog.SetTitle(WxUiHost::toWx(caption));
            // OK with no line selected returns -1, which a caller must keep apart from the nullopt
            // of a cancel.
            if (dialog.ShowModal() != wxID_OK) return std::nullopt;
            return result;
        },
        std::nullopt);
}
