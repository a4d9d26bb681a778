// The workstation's data entry: QVServer's command and window over the server's records, with
// the role's data-entry rights as the window's profile.

#include "core/paths.h"
#include "core/settings.h"
#include "racedb/look_up_marker.h"
#include "racedb/update_rules.h"
#include "racedb/workstation_entry.h"
#include "ui/client/workstation.h"
#include "ui/racedb/enter_window.h"

void Workstation::entryProfile(EntryProfile& profile) const {
    const protocol::RoleRecord role = link()->role();
    profile.mayEdit = role.enter.edit != 0;
    profile.mayCreate = role.enter.create != 0;
    // The race's rules may name the unregistered runner number (or that there is none).
    const std::optional<std::string>& ruled = entryRuleSettings().unregisteredNumber;
    profile.unregisteredRecord = findUnregisteredRecord(ruled ? *ruled : Settings.banditNumber);
    // The race's rules came with the race; the server keeps the LOOK UP databases.
    profile.lookUp = readLookUpMarker(raceFilePath("ini")).present;
    profile.roleName = link()->roleName();
}

void Workstation::closeEntryWindow() {
    // The window shows the race's form, which goes with the race: it goes now, not later.
    EnterWindow* entry = EnterWindow::current();
    if (!entry) return;
    wxWindow* child = entry->GetParent();
    delete entry;
    child->Destroy();
}
