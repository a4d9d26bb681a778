// The record windows from the main window: Enter/Edit Names (both programs), the unregistered
// runner's record and the Enter -> Search switch (Browse database: browse_commands.cpp). The
// Database items of the results editor's and the text editor's menus do the same as the main
// menu's.

#include "racedb/data_entry.h"
#include "ui/base/child_owner.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/base/workspace_host.h"
#include "ui/base/workspace_state.h"
#include "ui/racedb/enter_window.h"
#include "ui/racedb/racedb_commands.h"

#include <wx/mdi.h>

namespace {

void cmEditUnregisteredRunner(CommandSite& ws) { openEnterWindow(ws.frame(), 0); }

void cmEnterSearch(CommandSite& ws) {
    DataEntry::enterToSearch() = !DataEntry::enterToSearch();
    ws.refreshMenuChecks();
}


}  // namespace

void addRecordWindowCommands(CommandTable& table) {
    table.add(CM_EDIT_UNREGISTERED_RUNNER, cmEditUnregisteredRunner, whileRaceOpen);
    table.add(CM_ENTER_SEARCH, cmEnterSearch, whileRaceOpen);
}

void addEntryCommands(CommandTable& table, const CommandProfile& profile) {
    auto open = [&profile](CommandSite& ws) { openEnterWindow(ws.frame(), -1, profile); };
    auto free = [&profile] { return profile.raceOpen() && !workspaceState().enterOpen; };
    table.add(CM_ENTER_EDIT_NAMES, open, free);
    table.add(CM_EDITOR_ENTER_EDIT_NAMES, open, free);
}
