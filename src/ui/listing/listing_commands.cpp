/*
 * Enters the command that opens the Listings window and works out where the window goes. The two
 * lambdas of the table entry share one weak reference to the child frame, which openListings sets:
 * the command uses it to bring an open window forward, and the other lambda answers false while
 * one is open. The reference becomes null when the frame is destroyed, so nobody has to reset it.
 */
#include "ui/listing/listing_commands.h"

#include "core/registry.h"
#include "ui/base/child.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/base/menus.h"
#include "ui/base/workspace_host.h"
#include "ui/base/workspace_state.h"
#include "ui/listing/listing_window.h"

#include <wx/mdi.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

// The window this main window opened, while it is not going.
bool isOpen(const wxWeakRef<Child>& opened) {
    // A frame that is being deleted counts as closed although the reference still points to it.
    return (opened && !opened->IsBeingDeleted()) || workspaceState().listingsOpen;
}

void openListings(CommandSite& ws, ListingsHost& host, const wxRect& defaultPlace, const CommandProfile& profile,
                  wxWeakRef<Child>& opened) {
    // One that is open comes to the front (Alt+L in the results editor, a key of the race).
    if (opened && !opened->IsBeingDeleted()) {
        opened->Restore();
        opened->Activate();
        // The keys follow once the window that asked has done with its key.
        opened->CallAfter([child = wxWeakRef<Child>(opened)] {
            if (child) child->focusWorkWindow();
        });
        return;
    }
    // Reached with listingsOpen set but no frame of ours to raise: no second window is opened.
    if (isOpen(opened)) return;
    wxMDIParentFrame* frame = ws.frame();
    auto* child = new Child(frame, "Listings");
    child->menuResource = MENU_RACE;
    ListingWindow* window = nullptr;
    if (profile.listingsForm) {
        ListingWindowProfile form;
        profile.listingsForm(form);
        window = new ListingWindow(child, std::move(form));
    } else {
        window = new ListingWindow(child, host);
    }
    child->setWorkWindow(window, window);
    const wxSize area = frame->GetClientWindow() ? frame->GetClientWindow()->GetClientSize() : frame->GetClientSize();
    child->SetSize(listingsPlace(area, defaultPlace));
    child->Show();
    window->SetFocus();
    opened = child;
}

}  // namespace

wxRect listingsPlace(const wxSize& area, const wxRect& place) {
    const wxSize screen = wxGetDisplaySize();
    // A main window that did not measure the screen: 70 % of it.
    wxRect rect = place.IsEmpty() ? wxRect(0, 0, screen.x * 7 / 10, screen.y * 7 / 10) : place;
    int32_t stored[4] = {};
    uint32_t size = sizeof stored;
    if (openRegKey()) {
        // The stored corners count only if all 16 bytes were read and right and bottom lie beyond
        // left and top; otherwise the default stays.
        if (readRegBinary("Listings Attr", stored, size) && size == sizeof stored && stored[2] > stored[0] &&
            stored[3] > stored[1])
            rect = wxRect(wxPoint(stored[0], stored[1]), wxPoint(stored[2], stored[3]));
        (void)closeRegKey();
    }
    // Growing comes before the limits, so a small area wins over the half-screen rule. On a screen
    // 1080 high, a 600 by 400 rectangle at 0,0 becomes 541 high, and in an area of 1000 by 700 it
    // moves to x 400.
    if (rect.GetBottom() < screen.y / 2) rect.SetBottom(screen.y / 2);
    if (rect.GetWidth() > area.x) rect.SetWidth(area.x);
    if (rect.GetHeight() > area.y) rect.SetHeight(area.y);
    rect.SetPosition(wxPoint(std::max(area.x - rect.GetWidth(), 0), 0));
    return rect;
}

void addListingCommands(CommandTable& table, ListingsHost& host, const wxRect& place, const CommandProfile& profile) {
    // Shared because both lambdas outlive this call.
    auto opened = std::make_shared<wxWeakRef<Child>>();
    // The host and the place are held by reference and must live as long as the table; the profile
    // is copied.
    table.add(
        CM_REPORTS, [&host, &place, profile, opened](CommandSite& ws) { openListings(ws, host, place, profile, *opened); },
        [raceOpen = profile.raceOpen, opened] { return raceOpen() && !isOpen(*opened); });
}
