#include "ui/server/tcp_dialog.h"

#include "core/message_boxes.h"
#include "server/device_connections.h"
#include "ui/base/wx_ui_host.h"

// clang-format off
wxBEGIN_EVENT_TABLE(TCPDialog, wxDialog)
    EVT_BUTTON(TCPDialog::IDC_REFRESH, TCPDialog::CmRefresh)
    EVT_BUTTON(wxID_CANCEL, TCPDialog::CmCancel)
wxEND_EVENT_TABLE()
// clang-format on

TCPDialog::TCPDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "TCP Connections") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, IDC_DEVICE, "Device"), 0, wxLEFT | wxTOP, 8);
    top->Add(new wxStaticText(this, IDC_COLUMNS, "Device num, Device type, Port, Event, (IP addr)"), 0, wxLEFT, 8);
    list_ = new wxListBox(this, IDC_LIST, wxDefaultPosition, wxSize(460, 180));
    top->Add(list_, 1, wxALL | wxEXPAND, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, IDC_REFRESH, "Refresh"), 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL, 4);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 6);
    SetSizerAndFit(top);
    CmRefresh();
}

void TCPDialog::CmRefresh(wxCommandEvent&) { CmRefresh(); }

void TCPDialog::CmRefresh() {
    list_->Clear();
    std::vector<std::string> lines = deviceConnectionLines();
    if (lines.empty()) {
        infoBox("No connections exist");
        return;
    }
    for (const std::string& line : lines) list_->Append(WxUiHost::toWx(line));
}

// The window closes; the object stays with the main window for the next time.
void TCPDialog::CmCancel(wxCommandEvent&) { Hide(); }
