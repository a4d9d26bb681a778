// The workstation's part of the browsers' profile: QVServer's browser window over the server's
// race, with the role's browse rights; the browsers of the server's listing runs.

#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "ui/base/child.h"
#include "ui/client/workstation.h"
#include "ui/client/client_displays.h"
#include "ui/base/command_ids.h"
#include "ui/listing/listing_window.h"
#include "ui/racedb/browse_window.h"
#include "ui/racedb/results_editor_frame.h"
#include "ui/racedb/results_editor_window.h"

#include <algorithm>

namespace {

// QVClient's popup menu has its own id for "Delete entry".
constexpr int kClientDeleteEntry = 9006;

}  // namespace

void Workstation::BrowseListing(const std::vector<int>& records) {
    if (raceOpen() && link()) listingBrowsers_.emplace_back(openBrowser("Browse Listing", &records, 0));
}

void Workstation::BrowseDuplicates(const std::vector<int>& records) {
    if (raceOpen() && link()) listingBrowsers_.emplace_back(openBrowser("Browse Duplicates", &records, -1));
}

void Workstation::browseProfile(BrowseProfile& profile) {
    // Without a link the role's rights are unknown: nothing is changed through the browser.
    const protocol::RoleRecord role = link() ? link()->role() : protocol::RoleRecord::withoutRights("");
    profile.mayEdit = role.browse.edit != 0;
    profile.mayDelete = role.browse.remove != 0;
    profile.roleName = role.name;
    profile.deleteCommand = kClientDeleteEntry;
    profile.showTotal = false;
    profile.unlistedStartOnLastRow = true;
    profile.deleteCommitsEdit = false;
    // The server stamps the record and rewrites its keys when the record arrives.
    profile.completeEdits = false;
    profile.recordsReadable = [this] { return link() && !link()->exchangingHere(); };
    profile.openEntry = [this](int record) { openEnter(record); };
}

Child* Workstation::openBrowser(const wxString& caption, const std::vector<int>* records, int startRecord) {
    BrowseProfile profile;
    browseProfile(profile);
    auto* child = new Child(frame_, caption);
    auto* window = new BrowseWindow(child, std::move(profile), records, startRecord);
    child->setWorkWindow(window, window);
    // 70 % of the main window's client area.
    const wxSize area = frame_->GetClientWindow() ? frame_->GetClientWindow()->GetClientSize() : frame_->GetClientSize();
    child->SetSize(0, 0, std::max(area.x * 7 / 10, 200), std::max(area.y * 7 / 10, 150));
    child->Show();
    window->SetFocus();
    return child;
}

void Workstation::closeWorkWindows() {
    closeEntryWindow();
    for (wxWeakRef<Child>& child : workChildren())
        if (child && dynamic_cast<BrowseWindow*>(child->workWindow())) child->Destroy();
    for (wxWeakRef<Child>& child : listingBrowsers_)
        if (child) child->Destroy();
    listingBrowsers_.clear();
    closeDisplays(*frame_);
    if (ListingWindow* listings = listingWindow()) listings->GetParent()->Destroy();
    // The editors leave their events before the race's back ends go.
    for (EventResults* e : raceEvents().all())
        if (ResultsEditorFrame* child = e->editorWindow()) {
            if (auto* editor = dynamic_cast<ResultsEditorWindow*>(child->workWindow())) editor->raceClosing();
            e->setEditorWindow(nullptr);
            child->Destroy();
        }
}
