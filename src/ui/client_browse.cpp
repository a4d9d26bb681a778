// Opening the database browser.

#include "core/app_globals.h"
#include "core/client_state.h"
#include "ui/browse_window.h"
#include "ui/child.h"
#include "ui/client.h"
#include "listing/listing_host.h"
#include "ui/main_frame.h"
#include "ui/menus.h"

namespace {

Client* listingBrowser = nullptr;

void browseListing(const std::vector<int>& records) {
    if (listingBrowser) listingBrowser->openBrowse("Browse Listing", &records, 0, false);
}

}  // namespace

Child* Client::openBrowse(const wxString& caption, const std::vector<int>* records, int startRecord,
                          bool databaseBrowser) {
    const int cw = textCellSize.width > 0 ? textCellSize.width : 8;
    const int ch = textCellSize.height > 0 ? textCellSize.height : 16;
    const int line = sysLineHeight > 0 ? sysLineHeight : ch;
    int width = (browserRect.right - browserRect.left) * cw;
    int height = (browserRect.bottom - browserRect.top) * ch;
    int left = browserRect.left * line, top = browserRect.top * line;
    const wxSize area = GetClientSize();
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
    auto* browser = new BrowseWindow(child, *this, records, startRecord, databaseBrowser);
    child->setWorkWindow(browser, browser);
    child->SetSize(left, top, std::max(width, 200), std::max(height, 150));
    child->Show();
    browser->SetFocus();
    return child;
}

void Client::CmBrowseDatabase(wxCommandEvent&) {
    if (clientState().browseOpen) return;
    openBrowse("Browse Database", nullptr, -1, true);
    clientState().browseOpen = true;
}

void Client::hookListingBrowser(bool on) {
    if (!on && listingBrowser != this) return;
    listingBrowser = on ? this : nullptr;
    listingWindowHooks().browseListing = on ? browseListing : nullptr;
}
