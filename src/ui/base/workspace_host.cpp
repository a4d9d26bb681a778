#include "ui/base/workspace_host.h"

#include "core/race_state.h"
#include "ui/base/menus.h"

namespace {

WorkspaceHost* installedHost = nullptr;

}  // namespace

std::vector<HostMenu> LocalRaceHost::frameMenus() {
    std::vector<HostMenu> menus;
    const MenuResource* main = findMenuResource(MENU_MAIN);
    if (!main) return menus;
    for (int g = 0; g < kMenuGroups; ++g)
        for (const MenuItemDef& entry : main->groups[g])
            menus.push_back({buildTopMenu(entry), wxString::FromUTF8(entry.text), g});
    return menus;
}

bool LocalRaceHost::raceOpen() const { return raceState().raceOpen; }

LocalRaceHost& localRaceHost() {
    static LocalRaceHost host;
    return host;
}

void installWorkspaceHost(WorkspaceHost* host) { installedHost = host; }

WorkspaceHost& workspaceHost() { return installedHost ? *installedHost : localRaceHost(); }

WorkspaceHost* installedWorkspaceHost() { return installedHost; }
