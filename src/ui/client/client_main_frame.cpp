#include "ui/client/client_main_frame.h"

ClientMainFrame::ClientMainFrame(ConnectStart start)
    : wxMDIParentFrame(nullptr, wxID_ANY, "Quoravel", wxDefaultPosition, wxSize(900, 600)) {
    // Made once the frame is: what the frame handles while it is made finds no workstation yet.
    workstation_ = std::make_unique<Workstation>(*this, std::move(start));
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) { workstation_->onClose(event); });
}

ClientMainFrame::~ClientMainFrame() {
    // The workstation's handlers still answer while its windows close.
    workstation_->shutDown();
    workstation_.reset();
}

bool ClientMainFrame::TryAfter(wxEvent& event) {
    if (workstation_ && workstation_->ProcessEventLocally(event)) return true;
    return wxMDIParentFrame::TryAfter(event);
}
