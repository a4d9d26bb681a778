// Opening the database browser, and the browsers of listing runs.

#include "core/app_globals.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "ui/base/workspace_state.h"
#include "ui/base/child.h"
#include "ui/main_frame.h"
#include "ui/base/menus.h"
#include "ui/racedb/browse_window.h"
#include "ui/workspace.h"

namespace {

// Builds record browsers as child frames of the main window. The two listing entry points reach
// openBrowse through this pointer, which hookListingBrowser sets and clears, so a Workspace must
// be hooked before they can show anything; without one they write to the log. openBrowse places
// the frame, gives the browser its callbacks and remembers the database browser, so that a second
// request brings that one forward.
Workspace* listingBrowser = nullptr;

// No main window to open a listing's browser in: the log says so.
void noListingBrowser(const char* method, const char* caption) {
    logWrite(2, method, __LINE__, std::string("No main window for \"") + caption + "\"");
}

}  // namespace

void Workspace::BrowseListing(const std::vector<int>& records) {
    if (!listingBrowser) return noListingBrowser(QV_HERE, "Browse Listing");
    listingBrowser->openBrowse("Browse Listing", &records, 0, false);
}

void Workspace::BrowseDuplicates(const std::vector<int>& records) {
    if (records.empty()) {
        infoBox("No duplicates found");
        return;
    }
    if (!listingBrowser) return noListingBrowser(QV_HERE, "Browse Duplicates");
    listingBrowser->openBrowse("Browse Duplicates", &records, -1, false);
}

Child* Workspace::openBrowse(const wxString& caption, const std::vector<int>* records, int startRecord,
                          bool databaseBrowser) {
    if (databaseBrowser && databaseBrowser_) {
        databaseBrowser_->Activate();
        return databaseBrowser_;
    }
    const int cw = textCellSize.width > 0 ? textCellSize.width : 8;
    const int ch = textCellSize.height > 0 ? textCellSize.height : 16;
    const int line = sysLineHeight > 0 ? sysLineHeight : ch;
    // browserRect counts character cells, not pixels: columns 10 to 90 with a cell 8 wide give a
    // width of 640.
    int width = (browserRect.right - browserRect.left) * cw;
    int height = (browserRect.bottom - browserRect.top) * ch;
    int left = browserRect.left * line, top = browserRect.top * line;
    const wxSize area = GetClientSize();
    // A frame that would touch or pass the edge takes the full extent instead: left 200 plus width
    // 640 in an area of 800 becomes left 0, width 800.
    if (left + width >= area.x) {
        left = 0;
        width = area.x;
    }
    if (top + height >= area.y) {
        top = 0;
        height = area.y;
    }
    auto* child = new Child(frame_, caption);
    child->menuResource = MENU_RACE;
    BrowseProfile profile;
    // The callback keeps this Workspace, which must therefore outlive the browser.
    profile.openEntry = [this](int record) { openEnter(record); };
    profile.geometry = &browserRect;
    if (profile_.browseProfile) profile_.browseProfile(profile);
    if (databaseBrowser) profile.closed = [] { workspaceState().browseOpen = false; };
    // The profile is moved away here, so its fields have to be set before this line.
    auto* browser = new BrowseWindow(child, std::move(profile), records, startRecord);
    child->setWorkWindow(browser, browser);
    if (databaseBrowser) {
        databaseBrowser_ = child;
        workspaceState().browseOpen = true;
    }
    child->SetSize(left, top, std::max(width, 200), std::max(height, 150));
    child->Show();
    browser->SetFocus();
    return child;
}

void Workspace::hookListingBrowser(bool on) {
    // A Workspace that is not the hooked one cannot remove another's hook.
    if (!on && listingBrowser != this) return;
    listingBrowser = on ? this : nullptr;
}
