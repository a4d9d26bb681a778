// The menus that the commands of the menu bar open at once: "&Results" lists the events,
// "Online" the chosen online system's items.

#include "ui/base/workspace_state.h"
#include "racedb/event_choices.h"
#include "racedb/race_events.h"
#include "racedb/results_store.h"
#include "ui/base/command_ids.h"
#include "ui/workspace.h"

wxMenu* Workspace::buildBarMenu(int command) const {
    switch (command) {
    case CM_RESULTS: {
        wxMenu* menu = buildResultsMenu();
        if (static_cast<int>(resultsEventChoices(raceEvents().first()).size()) > kNumberedChoices) {
            // The rest are offered by the command's chooser.
            menu->AppendSeparator();
            menu->Append(CM_RESULTS, "All events ...");
        }
        if (menu->GetMenuItemCount() == 0) menu->Append(wxID_ANY, "No events")->Enable(false);
        return menu;
    }
    case CM_ONLINE_MENU: {
        if (wxMenu* menu = buildOnlineMenu()) return menu;
        auto* menu = new wxMenu;
        menu->Append(wxID_ANY, "No online system chosen (Tools / Online system)")->Enable(false);
        return menu;
    }
    default: return nullptr;
    }
}

std::string Workspace::barMenuListing(int command) const {
    std::string listed;
    switch (command) {
    case CM_RESULTS:
        for (const EventChoice& c : resultsEventChoices(raceEvents().first())) listed += c.text + '\n';
        break;
    case CM_ONLINE_MENU: {
        const WorkspaceState& state = workspaceState();
        listed = std::to_string(raceState().onlineSystem) + (state.notifications ? "N" : "") +
                 (raceState().sync.xact ? "X" : "");
        break;
    }
    default: break;
    }
    return listed;
}
