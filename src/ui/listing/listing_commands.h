#pragma once
// Reports/Listings: the Listings window in a child frame "Listings", one at a time in each main
// window (asked again, it comes to the front), entered in the main window's command table at
// start-up (ui/base/command_table.h).

class CommandTable;
class ListingsHost;
class wxRect;
class wxSize;
struct CommandProfile;

// host: what QVServer's window asks of the main window; place: the window's rectangle (in
// pixels) while none was stored. The profile says where the race is (its listingsForm: the
// workstation's window over the server's listing files) and when the race is open.
void addListingCommands(CommandTable& table, ListingsHost& host, const wxRect& place, const CommandProfile& profile);

// Where the window opens in a client area of that size: the rectangle the last one had
// ("Listings Attr") or the given one, at least half the screen high, against the right edge;
// what does not fit takes the whole width or height from 0.
wxRect listingsPlace(const wxSize& area, const wxRect& place);
