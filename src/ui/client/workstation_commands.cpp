// The workstation's commands, entered in its main window's Workspace table: the connection, Esc
// and the servers it trusts. QVServer's commands that the Workspace enters for both programs are
// allowed by the role's rights (mayRun), and behave where the workstation differs as its
// CommandProfile says.

#include "ui/base/command_ids.h"
#include "core/function_name.h"
#include "ui/base/command_table.h"
#include "ui/client/command_rights.h"
#include "ui/client/workstation.h"

#include "client/core/device_read_queue.h"
#include "core/app_globals.h"
#include "core/event_log.h"
#include "core/race_paths.h"
#include "core/status_text.h"
#include "racedb/event_results.h"
#include "racedb/results_reset.h"
#include "ui/client/modal_showing.h"

void Workstation::addCommands(CommandTable& table, WorkspaceAccess&) {
    using Handler = void (Workstation::*)(wxCommandEvent&);
    using Enabler = bool (Workstation::*)() const;
    auto runOf = [this](int id, Handler handler) {
        return [this, handler, id](CommandSite&) {
            wxCommandEvent event(wxEVT_MENU, id);
            (this->*handler)(event);
        };
    };
    auto add = [&](int id, Handler handler, Enabler enabler = nullptr) {
        if (enabler) table.add(id, runOf(id, handler), [this, enabler] { return (this->*enabler)(); });
        else table.add(id, runOf(id, handler));
    };
    // The connection.
    add(CM_CONNECT, &Workstation::CmConnect, &Workstation::connectEnabled);
    add(CM_CLOSE_CONNECTION, &Workstation::CmCloseConnection, &Workstation::closeEnabled);
    add(CM_CLOSE_BUTTON, &Workstation::CmCloseConnection, &Workstation::closeEnabled);
    add(CM_CONNECTION_LOST, &Workstation::CmConnectionLost);
    add(CM_RESTART_TIMERS, &Workstation::CmRestartTimers);
    add(CM_TRUSTED_SERVERS, &Workstation::CmTrustedServers);
    // Esc that no work window took: the connection closes (asking), else the program.
    table.add(CM_ESCAPE, [this](CommandSite&) { exitEvent(ExitFrom::User); });
    greyWorkWindowButtons(table);
}

bool Workstation::mayRun(int command) const {
    // A command that needs a right runs only over the server's race.
    const CommandRight* right = commandRight(command);
    return !right || (link() && raceOpen() && right->held(link()->role()));
}

void Workstation::refused(int command) {
    const CommandRight* right = commandRight(command);
    if (!right || !link() || right->held(link()->role())) return;
    setStatusText("%s", commandRefusalText(*right, link()->roleName()).c_str());
    wxBell();
}

CommandProfile Workstation::commandProfile() {
    CommandProfile profile;
    profile.savesDeviceRowsAtOnce = true;
    // Print is always there; the race window greys it while it has the keys (no work window
    // active), and an active work window decides for itself.
    profile.printEnabled = [] { return true; };
    // The results editor over the server's event: the server keeps the results; a box may be in
    // the middle of the link's exchange; a lost link closes the race.
    profile.resultsOnServer = true;
    profile.resultsRefreshHeld = [] { return modalShowing(); };
    profile.resultsCountsLost = [this] { editorCountsLost(); };
    // The time is the server's: it waits in the read queue until the server took it.
    profile.keyboardTime = [](EventResults& event, int hundredths) {
        deviceReadQueue().push(QueuedRead{event.name, ResultsStore::ReadKind::TimeOnly, 0, hundredths, {}});
        logWrite(LOG_INFO, QV_HERE, __LINE__, "Time " + std::to_string(hundredths) + " for " + event.name);
    };
    // The server is told the emptied counts; the gun times are local.
    profile.emptyResults = [](EventResults& event) {
        if (!event.setN_bibs(0, true) || !event.setN_times(0, true))
            logWrite(LOG_WARNING, QV_HERE, __LINE__,
                     "The results of " + event.name + " were not initialized");
        const std::string gunTimes = gunTimePath(raceFolder, event);
        std::error_code ec;
        if (!gunTimes.empty()) std::filesystem::remove(gunTimes, ec);
    };
    // Data entry over the server's records, with the role's data-entry rights.
    profile.entryProfile = [this](EntryProfile& entry) { entryProfile(entry); };
    // The text editors over the server's files; Open File starts in the work folder.
    profile.editors = editorWindows_.get();
    profile.openFolder = [this] { return workFolder().string(); };
    // The race's Initialize and Miscellaneous pop-ups are the workstation's.
    profile.popups = this;
    // The listings window lists, runs and edits the server's listing files.
    profile.listingsForm = [this](ListingWindowProfile& form) { listingsForm(form); };
    // The browser over the server's race, with the role's browse rights.
    profile.browseProfile = [this](BrowseProfile& browse) { browseProfile(browse); };
    return profile;
}
