#pragma once
// The commands that edit the running server's logon and role tables: each runs its dialog on
// a copy of the current table, saves the copy when it was changed, and publishes it for the
// log-ons that follow. Nothing happens while no server runs. UI thread.

class wxWindow;

void editClientsTable(wxWindow* parent);
void editRolesTable(wxWindow* parent);
