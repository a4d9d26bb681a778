// The data-entry window from the main window: Enter/Edit Names, the unregistered runner's
// record, the request of other windows to open it on a record, and the Enter -> Search switch.

#include "racedb/data_entry.h"
#include "ui/client.h"
#include "ui/enter_window.h"
#include "ui/main_frame.h"

void Client::CmEnterEditNames(wxCommandEvent&) { openEnterWindow(frame_, -1); }

void Client::CmEditUnregisteredRunner(wxCommandEvent&) { openEnterWindow(frame_, 0); }

void Client::EvOpenEnter(wxCommandEvent& event) { openEnterWindow(frame_, event.GetInt()); }

void Client::CmEnterSearch(wxCommandEvent&) {
    DataEntry::enterToSearch() = !DataEntry::enterToSearch();
    refreshMenuChecks();
}
