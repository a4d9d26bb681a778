#pragma once
// The main window's two tool bars, docked at the top of the frame: "Toolbar" (the file, edit,
// record and listing commands, 28 buttons) and "Master Toolbar" (the race's work windows, 7).
// QVServer's and QVClient's have the same buttons but for the race's own commands: the
// workstation connects and closes its connection where the server opens and closes its race,
// and deletes a record with its own command. Every button starts disabled; the command
// enablers of the frame and its work windows turn them on.

#include <wx/aui/aui.h>

enum class ToolBarsOf { Server, Workstation };

struct ToolBars {
    wxAuiToolBar* main = nullptr;
    wxAuiToolBar* master = nullptr;
};

// Builds both bars on the parent and docks them (rows 0 and 1) in the dock.
ToolBars addToolBars(wxWindow* parent, wxAuiManager& dock, ToolBarsOf program);
