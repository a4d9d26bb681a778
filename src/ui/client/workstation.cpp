#include "ui/client/workstation.h"

#include "client/core/client_settings.h"
#include "ui/base/command_ids.h"
#include "ui/base/frame_placement.h"
#include "ui/racedb/results_reset_choice.h"
#include "ui/client/connect_dialogs.h"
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
    EVT_TIMER(Workstation::TIMER_CONNECT, Workstation::EvTimer)
    EVT_TIMER(Workstation::TIMER_CLOSE, Workstation::EvTimer)
wxEND_EVENT_TABLE()
// clang-format on

Workstation::Workstation(ConnectStart start)
    : start_(std::move(start)), connectTimer_(this, TIMER_CONNECT), closeTimer_(this, TIMER_CLOSE) {}

MainFrameStyle Workstation::frameStyle() const {
    MainFrameStyle style;
    style.size = wxSize(900, 600);
    style.toolBars = ToolBarsOf::Workstation;
    style.mergesWorkWindowMenus = false;
    style.frameKeys = false;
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
    // Before the frame's Workspace, which opens its text editors here.
    (void)editorWindows();
    menuKeys_.emplace(frame);
    watchModalDialogs();
    frame_->Bind(wxEVT_CHAR_HOOK, &Workstation::onCharHook, this);
    // Message 27777 carries the event and the window slot.
    frame_->Bind(wxEVT_MENU, &Workstation::EvOpenResults, this, CM_OPEN_RESULTS);
}

bool Workstation::closeFrame(wxCloseEvent& event) {
    onClose(event);
    return true;
}

Workstation::~Workstation() { shutDown(); }

void Workstation::shutDown() {
    if (shutDown_) return;
    shutDown_ = true;
    cancelLinkAttempt();
    fetch_.reset();
    connectTimer_.Stop();
    devices_.stopClock();
    closeTimer_.Stop();
    closeWorkWindows();
    (void)devices_.raceClosing(false);
    devices_.stopRows();
    race_.close();
    workspace_ = nullptr;
    menuKeys_.reset();
    if (frame_) {
        frame_->Unbind(wxEVT_CHAR_HOOK, &Workstation::onCharHook, this);
        frame_->Unbind(wxEVT_MENU, &Workstation::EvOpenResults, this, CM_OPEN_RESULTS);
    }
    WxUiHost::instance().setStatusBar(nullptr);
    WxUiHost::instance().setOwner(nullptr);
}

void Workstation::SetupWindow() {
    loadChipConverterAtSetUp();
    connectTimer_.StartOnce(200);
    devices_.startClock();
}

LogonQuestions Workstation::logonQuestions() {
    LogonQuestions q;
    q.askLogon = [this](std::string& name, std::string& password) {
        LogonDialog dialog(frame_, name, password);
        return dialog.ShowModal() == wxID_OK;
    };
    q.warn = [](const std::string& text) { warningBox("%s", text.c_str()); };
    q.trustServer = [](const std::string& server, const std::string& fingerprint) {
        return yesNoDefaultNoBox("The server %s is new to this workstation.\nIts certificate's fingerprint is\n%s\n\n"
                                 "Check it against the fingerprint shown on the server. Trust this server?",
                                 server.c_str(), fingerprint.c_str()) == 'Y';
    };
    return q;
}

void Workstation::restartTimers() {
    connectTimer_.StartOnce(200);
    devices_.startClock();
    frame_->SetCursor(*wxSTANDARD_CURSOR);
}

void Workstation::exitEvent(ExitFrom from) {
    if (race_.isOpen()) {
        // A failed window's 27 comes from a link that failed under it.
        if (from == ExitFrom::FailedWindow) connectionLost();
        // The person's Esc asks first, as QVServer's does before it closes its race.
        else if (okayToCloseRace()) (void)closeConnection(CloseReason::Asked);
    } else if (from == ExitFrom::User) {
        frame_->Close();
    }
}

void Workstation::connectStep() {
    // A step asks questions in modal boxes: a timer tick meanwhile does not start another.
    if (inStep_ || race_.isOpen()) return;
    inStep_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{inStep_};
    // A connect still running is waited for; logged on without a race, the race is tried again.
    if (attempt_) return;
    if (link_) {
        startRaceFetch();
        return;
    }
    if (askForServer_) {
        askForServer_ = false;
        ConnectDialog dialog(frame_, start_.address, start_.port);
        if (dialog.ShowModal() != wxID_OK) return;
        if (!saveServerAddress(start_.address, start_.port)) DebugLog("The server's address was not saved");
    }
    if (start_.port == 0 || start_.address.empty()) return;
    if (!prepareClientWorkFolder(clientWorkFolder(start_.address, start_.port))) return;
    startLinkAttempt();
}

bool Workstation::openServerRace() {
    switch (race_.open(*link_)) {
    case ClientRace::OpenStatus::Ok: break;
    case ClientRace::OpenStatus::AlreadyOpen:
        infoBox("Leaving race");
        (void)closeConnection(CloseReason::Asked);
        return false;
    case ClientRace::OpenStatus::NoDatabase: infoBox("Database not found"); return false;
    case ClientRace::OpenStatus::NoWorkFolder:
    case ClientRace::OpenStatus::LinkLost: return false;
    case ClientRace::OpenStatus::NoForm:
        wxBell();
        infoBox("Can't find file: %s", race_.formName().c_str());
        return false;
    }
    connectTimer_.Stop();
    frame_->SetTitle(WxUiHost::toWx(link_->databaseName() + ", " + link_->logonName() + ", " + link_->roleName()));
    raceWindow_ = new MasterWindow(frame_, *this, link_->role());
    linkLost_ = false;
    // The race keys come through the client area.
    if (workspace_) {
        workspace_->reloadPicture();
        workspace_->focusClientArea();
    }
    devices_.raceOpened(clientWorkFolder(link_->address(), link_->port()), link_->databaseName(), race_.identity());
    // The windows come back first: the runner typed is then in front, for F12.
    reopenKeptWindows();
    putBackTypedEntry();
    // The start-up listing runs once the race window is up, as its set-up runs it.
    CallAfter([this] { runStartupListing(); });
    return true;
}

void Workstation::onCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_SCROLL) {
        wxCommandEvent scrollLock(wxEVT_MENU, CM_SCROLL_LOCK);
        CmSL(scrollLock);
        return;
    }
    // The race keys reach the race window while no work window, dialog or menu has the key
    // (the Esc that backs out of a menu of the bar is the menu's). Shift aside: the race keys
    // work in either case.
    const bool ownKey = !frame_->GetActiveChild() && !event.HasModifiers() &&
                        wxGetTopLevelParent(static_cast<wxWindow*>(event.GetEventObject())) == frame_ &&
                        !(menuKeys_ && menuKeys_->tookKey(event));
    if (ownKey && raceWindow_ && raceWindow_->keyCommand(event.GetKeyCode())) return;
    // Esc is "E&xit event".
    if (ownKey && event.GetKeyCode() == WXK_ESCAPE) {
        exitEvent(ExitFrom::User);
        return;
    }
    event.Skip();
}

void Workstation::EvTimer(wxTimerEvent& event) {
    if (event.GetId() == TIMER_CONNECT) {
        connectStep();
        if (!race_.isOpen() && !connectTimer_.IsRunning()) connectTimer_.StartOnce(5000);
        return;
    }
    if (event.GetId() == TIMER_CLOSE) {
        (void)closeConnection(CloseReason::Asked);
        return;
    }
}

void Workstation::clockBeat(long ticks) {
    if (ticks % 5 != 0) return;
    const bool on = (ticks / 5) % 2 == 0;
    setPaneText(ui::StatusPane::Clients, link_ && on ? "connected" : "");
    // The keep-alive's ping goes from the link's own thread; a link found lost meanwhile tells
    // its lost handler, which hands the loss to this thread.
    if (ticks % 25 == 0 && link_ && link_->loggedOn()) (void)link_->pingIfIdle();
}

void Workstation::onClose(wxCloseEvent& event) {
    const bool asking = event.CanVeto() && !terminationRequested();
    if (asking && yesNoBox("Exit from Quoravel?") != 'Y') {
        event.Veto();
        return;
    }
    // A work window that keeps what was typed keeps the program running too.
    if (!closeConnection(asking ? CloseReason::Asked : CloseReason::Quiet)) {
        event.Veto();
        return;
    }
    saveFramePlacement(*frame_);
    connectTimer_.Stop();
    devices_.stopClock();
    frame_->Destroy();
}

bool Workstation::initializeResultsEnabled() const {
    return race_.isOpen() && link_ && link_->role().init_results != 0;
}

void Workstation::CmInitializeResults(wxCommandEvent&) {
    if (!race_.isOpen() || !link_ || link_->role().init_results == 0) return;
    // The server keeps the results: it is told the emptied counts; the gun times are local.
    for (EventResults* e : chooseEventsToReset(frame_, raceEvents().all())) {
        if (!e->setN_bibs(0, true) || !e->setN_times(0, true))
            logWrite(LOG_WARNING, "Workstation::CmInitializeResults", __LINE__,
                     "The results of " + e->name + " were not initialized");
        const std::string gunTimes = gunTimePath(raceFolder, *e);
        std::error_code ec;
        if (!gunTimes.empty()) std::filesystem::remove(gunTimes, ec);
    }
}

void Workstation::CmTrustedServers(wxCommandEvent&) {
    TrustedServersDialog dialog(frame_);
    dialog.ShowModal();
}

