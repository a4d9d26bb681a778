#include "ui/client/client_main_frame.h"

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
#include "racedb/race_events.h"
#include "racedb/results_reset.h"
#include "racedb/results_store.h"
#include "ui/main_frame.h"
#include "ui/base/master_window.h"
#include "ui/base/preferences_dialog.h"
#include "ui/base/termination_signals.h"
#include "ui/base/wx_ui_host.h"

#include <wx/artprov.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

// clang-format off
wxBEGIN_EVENT_TABLE(ClientMainFrame, wxMDIParentFrame)
    EVT_MENU(ClientMainFrame::CM_CONNECT, ClientMainFrame::CmConnect)
    EVT_MENU(ClientMainFrame::CM_CLOSE_CONNECTION, ClientMainFrame::CmCloseConnection)
    EVT_MENU(ClientMainFrame::CM_CONNECTION_LOST, ClientMainFrame::CmConnectionLost)
    EVT_MENU(ClientMainFrame::CM_CLOSE_BUTTON, ClientMainFrame::CmCloseConnection)
    EVT_MENU(ClientMainFrame::CM_RESTART_TIMERS, ClientMainFrame::CmRestartTimers)
    EVT_MENU(wxID_EXIT, ClientMainFrame::CmExit)
    EVT_MENU(CM_HELP_ABOUT, ClientMainFrame::CmAbout)
    EVT_MENU(ClientMainFrame::CM_HELP_CONTENTS, ClientMainFrame::CmHelpContents)
    EVT_MENU(CM_HELP, ClientMainFrame::CmHelpContents)
    EVT_MENU(CM_INITIALIZE_MENU, ClientMainFrame::CmInitializeMenu)
    EVT_MENU(CM_MISCELLANEOUS_MENU, ClientMainFrame::CmMiscellaneousMenu)
    EVT_UPDATE_UI(CM_INITIALIZE_MENU, ClientMainFrame::enableInitializeMenu)
    EVT_UPDATE_UI(CM_MISCELLANEOUS_MENU, ClientMainFrame::enableRaceOpen)
    EVT_MENU(ClientMainFrame::CM_TRUSTED_SERVERS, ClientMainFrame::CmTrustedServers)
    EVT_MENU(CM_WINDOW_CASCADE, ClientMainFrame::CmArrange)
    EVT_MENU(CM_WINDOW_TILE, ClientMainFrame::CmArrange)
    EVT_MENU(CM_WINDOW_ARRANGE_ICONS, ClientMainFrame::CmArrange)
    EVT_MENU(CM_CLOSE_CHILDREN, ClientMainFrame::CmCloseChildren)
    EVT_MENU(CM_INIT_RESULTS, ClientMainFrame::CmInitializeResults)
    EVT_MENU(ClientMainFrame::CM_VIEW_MERGE_PROB, ClientMainFrame::CmViewMergeProb)
    EVT_UPDATE_UI(ClientMainFrame::CM_VIEW_MERGE_PROB, ClientMainFrame::enableRaceOpen)
    EVT_UPDATE_UI(CM_INIT_RESULTS, ClientMainFrame::enableInitializeResults)
    EVT_MENU(CM_INIT_EXTERNAL_TIMER, ClientMainFrame::CmInitExternalTimer)
    EVT_MENU(CM_INIT_PUSH_BUTTON, ClientMainFrame::CmInitPushButton)
    EVT_MENU(CM_START_INTERNAL_TIMER, ClientMainFrame::CmStartInternalTimer)
    EVT_MENU(CM_SCROLL_LOCK, ClientMainFrame::CmSL)
    EVT_MENU(CM_CONNECTED_DEVICES, ClientMainFrame::CmConnectedDevices)
    EVT_UPDATE_UI(CM_CONNECTED_DEVICES, ClientMainFrame::enableConnectedDevices)
    EVT_UPDATE_UI(CM_INIT_EXTERNAL_TIMER, ClientMainFrame::enableTimers)
    EVT_UPDATE_UI(CM_INIT_PUSH_BUTTON, ClientMainFrame::enableTimers)
    EVT_UPDATE_UI(CM_START_INTERNAL_TIMER, ClientMainFrame::enableTimers)
    EVT_MENU(ClientMainFrame::CM_REPORTS, ClientMainFrame::CmReports)
    EVT_MENU(ClientMainFrame::CM_PREFERENCES, ClientMainFrame::CmPreferences)
    EVT_UPDATE_UI(ClientMainFrame::CM_REPORTS, ClientMainFrame::enableReports)
    EVT_MENU(CM_FILE_NEW, ClientMainFrame::CmFileNew)
    EVT_UPDATE_UI(CM_FILE_NEW, ClientMainFrame::enableFileNew)
    EVT_MENU(CM_FILE_OPEN, ClientMainFrame::CmFileOpen)
    EVT_MENU(CM_FILE_PRINT, ClientMainFrame::CmFilePrint)
    EVT_MENU(CM_FILE_PAGE_SETUP, ClientMainFrame::CmPageSetup)
    EVT_MENU(ClientMainFrame::CM_VIEW_GUNTIME_INI, ClientMainFrame::CmViewGuntime)
    EVT_MENU(ClientMainFrame::CM_EVENTS_MAPPING, ClientMainFrame::CmEditEventsMapping)
    EVT_MENU(CM_BROWSE_DATABASE, ClientMainFrame::CmBrowseDatabase)
    EVT_MENU(CM_ENTER_EDIT_NAMES, ClientMainFrame::CmEnterEditNames)
    EVT_UPDATE_UI(CM_ENTER_EDIT_NAMES, ClientMainFrame::enableEnterEditNames)
    EVT_UPDATE_UI(CM_BROWSE_DATABASE, ClientMainFrame::enableBrowse)
    EVT_MENU(CM_RESULTS, ClientMainFrame::CmResults)
    EVT_MENU(ClientMainFrame::CM_OPEN_RESULTS, ClientMainFrame::EvOpenResults)
    EVT_UPDATE_UI(CM_RESULTS, ClientMainFrame::enableResults)
    EVT_UPDATE_UI(ClientMainFrame::CM_CONNECT, ClientMainFrame::enableConnect)
    EVT_UPDATE_UI(ClientMainFrame::CM_CLOSE_CONNECTION, ClientMainFrame::enableClose)
    EVT_UPDATE_UI(ClientMainFrame::CM_CLOSE_BUTTON, ClientMainFrame::enableClose)
    EVT_TIMER(ClientMainFrame::TIMER_CONNECT, ClientMainFrame::EvTimer)
    EVT_TIMER(ClientMainFrame::TIMER_CLOSE, ClientMainFrame::EvTimer)
    EVT_CLOSE(ClientMainFrame::onClose)
wxEND_EVENT_TABLE()
// clang-format on

ClientMainFrame::ClientMainFrame(ConnectStart start)
    : wxMDIParentFrame(nullptr, wxID_ANY, "Quoravel", wxDefaultPosition, wxSize(900, 600)),
      host_(*this),
      start_(std::move(start)),
      connectTimer_(this, TIMER_CONNECT),
      closeTimer_(this, TIMER_CLOSE) {
    watchModalDialogs();
    auto* bar = new wxMenuBar;
    for (const HostMenu& m : host_.frameMenus()) bar->Append(m.menu, m.title);
    SetMenuBar(bar);
    bindChipOptions();
    Bind(wxEVT_CHAR_HOOK, &ClientMainFrame::onCharHook, this);

    wxStatusBar* status = CreateStatusBar(7);
    int widths[7];
    for (int i = 0; i < 7; ++i) widths[i] = -kStatusPaneWidths[i];
    status->SetStatusWidths(7, widths);
    WxUiHost::instance().setStatusBar(status);
    WxUiHost::instance().setOwner(this);
    statusScreen_ = new ClientStatusScreen(this, host_);
    addWorkstationToolBars();
    restoreFramePlacement(*this);
}

ClientMainFrame::~ClientMainFrame() {
    cancelLinkAttempt();
    fetch_.reset();
    connectTimer_.Stop();
    stopClock();
    closeTimer_.Stop();
    closeWorkWindows();
    stopDevices();
    race_.close();
    statusScreen_->detach();
    WxUiHost::instance().setStatusBar(nullptr);
    WxUiHost::instance().setOwner(nullptr);
}

bool ClientMainFrame::handlesCommand(int id) const { return eventTableHasCommand(GetEventTable(), id); }

void ClientMainFrame::SetupWindow() {
    connectTimer_.StartOnce(200);
    startClock();
}

void ClientMainFrame::startClock() {
    if (clockStarted_ && mainLoop().running()) return;
    clockStarted_ = true;
    // The engine's clock, as in QVServer: the main loop's tick (the clock pane, the device rows
    // and the chip files of the open race), then the workstation's own beat. It beats inside a
    // person's modal box too.
    mainLoop().start(engineClock(), [this] { clockBeat(); });
}

void ClientMainFrame::stopClock() {
    if (!clockStarted_) return;
    clockStarted_ = false;
    mainLoop().stop();
}

LogonQuestions ClientMainFrame::logonQuestions() {
    LogonQuestions q;
    q.askLogon = [this](std::string& name, std::string& password) {
        LogonDialog dialog(this, name, password);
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

void ClientMainFrame::restartTimers() {
    connectTimer_.StartOnce(200);
    startClock();
    SetCursor(*wxSTANDARD_CURSOR);
}

void ClientMainFrame::exitEvent(ExitFrom from) {
    if (race_.isOpen()) {
        // A failed window's 27 comes from a link that failed under it.
        if (from == ExitFrom::FailedWindow) connectionLost();
        else (void)closeConnection(CloseReason::Asked);
    } else if (from == ExitFrom::User) {
        Close();
    }
}

void ClientMainFrame::connectStep() {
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
        ConnectDialog dialog(this, start_.address, start_.port);
        if (dialog.ShowModal() != wxID_OK) return;
        if (!saveServerAddress(start_.address, start_.port)) DebugLog("The server's address was not saved");
    }
    if (start_.port == 0 || start_.address.empty()) return;
    if (!prepareClientWorkFolder(clientWorkFolder(start_.address, start_.port))) return;
    startLinkAttempt();
}

bool ClientMainFrame::openServerRace() {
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
    SetTitle(WxUiHost::toWx(link_->databaseName() + ", " + link_->logonName() + ", " + link_->roleName()));
    raceWindow_ = new MasterWindow(this, *this, link_->role());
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

void ClientMainFrame::CmPreferences(wxCommandEvent&) {
    PreferencesDialog preferences(this);
    if (preferences.ShowModal() == wxID_OK && !SaveSettings(false)) DebugLog("Preferences: nothing saved");
}

void ClientMainFrame::onCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_SCROLL) {
        wxCommandEvent scrollLock(wxEVT_MENU, CM_SCROLL_LOCK);
        CmSL(scrollLock);
        return;
    }
    // The race keys reach the race window while no work window or dialog has the key.
    // Shift aside: the race keys work in either case.
    const bool ownKey = !GetActiveChild() && !event.HasModifiers() &&
                        wxGetTopLevelParent(static_cast<wxWindow*>(event.GetEventObject())) == this;
    if (ownKey && raceWindow_ && raceWindow_->keyCommand(event.GetKeyCode())) return;
    // Esc is "E&xit event".
    if (ownKey && event.GetKeyCode() == WXK_ESCAPE) {
        exitEvent(ExitFrom::User);
        return;
    }
    event.Skip();
}

void ClientMainFrame::EvTimer(wxTimerEvent& event) {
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

void ClientMainFrame::clockBeat() {
    ++ticks_;
    showReadCount();
    if (ticks_ % 5 != 0) return;
    const bool on = (ticks_ / 5) % 2 == 0;
    setPaneText(ui::StatusPane::Clients, link_ && on ? "connected" : "");
    // The keep-alive's ping goes from the link's own thread; a link found lost meanwhile tells
    // its lost handler, which hands the loss to this thread.
    if (ticks_ % 25 == 0 && link_ && link_->loggedOn()) (void)link_->pingIfIdle();
}

void ClientMainFrame::onClose(wxCloseEvent& event) {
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
    saveFramePlacement(*this);
    connectTimer_.Stop();
    stopClock();
    Destroy();
}

void ClientMainFrame::CmArrange(wxCommandEvent& event) {
    switch (event.GetId()) {
    case CM_WINDOW_CASCADE: Cascade(); break;
    case CM_WINDOW_TILE: Tile(); break;
    default: ArrangeIcons(); break;
    }
}

bool ClientMainFrame::closeChildren() {
    std::vector<wxWeakRef<wxMDIChildFrame>> children;
    // The toolkits put the child frames under the frame or under its client area.
    for (wxWindow* parent : {static_cast<wxWindow*>(this), static_cast<wxWindow*>(GetClientWindow())})
        if (parent)
            for (wxWindow* w : parent->GetChildren())
                if (auto* child = dynamic_cast<wxMDIChildFrame*>(w)) children.emplace_back(child);
    for (wxWeakRef<wxMDIChildFrame>& child : children)
        if (child && !child->Close()) return false;
    return true;
}

void ClientMainFrame::enableInitializeResults(wxUpdateUIEvent& event) {
    event.Enable(race_.isOpen() && link_ && link_->role().init_results != 0);
}

void ClientMainFrame::CmInitializeResults(wxCommandEvent&) {
    if (!race_.isOpen() || !link_ || link_->role().init_results == 0) return;
    // The server keeps the results: it is told the emptied counts; the gun times are local.
    for (EventResults* e : chooseEventsToReset(this, raceEvents().first())) {
        if (!e->setN_bibs(0, true) || !e->setN_times(0, true))
            logWrite(LOG_WARNING, "ClientMainFrame::CmInitializeResults", __LINE__,
                     "The results of " + e->name + " were not initialized");
        const std::string gunTimes = gunTimePath(raceFolder, *e);
        std::error_code ec;
        if (!gunTimes.empty()) std::filesystem::remove(gunTimes, ec);
    }
}

void ClientMainFrame::CmViewMergeProb(wxCommandEvent&) {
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

void ClientMainFrame::CmTrustedServers(wxCommandEvent&) {
    TrustedServersDialog dialog(this);
    dialog.ShowModal();
}

void ClientMainFrame::CmAbout(wxCommandEvent&) {
    AboutDlg about(this);
    about.ShowModal();
}
