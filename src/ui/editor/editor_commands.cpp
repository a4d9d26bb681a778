// File/New (an untitled editor) and Open File (a chosen file in listing layout), both without
// a race in QVServer.

#include "ui/editor/editor_commands.h"

#include "core/race_paths.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/base/workspace_host.h"
#include "ui/base/wx_ui_host.h"
#include "ui/editor/editor_windows.h"

#include <wx/filedlg.h>
#include <wx/mdi.h>

// Returns the chosen path, or an empty string when the dialog is cancelled, which the open command
// takes as nothing to do.
static std::string openFileDialog(wxWindow* parent, const std::string& folder) {
    wxFileDialog dialog(parent, "Open File", WxUiHost::toWx(folder), wxEmptyString,
                        "Listing files (*.lst)|*.lst|Quoravel macros (*.qvm)|*.qvm|Text files (*.txt)|*.txt|"
                        "INI files (*.ini)|*.ini|JSON files (*.json)|*.json|All files (*)|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return dialog.ShowModal() == wxID_OK ? WxUiHost::fromWx(dialog.GetPath()) : std::string();
}

std::string (*chooseFileToOpen)(wxWindow*, const std::string&) = openFileDialog;

// The table's handlers outlive this call: New holds editors by reference, so that object must last
// as long as the commands can run, while Open File keeps its own copy of openFolder and doesn't
// need profile afterwards.
void addEditorCommands(CommandTable& table, EditorWindows& editors, const CommandProfile& profile) {
    table.add(CM_FILE_NEW, [&editors](CommandSite&) { (void)editors.openNew(); });
    table.add(CM_FILE_OPEN, [openFolder = profile.openFolder](CommandSite& ws) {
        // A set openFolder decides alone, even if it returns an empty string; without one, the
        // race folder is used, or ws.startFolder() while raceFolder is empty.
        const std::string folder =
            openFolder ? openFolder() : (raceFolder.empty() ? ws.startFolder() : raceFolder);
        const std::string chosen = chooseFileToOpen ? chooseFileToOpen(ws.frame(), folder) : std::string();
        if (!chosen.empty()) ws.openEditFile(chosen, true, false);
    });
}
