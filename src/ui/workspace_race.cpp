// Opening and closing the race, and the event choice.

#include "core/app_globals.h"
#include "core/program_parts.h"
#include "ui/base/workspace_state.h"
#include "core/debug_log.h"
#include "core/main_loop.h"
#include "core/message_boxes.h"
#include "ui/race_folder_preparation.h"
#include "core/race_paths.h"
#include "core/race_session_interface.h"
#include "core/settings.h"
#include "messaging/ftp_thread.h"
#include "platform/file_access.h"
#include "ui/racedb/selection_windows.h"
#include "ui/racedb/zero_times_notice.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "ui/base/child.h"
#include "ui/workspace.h"
#include "ui/main_frame.h"
#include "ui/base/master_window.h"
#include "ui/base/race_close_question.h"
#include "ui/server_app.h"
#include "ui/base/text_drawing.h"
#include "ui/base/wx_ui_host.h"

#include <fstream>

namespace {

// Sets the online-mapped flag of every data field that the online system's field-mapping
// file names (the text after the first '=' of each line).
void markMappedFields(RaceSession& session) {
    std::string path = programParts().mappingFilePath();
    if (path.empty()) return;
    std::ifstream in(platform::resolveExistingPath(path));
    std::string line;
    while (std::getline(in, line)) {
        // Files with Windows line ends leave a carriage return, which would otherwise become part
        // of the field name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t equals = line.find('=');
        // The name keeps any later '=': "a=b=c" marks the field "b=c".
        if (equals != std::string::npos) session.markMappedField(line.substr(equals + 1));
    }
}

}  // namespace

// Opens a race in stages: path checks, lock, form, records, then the master window and online
// profile. Failures up to the lock attempt simply return; from there on they go through
// abandonOpening, which takes back what was set.
void Workspace::OpenRace(const std::string& path) {
    WorkspaceState& state = workspaceState();
    RaceState& current = raceState();
    ProgramParts& parts = programParts();
    if (current.raceOpen) {
        DebugLog("Race is already open. Shut it down.");
        CmRaceClose(true);
        processMessagesFor(500);
        // The flag decides here, not the result of the close, so a race that the user keeps open
        // ends the new opening.
        if (current.raceOpen) {
            DebugLog("Race still open!");
            return;
        }
    }
    // These steps come before the path is checked, so a path that fails below still joins the
    // recent races and the scheduled listings are still cleared.
    deleteMergeProblems(startFolder_);
    parts.clearScheduledListings();
    addRecentRace(path);

    RacePath race = splitRacePath(path);
    DebugLog("race_path: %s", race.folder.c_str());
    if (race.name.empty()) {
        infoBox("You must specify a database");
        return;
    }
    std::string form = platform::resolveExistingPath(race.folder + race.name + ".frm");
    if (!platform::fileExists(form)) {
        infoBox("%s does not exist", form.c_str());
        return;
    }
    RaceSession* session = raceSession();
    if (!session) {
        warningBox("Problem opening %s.", form.c_str());
        return;
    }

    raceFolder = race.folder;
    raceName = race.name;
    startFolder_ = race.folder;
    std::string lock = raceLockPath(raceFolder, raceName);
    DebugLog("Lock the race: %s", lock.c_str());
    // The lock is taken before the session builds or opens anything, so two copies of the program
    // do not work on the same race.
    if (!state.raceLock.acquire(lock)) {
        // No lock file at all: the folder cannot be written, which the permission test says.
        if (platform::fileExists(lock)) warningBox("Another copy of Quoravel\nis accessing this database");
        else if (checkPermissionAccess()) warningBox("Problem opening %s.", form.c_str());
        // Nothing has been built in the session yet, so there is nothing to discard; the failures
        // after buildDatabase pass true.
        abandonOpening(false);
        return;
    }
    DebugLog("Race locked: %s", lock.c_str());
    if (!checkPermissionAccess()) {
        abandonOpening(false);
        return;
    }

    DebugLog("Attempt to open:%s", form.c_str());
    try {
        session->buildDatabase(form);
    } catch (const std::exception&) {
        DebugLog("Problem opening %s", form.c_str());
        warningBox("Problem opening %s.", form.c_str());
        abandonOpening(true);
        return;
    }
    // buildDatabase can return without an exception and still leave no fields, which also counts
    // as a failed opening.
    if (!session->hasFields()) {
        wxBell();
        infoBox("Can't find file: %s", form.c_str());
        abandonOpening(true);
        return;
    }
    textRows = session->formRows();
    textColumns = session->formColumns();
    frame_->SetTitle(WxUiHost::toWx(form));
    parts.deleteEventsMapping();

    DebugLog("Open the race");
    try {
        session->openRace();
    } catch (const std::exception& e) {
        DebugLog("Problem opening %s: %s", form.c_str(), e.what());
        warningBox("Problem opening %s.", form.c_str());
        abandonOpening(true);
        return;
    }
    // The server's own race window holds every right.
    master_ = new MasterWindow(frame_, *this);
    frame_->setMaster(master_);
    DebugLog("Master window created");
    parts.updateOnlineSystemChecks();
    session->startRace();

    parts.loadOnlineProfile();
    parts.updateOnlineSystemChecks();
    markMappedFields(*session);
    // Set once the records, master window and profile are in place. Until then CmRaceClose returns
    // at once without cleaning up, which is why a failed opening needs abandonOpening.
    current.raceOpen = true;
    parts.restoreSyncSwitches();
    frame_->refreshMenuBar();
    frame_->updateClientArea();
    figures_ = takeRaceFigures();
    Refresh();
    tellZeroTimes();
    stampIgnoredReadsLog();
    if (Settings.autoLogin) parts.signInOnlineSystem();
}

// Returns to the state without a race after a failed opening. It also runs when the lock could not
// be acquired, so release must accept a lock that is not held. startFolder_ stays, and the next
// file chooser starts there.
void Workspace::abandonOpening(bool discard) {
    if (discard && raceSession()) raceSession()->discard();
    workspaceState().raceLock.release();
    raceFolder.clear();
    raceName.clear();
    frame_->SetTitle("Quoravel");
}

// Returns true when no race is open afterwards, false when the user or a window refuses. With ask
// the user is questioned first; with force the windows are not asked, so the caller must have done
// that itself, as eraseAllNames does.
bool Workspace::CmRaceClose(bool ask, bool force) {
    WorkspaceState& state = workspaceState();
    RaceState& current = raceState();
    ProgramParts& parts = programParts();
    RaceSession* session = raceSession();
    if (!current.raceOpen) return true;
    if (ask && session && session->hasFields() && !okayToCloseRace()) return false;

    // Every window of the race agrees first; a refusal leaves the race as it was.
    std::vector<Child*> children = frame_->children();
    if (!force)
        for (Child* child : children)
            if (!child->CanClose()) return false;

    // From here on the close cannot be refused, so a new check that may refuse belongs above this
    // line.
    parts.clearScheduledListings();
    parts.sendRaceStatistics();
    // Nothing that uses the race may run while it is freed. A worker that waits for an answer
    // of the UI thread gets it meanwhile.
    mainLoop().finishJobs([] {
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(5);
    });
    // Devices and the FTP session stop after the running jobs have finished and before the windows
    // and the session's memory go.
    parts.stopDevices();
    stopFtpSession();
    // The loop uses the copy of the list made above, so changes to the main frame's own list do
    // not disturb it.
    for (Child* child : children) child->Destroy();
    if (master_) {
        // The frame lets go of the master window first, so it does not keep a pointer to a
        // destroyed one.
        frame_->setMaster(nullptr);
        master_->Destroy();
        master_ = nullptr;
    }
    // Follows the destruction of the windows, which may still refer to the session's data.
    if (session) session->clearMemory();

    parts.deleteCustomVariables();
    parts.saveOnlineProfile();
    current.raceOpen = false;
    frame_->SetTitle("Quoravel");
    parts.deleteEventsMapping();
    DebugLog("Release the race lock: %s", state.raceLock.path().c_str());
    // The lock is held until the memory is cleared and the profile saved; another copy can open
    // the race from this point.
    state.raceLock.release();
    DebugLog("Race lock released: %s", state.raceLock.path().c_str());
    parts.closeOnlineServices();
    // The names are gone after a close, so a caller that still needs them copies them first, as
    // CmDesignScreen does.
    raceFolder.clear();
    raceName.clear();
    figures_ = {};
    DebugLog("Exit CmRaceClose");
    frame_->refreshMenuBar();
    frame_->updateClientArea();
    if (ask) Refresh();
    return true;
}

// Gives the event's number counted from 1, or -1 when there are no events or the choice is
// cancelled. A single event is returned without a question, even with offerAll.
int Workspace::pickEvent(bool offerAll) {
    const int events = raceEvents().count();
    if (events == 0) return -1;
    if (events == 1) return 1;
    std::optional<int> chosen = runGetEvent(this, offerAll);
    if (!chosen) return -1;
    // The chooser counts from 0, so its answer 2 becomes event 3.
    return *chosen + 1;
}

void Workspace::CmOpenRace(wxCommandEvent&) {
    wxFileDialog dialog(frame_, "Open", WxUiHost::toWx(startFolder_), wxEmptyString,
                        "Race files (*.frm)|*.frm;*.FRM;*.Frm", wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    if (raceState().raceOpen) CmRaceClose(true);
    OpenRace(WxUiHost::fromWx(dialog.GetPath()));
}

void Workspace::CmCloseRace(wxCommandEvent&) { CmRaceClose(true); }
