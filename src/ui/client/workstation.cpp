#include "ui/client/workstation.h"

#include "client/core/client_settings.h"
#include "ui/base/command_ids.h"
#include "ui/base/frame_placement.h"
#include "ui/racedb/results_reset_choice.h"
#include "ui/racedb/zero_times_notice.h"
#include "ui/client/modal_showing.h"
#include "ui/editor/editor_windows.h"
#include "ui/base/work_window.h"
#include "ui/client/trusted_servers_dialog.h"
#include "ui/client/server_listing_command.h"
#include "ui/server/tcp_dialog.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/message_boxes.h"
#include "core/program_parts.h"
#include "core/status_text.h"
#include "core/settings.h"
#include "core/version.h"
#include "core/race_paths.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "racedb/results_reset.h"
#include "ui/base/child_owner.h"
#include "ui/base/master_window.h"
#include "ui/base/race_close_question.h"
#include "ui/base/termination_signals.h"
#include "ui/base/wx_ui_host.h"

#include <wx/artprov.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

// The workstation's own handlers are its timers; its commands are in the Workspace's table.
// clang-format off
wxBEGIN_EVENT_TABLE(Workstation, wxEvtHandler)
    EVT_TIMER(Workstation::TIMER_CLOSE, Workstation::EvTimer)
wxEND_EVENT_TABLE()
// clang-format on

Workstation::Workstation(ConnectStart start)
    : closeTimer_(this, TIMER_CLOSE), connection_(std::move(start), *this, devices_) {}

MainFrameStyle Workstation::frameStyle() const {
    MainFrameStyle style;
    style.size = wxSize(900, 600);
    style.toolBars = ToolBarsOf::Workstation;
    style.mergesRaceMenu = false;
    style.greysUnansweredItems = false;
    // On dark red: the titles, the version and the update link, the picture centred, and while
    // no race of the server is open what the workstation is doing about it.
    StatusScreenLook& look = style.statusScreen;
    look.background = wxColour(128, 0, 0);
    look.detail = wxColour(0, 255, 255);
    look.serverLines = false;
    look.png = "QVClient.png";
    look.bitmaps = {"QVClient.bmp"};
    // The picture the race open fetched from the server.
    look.extraBitmap = (clientFolder() / "qvclient.bmp").string();
    look.centredPicture = true;
    // With the server's race open: the race, the server and the race keys, then its figures.
    look.raceFigures = true;
    return style;
}

void Workstation::attach(wxMDIParentFrame& frame) {
    frame_ = &frame;
    connection_.attach(frame);
    // Before the frame's Workspace, which opens its text editors here.
    (void)editorWindows();
    watchModalDialogs();
    // The frame's keys take the race window's while it is up.
    raceWindowOwner_ = dynamic_cast<ChildOwner*>(&frame);
}

bool Workstation::closeFrame(wxCloseEvent& event) {
    onClose(event);
    return true;
}

Workstation::~Workstation() { shutDown(); }

void Workstation::shutDown() {
    if (shutDown_) return;
    shutDown_ = true;
    connection_.stop();
    devices_.stopClock();
    closeTimer_.Stop();
    closeWorkWindows();
    (void)devices_.raceClosing(false);
    devices_.stopRows();
    connection_.closeRace();
    workspace_ = nullptr;
    WxUiHost::instance().setStatusBar(nullptr);
    WxUiHost::instance().setOwner(nullptr);
}

void Workstation::SetupWindow() {
    loadChipConverterAtSetUp();
    connection_.startCycle();
    devices_.startClock();
}

void Workstation::restartTimers() {
    connection_.startCycle();
    devices_.startClock();
    frame_->SetCursor(*wxSTANDARD_CURSOR);
}

void Workstation::exitEvent(ExitFrom from) {
    if (connection_.raceOpen()) {
        // A failed window's 27 comes from a link that failed under it.
        if (from == ExitFrom::FailedWindow) connection_.connectionLost();
        // The person's Esc asks first, as QVServer's does before it closes its race.
        else if (okayToCloseRace()) (void)connection_.close(ClientConnection::CloseReason::Asked);
    } else if (from == ExitFrom::User) {
        frame_->Close();
    }
}

void Workstation::openRaceWindow() {
    raceWindow_ = new MasterWindow(frame_, *this);
    if (raceWindowOwner_) raceWindowOwner_->setMaster(raceWindow_);
    // The race keys come through the client area.
    if (workspace_) {
        workspace_->reloadPicture();
        workspace_->focusClientArea();
    }
}

void Workstation::raceOpened() {
    // The start-up listing runs once the race window is up, as its set-up runs it.
    CallAfter([this] { runStartupListing(); });
    if (const std::string race = connection_.raceKey(); race != toldZeroTimes_) {
        toldZeroTimes_ = race;
        tellZeroTimes();
    }
}

void Workstation::EvTimer(wxTimerEvent& event) {
    if (event.GetId() == TIMER_CLOSE) (void)connection_.close(ClientConnection::CloseReason::Asked);
}

void Workstation::onClose(wxCloseEvent& event) {
    const bool asking = event.CanVeto() && !terminationRequested();
    if (asking && yesNoBox("Exit from Quoravel?") != 'Y') {
        event.Veto();
        return;
    }
    // A work window that keeps what was typed keeps the program running too.
    if (!connection_.close(asking ? ClientConnection::CloseReason::Asked : ClientConnection::CloseReason::Quiet)) {
        event.Veto();
        return;
    }
    saveFramePlacement(*frame_);
    connection_.stopCycle();
    devices_.stopClock();
    frame_->Destroy();
}

void Workstation::CmTrustedServers(wxCommandEvent&) {
    TrustedServersDialog dialog(frame_);
    dialog.ShowModal();
}

