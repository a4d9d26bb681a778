#include "ui/listing/listing_commands.h"

#include "ui/base/child.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/base/menus.h"
#include "ui/base/workspace_state.h"
#include "ui/listing/listing_window.h"

#include <wx/mdi.h>

#include <algorithm>

namespace {

void openListings(CommandSite& ws, ListingsHost& host, const wxRect& listingsRect) {
    if (workspaceState().listingsOpen || ListingWindow::openWindow()) return;
    wxMDIParentFrame* frame = ws.frame();
    auto* child = new Child(frame, "Listings");
    child->menuResource = MENU_RACE;
    auto* window = new ListingWindow(child, host);
    child->setWorkWindow(window, window);
    wxSize area = frame->GetClientWindow() ? frame->GetClientWindow()->GetClientSize() : frame->GetClientSize();
    wxRect place = listingsRect;
    if (place.GetWidth() > area.GetWidth()) place.SetWidth(area.GetWidth());
    if (place.GetHeight() > area.GetHeight()) place.SetHeight(area.GetHeight());
    place.SetPosition(wxPoint(std::max(area.GetWidth() - place.GetWidth(), 0), 0));
    child->SetSize(place);
    child->Show();
    window->SetFocus();
}

bool listingsFree() { return whileRaceOpen() && !workspaceState().listingsOpen; }

}  // namespace

void addListingCommands(CommandTable& table, ListingsHost& host, const wxRect& place) {
    table.add(CM_REPORTS, [&host, &place](CommandSite& ws) { openListings(ws, host, place); }, listingsFree);
}
