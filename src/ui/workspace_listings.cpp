// Reports/Listings: the Listings window in a child frame "Listings", one at a time.

#include "ui/base/workspace_state.h"
#include "ui/base/child.h"
#include "ui/listing/listing_window.h"
#include "ui/main_frame.h"
#include "ui/base/menus.h"
#include "ui/workspace.h"

// Opens the Listings window in a child frame unless one is already open, with its size taken from
// listingsRect and cut down to the client area.
void Workspace::CmListings(wxCommandEvent&) {
    if (workspaceState().listingsOpen || ListingWindow::openWindow()) return;
    auto* child = new Child(frame_, "Listings");
    child->menuResource = MENU_RACE;
    auto* window = new ListingWindow(child, *this);
    child->setWorkWindow(window, window);
    wxSize area = frame_->GetClientWindow() ? frame_->GetClientWindow()->GetClientSize() : frame_->GetClientSize();
    wxRect place = listingsRect;
    if (place.GetWidth() > area.GetWidth()) place.SetWidth(area.GetWidth());
    if (place.GetHeight() > area.GetHeight()) place.SetHeight(area.GetHeight());
    // The position stored in listingsRect is not used; the frame goes to the top right, so a width
    // of 600 in an area of 1000 starts at x 400.
    place.SetPosition(wxPoint(std::max(area.GetWidth() - place.GetWidth(), 0), 0));
    child->SetSize(place);
    child->Show();
    window->SetFocus();
}
