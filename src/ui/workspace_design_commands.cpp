// The race's layout and events from the main window: the screen designer and the list of
// events.

#include "core/race_paths.h"
#include "ui/base/workspace_state.h"
#include "ui/main_frame.h"
#include "ui/racedb/design_window.h"
#include "ui/racedb/event_windows.h"
#include "ui/workspace.h"

void Workspace::CmDesignScreen(wxCommandEvent&) {
    if (workspaceState().designerOpen) return;
    // The designer works on the race's files with the race closed.
    const std::string folder = raceFolder;
    const std::string name = raceName;
    if (!CmRaceClose(true) || raceState().raceOpen) return;
    openDesigner(frame_, folder, name);
}

void Workspace::CmEditEventList(wxCommandEvent&) { runEventsTable(this); }
