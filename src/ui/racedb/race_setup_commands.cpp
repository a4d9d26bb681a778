// The race's set-up from the main window: the screen designer, the list of events, and a
// simulated race.

#include "core/race_paths.h"
#include "core/race_state.h"
#include "racedb/event_choices.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "racedb/race_simulation.h"
#include "racedb/results_database_interface.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/base/workspace_state.h"
#include "ui/racedb/design_window.h"
#include "ui/racedb/event_windows.h"
#include "ui/racedb/racedb_commands.h"
#include "ui/racedb/sim_dialog.h"

#include <wx/mdi.h>

#include <vector>

namespace {

void cmDesignScreen(CommandSite& ws) {
    if (workspaceState().designerOpen) return;
    // The designer works on the race's files with the race closed.
    const std::string folder = raceFolder;
    const std::string name = raceName;
    if (!ws.closeRace(true, false) || raceState().raceOpen) return;
    openDesigner(ws.frame(), folder, name);
}

void cmEditEventList(CommandSite& ws) { runEventsTable(ws.window()); }

void cmSimulateRace(CommandSite& ws) {
    int chosen = ws.pickEvent(false);
    if (chosen <= 0) return;
    EventResults* event = eventAtPosition(raceEvents().all(), chosen);
    if (!event) return;

    // Live records with a bib.
    std::vector<int> candidates;
    if (ResultsDatabaseView* db = resultsDatabase()) {
        const int length = db->bibLength();
        for (int r = 1; r < db->recordCount(); ++r) {
            if (!db->isRecordInUse(r) || length <= 0) continue;
            if (db->bibKey(r).find_first_not_of(' ') != std::string::npos) candidates.push_back(r);
        }
    }
    int runners = static_cast<int>(candidates.size());
    double km = 10;
    int offset = 0;
    SimDialog dialog(ws.window(), runners, km, offset);
    if (dialog.ShowModal() != wxID_OK) return;
    simulateRace(*event, candidates, runners, km, offset, false);
}

}  // namespace

void addRaceSetupCommands(CommandTable& table) {
    table.add(CM_DESIGN_SCREEN, cmDesignScreen, whileRaceOpen);
    table.add(CM_EDIT_EVENT_LIST, cmEditEventList, whileRaceOpen);
    table.add(CM_SIMULATE_RACE, cmSimulateRace, whileRaceOpen);
}
