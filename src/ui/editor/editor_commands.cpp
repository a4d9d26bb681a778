// File/New (an untitled editor) and Open File (a chosen file in listing layout), both without
// a race.

#include "ui/editor/editor_commands.h"

#include "core/race_paths.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/base/wx_ui_host.h"
#include "ui/editor/editor_windows.h"

#include <wx/filedlg.h>
#include <wx/mdi.h>

static void cmFileOpen(CommandSite& ws) {
    wxFileDialog dialog(ws.frame(), "Open File", WxUiHost::toWx(raceFolder.empty() ? ws.startFolder() : raceFolder),
                        wxEmptyString,
                        "Listing files (*.lst)|*.lst|Quoravel macros (*.qvm)|*.qvm|Text files (*.txt)|*.txt|"
                        "INI files (*.ini)|*.ini|JSON files (*.json)|*.json|All files (*)|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    ws.openEditFile(WxUiHost::fromWx(dialog.GetPath()), true, false);
}

void addEditorCommands(CommandTable& table, EditorWindows& editors) {
    table.add(CM_FILE_NEW, [&editors](CommandSite&) { (void)editors.openNew(); });
    table.add(CM_FILE_OPEN, cmFileOpen);
}
