// "Browse database" of the main menu and of the text editor's Database menu, in both programs:
// the database browser over every record, one at a time.

#include "ui/base/child_owner.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/base/workspace_host.h"
#include "ui/base/workspace_state.h"
#include "ui/racedb/racedb_commands.h"

void addBrowseCommands(CommandTable& table, const CommandProfile& profile) {
    auto browse = [](CommandSite& ws) {
        // A race key comes past the greyed item: the open browser stays as it is.
        if (workspaceState().browseOpen) return;
        if (auto* owner = dynamic_cast<ChildOwner*>(ws.frame())) owner->openDatabaseBrowser(-1);
    };
    auto free = [raceOpen = profile.raceOpen] { return raceOpen() && !workspaceState().browseOpen; };
    table.add(CM_BROWSE_DATABASE, browse, free);
    table.add(CM_EDITOR_BROWSE_DATABASE, browse, free);
}
