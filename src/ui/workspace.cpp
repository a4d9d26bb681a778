/*
 * Sets up and tears down the status-screen window and carries out menu, update and timer events,
 * mostly through one command table. The constructor settles the program's profile and editors,
 * then fills the table from them; SetupWindow later hooks the listing browser, arms the opening
 * timer and starts the main loop. From then on takeCommand matches events with table entries,
 * whether they come along the frame's route or from raceCommand. A file-level pointer lets the
 * static functions reach the window, and closing has to stop the loop and the timers that call
 * back into it.
 */
#include "ui/workspace.h"

#include "core/app_globals.h"
#include "core/program_parts.h"
#include "ui/base/workspace_state.h"
#include "core/debug_log.h"
#include "core/help.h"
#include "core/main_loop.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/race_session_interface.h"
#include "core/settings.h"
#include "core/version.h"
#include "ui/base/about_dialog.h"
#include "ui/base/preferences_dialog.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/base/menus.h"
#include "ui/online/online_commands.h"
#include "ui/server/server_commands.h"
#include "ui/timing/chip_commands.h"
#include "ui/timing/timer_commands.h"
#include "ui/pending_commands.h"
#include "ui/base/work_window.h"
#include "ui/editor/edit_file.h"
#include "ui/editor/editor_commands.h"
#include "ui/editor/editor_windows.h"
#include "ui/listing/listing_commands.h"
#include "ui/output/print_commands.h"
#include "ui/racedb/racedb_commands.h"
#include "ui/base/engine_clock.h"
#include "ui/base/wx_ui_host.h"

#include <filesystem>

wxDEFINE_EVENT(EVT_OPEN_RESULTS, wxCommandEvent);
wxDEFINE_EVENT(EVT_OPEN_ENTER, wxCommandEvent);

wxWindow* focusWindow = nullptr;

namespace {
constexpr int kOpenTimer = 1;
constexpr int kCloseTimer = 5;
constexpr int kOpenMs = 200;
}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(Workspace, wxWindow)
    EVT_TIMER(wxID_ANY, Workspace::EvTimer)
    EVT_COMMAND(wxID_ANY, EVT_OPEN_RESULTS, Workspace::EvOpenResults)
    EVT_COMMAND(wxID_ANY, EVT_OPEN_ENTER, Workspace::EvOpenEnter)
    EVT_PAINT(Workspace::Paint)
    EVT_SIZE(Workspace::EvSize)
    EVT_LEFT_DOWN(Workspace::EvLButtonDown)
    EVT_MOTION(Workspace::EvMouseMove)
wxEND_EVENT_TABLE()
// clang-format on

namespace {
// The main window whose figures the main loop shows.
Workspace* figuresWindow_ = nullptr;
}  // namespace

Workspace::Workspace(MainFrame* frame)
    : wxWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      frame_(frame),
      look_(frame->style().statusScreen),
      openTimer_(this, kOpenTimer),
      closeTimer_(this, kCloseTimer) {
    // With this style wxWidgets does not erase the background before a paint event, so the paint
    // handler has to cover the whole area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetName("Status screen");
    DebugLog("Workspace constructor");
    textColumns = 80;
    textRows = 24;
    WorkspaceState& state = workspaceState();
    state.enterOpen = state.browseOpen = state.listingsOpen = false;
    state.autoRunIntervals = {10, 30, 60, 120, 300, 600, 900};
    DebugLog("screen width, height: %d, %d", screenWidth, screenHeight);
    // Falls back to a cell of 8 by 16 pixels while the text cell size is not known, which also
    // keeps the divisions below from dividing by zero.
    const int cw = textCellSize.width > 0 ? textCellSize.width : 8;
    const int ch = textCellSize.height > 0 ? textCellSize.height : 16;
    // Seventy per cent of the screen in whole cells, plus one. On a screen of 1000 by 600 with
    // cells of 8 by 16, 700 / 8 = 87.5 gives 88 and 420 / 16 = 26.25 gives 27.
    resultsEditorRect = {2, 2, static_cast<int>(screenWidth * 0.7 / cw) + 1,
                         static_cast<int>(screenHeight * 0.7 / ch) + 1};
    browserRect = resultsEditorRect;
    listingsRect = wxRect(0, 0, static_cast<int>(screenWidth * 0.7), static_cast<int>(screenHeight * 0.7));
    // The error-code overload reports a failure without throwing; the path is then empty, and so
    // is startFolder_.
    std::error_code ec;
    startFolder_ = std::filesystem::current_path(ec).string();
    if (const std::string version = getVersionString(); !version.empty())
        versionText_ = wxString::FromUTF8("Version " + version);
    loadLogo();
    figuresWindow_ = this;
    profile_ = frame->host().commandProfile();
    // Has to be set before enterSharedCommands, which hands this function out as the enabler of
    // the race commands.
    profile_.raceOpen = [host = &frame->host()] { return host->raceOpen(); };
    if (!profile_.editors) {
        // QVServer's editors edit the race folder's files where they are; F9 opens the file
        // named at the caret.
        ownEditors_ = std::make_unique<EditorWindows>(
            *frame_,
            [this] {
                EditFileProfile edit;
                edit.openPath = [this](const std::string& path) { (void)openEditFile(path, true, false); };
                return edit;
            },
            MENU_TEXT_EDITOR);
        profile_.editors = ownEditors_.get();
    }
    // enterSharedCommands dereferences editors_, so it must point at the host's editors or at the
    // window's own before that call.
    editors_ = profile_.editors;
    enterSharedCommands(profile_);
    // Then the program's own.
    frame->host().addCommands(commands_, *this);
    Bind(wxEVT_IDLE, &Workspace::EvIdle, this);
}

void Workspace::enterSharedCommands(const CommandProfile& profile) {
    addTimerCommands(commands_, profile);
    addPrintCommands(commands_, profile);
    addDeviceListCommand(commands_);
    addEditorCommands(commands_, *editors_, profile);
    addSharedRaceFileCommands(commands_, profile);
    addEntryCommands(commands_, profile);
    addChipOptions(commands_);
    addBrowseCommands(commands_, profile);
    // The Workspace's own.
    auto own = [this](void (Workspace::*handler)(wxCommandEvent&)) {
        // The table calls its entries with a CommandSite, while these methods expect an event.
        // They get a blank one, so a handler entered this way cannot read the command's id or
        // sender from it.
        return [this, handler](CommandSite&) {
            wxCommandEvent event;
            (this->*handler)(event);
        };
    };
    commands_.add(CM_HELP_ABOUT, own(&Workspace::CmAbout));
    commands_.add(CM_HELP_CONTENTS, own(&Workspace::CmHelpContents));
    commands_.add(CM_HELP, own(&Workspace::CmHelpContents));
    commands_.add(CM_PREFERENCES, own(&Workspace::CmPreferences));
    commands_.add(CM_CLOSE_CHILDREN, own(&Workspace::CmCloseChildren), profile.raceOpen);
    // The race's pop-ups of the tool bar's buttons are the race window's host's.
    RaceWindowHost* popups = profile.popups ? profile.popups : this;
    commands_.add(CM_INITIALIZE_MENU, [popups](CommandSite&) { popups->showInitializeMenu(); }, profile.raceOpen);
    commands_.add(CM_MISCELLANEOUS_MENU, [popups](CommandSite&) { popups->showMiscellaneousMenu(); }, profile.raceOpen);
    addResultsResetCommands(commands_, profile);
    enterResultsCommands();
    addListingCommands(commands_, *this, listingsRect, profile);
    enterNumberedChoices();
}

void Workspace::enterNumberedChoices() {
    // Each entry captures its own k by value, counted from 0: the first id calls menuChoice(0),
    // the third menuChoice(2).
    for (int id = CM_MENU_CHOICE_FIRST; id <= CM_MENU_CHOICE_LAST; ++id)
        commands_.add(id, [this, k = id - CM_MENU_CHOICE_FIRST](CommandSite&) { menuChoice(k); });
    commands_.add(CM_MENU_CHOICE_ALL, [this](CommandSite&) {
        wxCommandEvent event;
        CmMenuChoiceAll(event);
    });
}

void Workspace::enterLocalRaceCommands(CommandTable& table) {
    auto own = [this](void (Workspace::*handler)(wxCommandEvent&)) {
        return [this, handler](CommandSite&) {
            wxCommandEvent event;
            (this->*handler)(event);
        };
    };
    // These entries ask the local race state directly, unlike the shared commands, whose enabler
    // asks the host.
    const auto raceOpen = [] { return raceState().raceOpen; };
    table.add(CM_ESCAPE, own(&Workspace::CmEscape));
    table.add(CM_OPEN_RACE, own(&Workspace::CmOpenRace));
    table.add(CM_SAVE_RACE_AS, own(&Workspace::CmSaveRaceAs), raceOpen);
    table.add(CM_CLOSE_RACE, own(&Workspace::CmCloseRace), raceOpen);
    table.add(CM_CLOSE_RACE_BUTTON, own(&Workspace::CmCloseRace), raceOpen);
    table.add(CM_ONLINE_MENU, own(&Workspace::CmOnlineMenu));
    // Enabled, doing nothing: the text editor takes Save File As while it is active.
    table.add(CM_FILE_SAVE_AS, own(&Workspace::CmNothing));
    table.add(CM_CTRL_ALT_T, own(&Workspace::CmNothing));
    // Items of the online pop-ups whose work comes later: enabled with the race, doing nothing.
    for (int id : {CM_RACE_ITEM_40475, CM_RACE_ITEM_40133, CM_RACE_ITEM_40111, CM_RACE_ITEM_41292})
        table.add(id, {}, raceOpen);
}

void Workspace::ShowRaceFiguresOfMainWindow() {
    if (figuresWindow_) figuresWindow_->showRaceFigures();
}

void Workspace::signInChosenSystem() {
    if (const int command = signInCommandOf(raceState().onlineSystem)) raceCommand(command);
}

void Workspace::SignInChosenSystemOfMainWindow() {
    if (figuresWindow_) figuresWindow_->signInChosenSystem();
}

void Workspace::OpenEnterOfMainWindow(int record) {
    if (!wxTheApp) return;
    // The pointer is read when the queued call runs, not when it is queued, so a window destroyed
    // in between is skipped. The record is captured by value because the caller has returned by
    // then.
    wxTheApp->CallAfter([record] {
        if (figuresWindow_) figuresWindow_->openEnter(record);
    });
}

// The file-level pointer, the listing hook and the main loop's tick all lead back to this window,
// so each is undone before its members go. After closeForExit the loop and the timers are simply
// stopped a second time.
Workspace::~Workspace() {
    if (figuresWindow_ == this) figuresWindow_ = nullptr;
    hookListingBrowser(false);
    // The workstation's clock is its host's, started elsewhere.
    if (loopStarted_) mainLoop().stop();
    openTimer_.Stop();
    closeTimer_.Stop();
    if (focusWindow == this) focusWindow = nullptr;
}

void Workspace::SetupWindow() {
    if (const std::string version = getVersionString(); !version.empty()) DebugLog("Version %s", version.c_str());
    loadChipConverterAtSetUp();
    hookListingBrowser(true);
    loadLogo();
    // A one-shot timer lets this function finish first; the command line's race is then opened
    // from the event loop, in EvTimer.
    openTimer_.StartOnce(kOpenMs);
    // The main loop ticks from here on; the menus and tool bars follow each tick.
    loopStarted_ = true;
    mainLoop().start(engineClock(), [this] {
        // The focus is noted only while a race is open; otherwise focusWindow keeps its last value
        // until the destructor clears it, if it is this window.
        if (raceState().raceOpen) focusWindow = wxWindow::FindFocus();
        frame_->refreshBarMenus();
    });
    SetCursor(wxCursor(wxCURSOR_ARROW));
}

bool Workspace::CanClose() {
    if (yesNoBox("Exit from Quoravel?") != 'Y') return false;
    frame_->savePlacement();
    return true;
}

// The settings are saved even if the exit is then refused. The loop and the timers stop only once
// no race is left open, so a refusal leaves the program running as before.
bool Workspace::closeForExit(bool force) {
    SaveSettings(true);
    if (raceState().raceOpen && !CmRaceClose(false, force)) return false;
    mainLoop().stop();
    openTimer_.Stop();
    closeTimer_.Stop();
    return true;
}

wxMDIParentFrame* Workspace::frame() { return frame_; }

bool Workspace::handlesCommand(int id) const { return commands_.find(id) != nullptr; }

// An id with an entry claims the event: a menu command counts as taken even when the host forbids
// it or the entry has no function to run. The enabler is consulted for update events only, so a
// command sent through raceCommand can run while its menu item is grey.
bool Workspace::takeCommand(wxEvent& event) {
    const RegisteredCommand* command = commands_.find(event.GetId());
    if (!command) return false;
    if (event.GetEventType() == wxEVT_MENU) {
        // A race key or a work window's request comes here past the frame: the role's rights
        // are asked here too.
        if (frame_->host().allows(event.GetId()) && command->run) command->run(*this);
        return true;
    }
    if (event.GetEventType() != wxEVT_UPDATE_UI) return false;
    // The cast is sound because the event type was checked just above.
    auto& update = static_cast<wxUpdateUIEvent&>(event);
    if (command->checked) update.Check(command->checked());
    // Without an enabler the command is enabled while it is wired: its tool button too, which
    // starts greyed.
    enable(update, !command->enabled || command->enabled());
    return true;
}

// ---- Timers ----

void Workspace::startCloseTimer() { closeTimer_.StartOnce(100); }

// Goes straight to takeCommand without passing through the frame, so no work window can answer
// first. An id without an entry is silently ignored.
void Workspace::raceCommand(int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(this);
    (void)takeCommand(command);
}

// The event table routes every timer id here, so the id alone tells the two one-shot timers apart.
void Workspace::EvTimer(wxTimerEvent& event) {
    switch (event.GetId()) {
    case kOpenTimer:
        if (!commandLineRace.empty()) {
            DebugLog("Race %s opened by command line", commandLineRace.c_str());
            OpenRace(commandLineRace);
        }
        break;
    case kCloseTimer: CmRaceClose(true); break;
    default: break;
    }
}

// ---- Enablers ----

void Workspace::enable(wxUpdateUIEvent& ce, bool condition) { ce.Enable(condition && !isPendingCommand(ce.GetId())); }

// ---- Pop-up menus and small commands ----

wxWindow* Workspace::clientArea() { return IsShown() ? static_cast<wxWindow*>(this) : frame_->GetClientWindow(); }

void Workspace::trackPopup(int resource, wxPoint at) {
    // A pop-up menu is not attached to a menu bar, so it has to be deleted here once the choice
    // has been carried out.
    std::unique_ptr<wxMenu> menu(buildPopupMenu(resource));
    if (menu) trackMenu(*menu, at);
}

void Workspace::trackMenu(wxMenu& menu, wxPoint at) {
    // The items take their state from the commands' enablers on the frame's route, as the menu
    // bar and the tool bars do (the pop-up itself asks nobody).
    menu.UpdateUI(frame_->GetEventHandler());
    // This call returns the chosen id instead of sending a command event, so the event is built
    // below. Sending it through the frame gives it the route of a menu-bar command.
    int chosen = clientArea()->GetPopupMenuSelectionFromUser(menu, at);
    if (chosen == wxID_NONE) return;
    wxCommandEvent command(wxEVT_MENU, chosen);
    command.SetEventObject(frame_);
    frame_->ProcessWindowEvent(command);
}

void Workspace::showInitializeMenu() { trackPopup(MENU_INITIALIZE, wxPoint(210, 0)); }
void Workspace::showMiscellaneousMenu() { trackPopup(MENU_MISCELLANEOUS, wxPoint(270, 0)); }

void Workspace::CmEscape(wxCommandEvent&) {
    // With a race open, Esc only offers to close the race; leaving the program takes another Esc
    // once none is open.
    if (raceState().raceOpen) CmRaceClose(true);
    else frame_->Close();
}

void Workspace::CmAbout(wxCommandEvent&) {
    // While the race is served, the fingerprint workstations compare.
    std::string fingerprint;
    // Without a session, an open race or a running server the fingerprint stays empty, and the
    // dialog is opened with that.
    if (RaceSession* session = raceSession(); session && raceState().raceOpen)
        if (auto server = session->server()) fingerprint = server->fingerprint;
    AboutDlg about(this, AboutDlg::IDD_ABOUT, fingerprint);
    about.ShowModal();
}

void Workspace::CmPreferences(wxCommandEvent&) {
    // Copied before the dialog opens, because serverPortNote needs the old port next to the one in
    // Settings afterwards. A cancelled dialog returns before anything is saved or noted.
    const int port = Settings.tcpServerPort;
    PreferencesDialog preferences(this);
    if (preferences.ShowModal() != wxID_OK) return;
    SaveSettings(false);
    // The server starts with the race: a new port says when it counts.
    const std::string note = serverPortNote(port, Settings.tcpServerPort, raceState().raceOpen);
    if (!note.empty()) ui::uiHost().showMessageBox(ui::BoxKind::Info, "Preferences", note);
}

void Workspace::CmHelpContents(wxCommandEvent&) { showHelpTopic(0); }

void Workspace::CmNothing(wxCommandEvent&) {}
