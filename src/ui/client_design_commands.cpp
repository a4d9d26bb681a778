// The race's layout and events from the main window: the screen designer and the list of
// events.

#include "core/client_state.h"
#include "core/race_paths.h"
#include "racedb/gui/design_window.h"
#include "racedb/gui/event_windows.h"
#include "ui/client.h"
#include "ui/main_frame.h"

void Client::CmDesignScreen(wxCommandEvent&) {
    if (clientState().designerOpen) return;
    // The designer works on the race's files with the race closed.
    const std::string folder = raceFolder;
    const std::string name = raceName;
    if (!CmRaceClose(true) || clientState().raceOpen) return;
    openDesigner(frame_, folder, name);
}

void Client::CmEditEventList(wxCommandEvent&) { runEventsTable(this); }
