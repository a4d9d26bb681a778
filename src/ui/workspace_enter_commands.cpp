// The data-entry window from the main window: Enter/Edit Names, the unregistered runner's
// record, the request of other windows to open it on a record, and the Enter -> Search switch.

#include "racedb/data_entry.h"
#include "ui/main_frame.h"
#include "ui/racedb/enter_window.h"
#include "ui/workspace.h"

void Workspace::CmEnterEditNames(wxCommandEvent&) { openEnterWindow(frame_, -1); }

void Workspace::CmEditUnregisteredRunner(wxCommandEvent&) { openEnterWindow(frame_, 0); }

void Workspace::EvOpenEnter(wxCommandEvent& event) { openEnterWindow(frame_, event.GetInt()); }

void Workspace::CmEnterSearch(wxCommandEvent&) {
    DataEntry::enterToSearch() = !DataEntry::enterToSearch();
    refreshMenuChecks();
}
