// The workstation's data entry: QVServer's data-entry window over the server's records, with
// the role's data-entry rights as its profile. "&Enter/Edit Names" (and E in the race window)
// opens it on a new entrant; the browser's "Edit entry" on the record at its cursor.

#include "core/paths.h"
#include "core/settings.h"
#include "racedb/look_up_marker.h"
#include "racedb/update_rules.h"
#include "racedb/workstation_entry.h"
#include "ui/base/child.h"
#include "ui/client/workstation.h"
#include "ui/racedb/enter_window.h"

bool Workstation::enterEditNamesEnabled() const {
    return raceOpen() && !EnterWindow::current() && link() && link()->role().enter.access != 0;
}

void Workstation::CmEnterEditNames(wxCommandEvent&) {
    // The race key and the menu both come here: the window and the right are tested again.
    if (EnterWindow::current()) return;
    openEntryAt(-1);
}

void Workstation::openEntryAt(int record) {
    if (!raceOpen() || !link() || link()->role().enter.access == 0) return;
    const protocol::RoleRecord role = link()->role();
    EntryProfile profile;
    profile.mayEdit = role.enter.edit != 0;
    profile.mayCreate = role.enter.create != 0;
    // The race's rules may name the unregistered runner number (or that there is none).
    const std::optional<std::string>& ruled = entryRuleSettings().unregisteredNumber;
    profile.unregisteredRecord = findUnregisteredRecord(ruled ? *ruled : Settings.banditNumber);
    // The race's rules came with the race; the server keeps the LOOK UP databases.
    profile.lookUp = readLookUpMarker(raceFilePath("ini")).present;
    profile.roleName = link()->roleName();
    if (Child* child = openEnterWindow(frame_, record, &profile)) entry_ = child;
}

void Workstation::closeEntryWindow() {
    // The window shows the race's form, which goes with the race: it goes now, not later.
    if (EnterWindow* entry = EnterWindow::current()) delete entry;
    if (entry_) entry_->Destroy();
    entry_ = nullptr;
}
