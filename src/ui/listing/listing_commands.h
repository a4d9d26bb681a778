#pragma once
// Reports/Listings: the Listings window in a child frame "Listings", one at a time, entered in
// the main window's command table at start-up (ui/base/command_table.h).

class CommandTable;
class ListingsHost;
class wxRect;

// host: what the window asks of the main window; place: where the window opens (in pixels,
// kept to the work windows' area at its right edge).
void addListingCommands(CommandTable& table, ListingsHost& host, const wxRect& place);
