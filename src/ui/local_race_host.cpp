/*
 * Supplies the main window with the server program's menus and commands. The menus are built from
 * the main menu resource, group by group, and the command table is filled by the online, server,
 * chip and race database subsystems before the Workspace adds its own race commands.
 */
#include "ui/local_race_host.h"

#include "core/race_state.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/base/menus.h"
#include "ui/online/online_commands.h"
#include "ui/racedb/racedb_commands.h"
#include "ui/server/server_commands.h"
#include "ui/timing/chip_commands.h"
#include "ui/workspace.h"

std::vector<HostMenu> LocalRaceHost::frameMenus() {
    std::vector<HostMenu> menus;
    const MenuResource* main = findMenuResource(MENU_MAIN);
    // Without the resource the frame simply gets no menus of its own.
    if (!main) return menus;
    for (int g = 0; g < kMenuGroups; ++g)
        for (const MenuItemDef& entry : main->groups[g])
            menus.push_back({buildTopMenu(entry), wxString::FromUTF8(entry.text), g});
    return menus;
}

bool LocalRaceHost::raceOpen() const { return raceState().raceOpen; }

void LocalRaceHost::addCommands(CommandTable& table, WorkspaceAccess& access) {
    addOnlineCommands(table);
    addServerCommands(table);
    addChipCommands(table);
    addRaceDatabaseCommands(table);
    // The race's own commands are the Workspace's handlers: this host serves the main window
    // of the shell, whose Workspace gave itself.
    auto* workspace = dynamic_cast<Workspace*>(&access);
    if (workspace) workspace->enterLocalRaceCommands(table);
}

LocalRaceHost& localRaceHost() {
    // Built on the first call and shared by all callers.
    static LocalRaceHost host;
    return host;
}
