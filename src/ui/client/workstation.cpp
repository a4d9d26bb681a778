#include "ui/client/workstation.h"

#include "client/core/client_settings.h"
#include "ui/base/about_dialog.h"
#include "ui/client/client_status_screen.h"
#include "client/core/file_requests.h"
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
#include "core/main_loop.h"
#include "ui/base/engine_clock.h"
#include "core/message_boxes.h"
#include "core/status_text.h"
#include "core/settings.h"
#include "core/version.h"
#include "core/race_paths.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "racedb/results_reset.h"
#include "ui/base/master_window.h"
#include "ui/base/preferences_dialog.h"
#include "ui/base/termination_signals.h"
#include "ui/base/wx_ui_host.h"

#include <wx/artprov.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

// clang-format off
wxBEGIN_EVENT_TABLE(Workstation, wxEvtHandler)
    EVT_MENU(Workstation::CM_CONNECT, Workstation::CmConnect)
    EVT_MENU(Workstation::CM_CLOSE_CONNECTION, Workstation::CmCloseConnection)
    EVT_MENU(Workstation::CM_CONNECTION_LOST, Workstation::CmConnectionLost)
    EVT_MENU(Workstation::CM_CLOSE_BUTTON, Workstation::CmCloseConnection)
    EVT_MENU(Workstation::CM_RESTART_TIMERS, Workstation::CmRestartTimers)
    EVT_MENU(wxID_EXIT, Workstation::CmExit)
    EVT_MENU(CM_HELP_ABOUT, Workstation::CmAbout)
    EVT_MENU(Workstation::CM_HELP_CONTENTS, Workstation::CmHelpContents)
    EVT_MENU(CM_HELP, Workstation::CmHelpContents)
    EVT_MENU(CM_INITIALIZE_MENU, Workstation::CmInitializeMenu)
    EVT_MENU(CM_MISCELLANEOUS_MENU, Workstation::CmMiscellaneousMenu)
    EVT_UPDATE_UI(CM_INITIALIZE_MENU, Workstation::enableInitializeMenu)
    EVT_UPDATE_UI(CM_MISCELLANEOUS_MENU, Workstation::enableRaceOpen)
    EVT_MENU(Workstation::CM_TRUSTED_SERVERS, Workstation::CmTrustedServers)
    EVT_MENU(CM_WINDOW_CASCADE, Workstation::CmArrange)
    EVT_MENU(CM_WINDOW_TILE, Workstation::CmArrange)
    EVT_MENU(CM_WINDOW_ARRANGE_ICONS, Workstation::CmArrange)
    EVT_MENU(CM_CLOSE_CHILDREN, Workstation::CmCloseChildren)
    EVT_MENU(CM_INIT_RESULTS, Workstation::CmInitializeResults)
    EVT_MENU(Workstation::CM_VIEW_MERGE_PROB, Workstation::CmViewMergeProb)
    EVT_UPDATE_UI(Workstation::CM_VIEW_MERGE_PROB, Workstation::enableRaceOpen)
    EVT_UPDATE_UI(CM_INIT_RESULTS, Workstation::enableInitializeResults)
    EVT_MENU(CM_INIT_EXTERNAL_TIMER, Workstation::CmInitExternalTimer)
    EVT_MENU(CM_INIT_PUSH_BUTTON, Workstation::CmInitPushButton)
    EVT_MENU(CM_START_INTERNAL_TIMER, Workstation::CmStartInternalTimer)
    EVT_MENU(CM_SCROLL_LOCK, Workstation::CmSL)
    EVT_MENU(CM_CONNECTED_DEVICES, Workstation::CmConnectedDevices)
    EVT_UPDATE_UI(CM_CONNECTED_DEVICES, Workstation::enableConnectedDevices)
    EVT_UPDATE_UI(CM_INIT_EXTERNAL_TIMER, Workstation::enableTimers)
    EVT_UPDATE_UI(CM_INIT_PUSH_BUTTON, Workstation::enableTimers)
    EVT_UPDATE_UI(CM_START_INTERNAL_TIMER, Workstation::enableTimers)
    EVT_MENU(Workstation::CM_REPORTS, Workstation::CmReports)
    EVT_MENU(Workstation::CM_PREFERENCES, Workstation::CmPreferences)
    EVT_UPDATE_UI(Workstation::CM_REPORTS, Workstation::enableReports)
    EVT_MENU(CM_FILE_NEW, Workstation::CmFileNew)
    EVT_UPDATE_UI(CM_FILE_NEW, Workstation::enableFileNew)
    EVT_MENU(CM_FILE_OPEN, Workstation::CmFileOpen)
    EVT_MENU(CM_FILE_PRINT, Workstation::CmFilePrint)
    EVT_MENU(CM_FILE_PAGE_SETUP, Workstation::CmPageSetup)
    EVT_MENU(Workstation::CM_VIEW_GUNTIME_INI, Workstation::CmViewGuntime)
    EVT_MENU(Workstation::CM_EVENTS_MAPPING, Workstation::CmEditEventsMapping)
    EVT_MENU(CM_BROWSE_DATABASE, Workstation::CmBrowseDatabase)
    EVT_MENU(CM_ENTER_EDIT_NAMES, Workstation::CmEnterEditNames)
    EVT_UPDATE_UI(CM_ENTER_EDIT_NAMES, Workstation::enableEnterEditNames)
    EVT_UPDATE_UI(CM_BROWSE_DATABASE, Workstation::enableBrowse)
    EVT_MENU(CM_RESULTS, Workstation::CmResults)
    EVT_MENU(Workstation::CM_OPEN_RESULTS, Workstation::EvOpenResults)
    EVT_UPDATE_UI(CM_RESULTS, Workstation::enableResults)
    EVT_UPDATE_UI(Workstation::CM_CONNECT, Workstation::enableConnect)
    EVT_UPDATE_UI(Workstation::CM_CLOSE_CONNECTION, Workstation::enableClose)
    EVT_UPDATE_UI(Workstation::CM_CLOSE_BUTTON, Workstation::enableClose)
    EVT_TIMER(Workstation::TIMER_CONNECT, Workstation::EvTimer)
    EVT_TIMER(Workstation::TIMER_CLOSE, Workstation::EvTimer)
wxEND_EVENT_TABLE()
// clang-format on

Workstation::Workstation(ConnectStart start)
    : start_(std::move(start)), connectTimer_(this, TIMER_CONNECT), closeTimer_(this, TIMER_CLOSE) {}

MainFrameStyle Workstation::frameStyle() const {
    MainFrameStyle style;
    style.size = wxSize(900, 600);
    style.proportionalStatusPanes = true;
    style.toolBars = ToolBarsOf::Workstation;
    style.mergesWorkWindowMenus = false;
    style.frameKeys = false;
    style.greysUnansweredItems = false;
    return style;
}

void Workstation::attach(wxMDIParentFrame& frame) {
    frame_ = &frame;
    watchModalDialogs();
    bindChipOptions();
    greyWorkWindowButtons();
    frame_->Bind(wxEVT_CHAR_HOOK, &Workstation::onCharHook, this);
}

wxWindow* Workstation::makeStatusScreen(wxAuiManager& dock) {
    statusScreen_ = new ClientStatusScreen(frame_, *this, dock);
    return statusScreen_;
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
    stopClock();
    closeTimer_.Stop();
    closeWorkWindows();
    stopDevices();
    race_.close();
    if (statusScreen_) statusScreen_->detach();
    if (frame_) frame_->Unbind(wxEVT_CHAR_HOOK, &Workstation::onCharHook, this);
    WxUiHost::instance().setStatusBar(nullptr);
    WxUiHost::instance().setOwner(nullptr);
}

void Workstation::SetupWindow() {
    connectTimer_.StartOnce(200);
    startClock();
}

void Workstation::startClock() {
    if (clockStarted_ && mainLoop().running()) return;
    clockStarted_ = true;
    // The engine's clock, as in QVServer: the main loop's tick (the clock pane, the device rows
    // and the chip files of the open race), then the workstation's own beat. It beats inside a
    // person's modal box too.
    mainLoop().start(engineClock(), [this] { clockBeat(); });
}

void Workstation::stopClock() {
    if (!clockStarted_) return;
    clockStarted_ = false;
    mainLoop().stop();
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
    startClock();
    frame_->SetCursor(*wxSTANDARD_CURSOR);
}

void Workstation::exitEvent(ExitFrom from) {
    if (race_.isOpen()) {
        // A failed window's 27 comes from a link that failed under it.
        if (from == ExitFrom::FailedWindow) connectionLost();
        else (void)closeConnection(CloseReason::Asked);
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
    statusScreen_->reloadLogo();
    statusScreen_->focusClientArea();
    startDevices();
    putBackTypedEntry();
    // The start-up listing runs once the race window is up, as its set-up runs it.
    CallAfter([this] { runStartupListing(); });
    return true;
}

void Workstation::CmPreferences(wxCommandEvent&) {
    PreferencesDialog preferences(frame_);
    if (preferences.ShowModal() == wxID_OK && !SaveSettings(false)) DebugLog("Preferences: nothing saved");
}

void Workstation::onCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_SCROLL) {
        wxCommandEvent scrollLock(wxEVT_MENU, CM_SCROLL_LOCK);
        CmSL(scrollLock);
        return;
    }
    // The race keys reach the race window while no work window or dialog has the key.
    // Shift aside: the race keys work in either case.
    const bool ownKey = !frame_->GetActiveChild() && !event.HasModifiers() &&
                        wxGetTopLevelParent(static_cast<wxWindow*>(event.GetEventObject())) == frame_;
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

void Workstation::clockBeat() {
    ++ticks_;
    showReadCount();
    if (ticks_ % 5 != 0) return;
    const bool on = (ticks_ / 5) % 2 == 0;
    setPaneText(ui::StatusPane::Clients, link_ && on ? "connected" : "");
    // The keep-alive's ping goes from the link's own thread; a link found lost meanwhile tells
    // its lost handler, which hands the loss to this thread.
    if (ticks_ % 25 == 0 && link_ && link_->loggedOn()) (void)link_->pingIfIdle();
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
    stopClock();
    frame_->Destroy();
}

void Workstation::CmArrange(wxCommandEvent& event) {
    switch (event.GetId()) {
    case CM_WINDOW_CASCADE: frame_->Cascade(); break;
    case CM_WINDOW_TILE: frame_->Tile(); break;
    default: frame_->ArrangeIcons(); break;
    }
}

bool Workstation::closeChildren() {
    std::vector<wxWeakRef<wxMDIChildFrame>> children;
    // The toolkits put the child frames under the frame or under its client area.
    for (wxWindow* parent : {static_cast<wxWindow*>(frame_), static_cast<wxWindow*>(frame_->GetClientWindow())})
        if (parent)
            for (wxWindow* w : parent->GetChildren())
                if (auto* child = dynamic_cast<wxMDIChildFrame*>(w)) children.emplace_back(child);
    for (wxWeakRef<wxMDIChildFrame>& child : children)
        if (child && !child->Close()) return false;
    return true;
}

void Workstation::enableInitializeResults(wxUpdateUIEvent& event) {
    event.Enable(race_.isOpen() && link_ && link_->role().init_results != 0);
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

void Workstation::CmViewMergeProb(wxCommandEvent&) {
    if (!race_.isOpen() || !link_) return;
    const std::filesystem::path folder = clientWorkFolder(start_.address, start_.port);
    const std::filesystem::path file = folder / "MergeProb.txt";
    // An older copy is not shown for a file the server no longer has.
    std::error_code ec;
    std::filesystem::remove(file, ec);
    const FileStatus status = GetFile(*link_, "MergeProb.txt", folder);
    if (status != FileStatus::Ok) DebugLog("MergeProb.txt: %s", fileStatusText(status));
    // In the text editor, as the server's other files; a file the server lacks is not found.
    (void)OpenEditFile(file.string(), false, false);
}

void Workstation::CmTrustedServers(wxCommandEvent&) {
    TrustedServersDialog dialog(frame_);
    dialog.ShowModal();
}

void Workstation::CmAbout(wxCommandEvent&) {
    AboutDlg about(frame_);
    about.ShowModal();
}
