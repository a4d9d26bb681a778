#pragma once
// Pellmark > Download Teams > Download Teams: the chosen event's teams into the open race, on
// the online worker behind the wait dialog.

class wxWindow;

void downloadPellmarkTeams(wxWindow* parent);
