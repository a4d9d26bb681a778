// The File menu's Import, Import Replace and Export, Erase ALL names, and Initialize results.

#include "core/message_boxes.h"
#include "core/paths.h"
#include "core/program_parts.h"
#include "core/race_paths.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"
#include "racedb/delimited_export.h"
#include "racedb/delimited_import.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "racedb/record_store.h"
#include "racedb/results_reload.h"
#include "racedb/results_reset.h"
#include "ui/base/child.h"
#include "ui/base/child_owner.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/base/workspace_host.h"
#include "ui/base/wx_ui_host.h"
#include "ui/racedb/racedb_commands.h"
#include "ui/racedb/results_editor_frame.h"
#include "ui/racedb/results_reset_choice.h"

#include <unistd.h>
#include <wx/filedlg.h>
#include <wx/mdi.h>

namespace {

// Where the Import dialog starts: the current folder the first time, then the last folder
// imported from.
std::string importFolder = ".";

// "description|pattern|..." of the delimited-file choosers. The file names of race folders
// copied from Windows may be in capitals; "*.*" is every file.
wxString delimitedFilters() {
    wxString filters;
    for (const auto& f : kDelimitedFileFilters) {
        wxString pattern(f[1]);
        pattern = pattern == "*.*" ? wxString("*") : pattern + ";" + pattern.Upper();
        if (!filters.empty()) filters += '|';
        filters += wxString(f[0]) + '|' + pattern;
    }
    return filters;
}

// The Import dialog, then the import (appending, or replacing by bib).
void importFile(CommandSite& ws, bool replace) {
    wxFileDialog dialog(ws.frame(), "Import", WxUiHost::toWx(importFolder), wxEmptyString, delimitedFilters(),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    importFolder = WxUiHost::fromWx(dialog.GetDirectory());
    importDelimitedFile(WxUiHost::fromWx(dialog.GetPath()), replace);
}

void cmExport(CommandSite& ws) {
    wxFileDialog dialog(ws.frame(), "Export", WxUiHost::toWx(ws.startFolder()), wxEmptyString, delimitedFilters(),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    wxString path = dialog.GetPath();
    if (!path.Lower().EndsWith("." + wxString(kDelimitedDefaultExtension)) &&
        path.AfterLast('/').Find('.') == wxNOT_FOUND)
        path += "." + wxString(kDelimitedDefaultExtension);
    exportDatabaseCsv(WxUiHost::fromWx(path));
}

void cmEraseAllNames(CommandSite& ws) {
    if (yesNoDefaultNoBox("You are about to erase ALL names, addresses, etc.\nin your database.\nIs this okay?") != 'Y')
        return;
    if (yesNoDefaultNoBox("Are you sure you want erase your database?\nThis is your last chance.\nAnswer Yes if you "
                          "want to destroy it") != 'Y')
        return;
    eraseAllNames(ws);
}

void initResults(CommandSite& ws, const CommandProfile& profile) {
    for (EventResults* e : chooseEventsToReset(ws.window(), raceEvents().all())) {
        if (profile.emptyResults) profile.emptyResults(*e);
        else (void)initializeResults(*e, raceFolder);
        // An open editor shows the empty event at once.
        if (ResultsEditorFrame* child = e->editorWindow())
            if (wxWindow* work = child->workWindow()) work->Refresh();
    }
}

}  // namespace

bool eraseAllNames(CommandSite& ws) {
    // Every window of the race agrees before anything is erased.
    if (auto* owner = dynamic_cast<ChildOwner*>(ws.frame()))
        for (Child* child : owner->children())
            if (!child->CanClose()) return false;
    for (EventResults* e : raceEvents().all()) {
        if (e->getN_times() > 0) e->setN_times(0, true);
        if (e->getN_bibs() > 0) e->setN_bibs(0, true);
    }
    programParts().saveOnlineProfile();

    const std::string dataFile = platform::resolveExistingPath(raceFilePath("DTA"));
    std::string bandit;
    const bool keep = recordStore().read(0, bandit) == RecordStatus::Ok && !bandit.empty();
    // With records, the data file is rewritten with record 0 alone while the race still
    // holds its lock; the race then closes without a question, so no race stays open over it.
    if (keep && !platform::writeFileAtomically(dataFile, bandit))
        warningBox("Problem deleting file.  Is the file still open?");
    ws.closeRace(false, true);
    if (!keep && ::unlink(dataFile.c_str()) != 0) warningBox("Problem deleting file.  Is the file still open?");
    return true;
}

void addDatabaseCommands(CommandTable& table) {
    table.add(CM_IMPORT, [](CommandSite& ws) { importFile(ws, false); }, whileRaceOpen);
    table.add(CM_IMPORT_REPLACE, [](CommandSite& ws) { importFile(ws, true); }, whileRaceOpen);
    table.add(CM_EXPORT, cmExport, whileRaceOpen);
    table.add(CM_ERASE_ALL_NAMES, cmEraseAllNames, whileRaceOpen);
}

void addResultsResetCommands(CommandTable& table, const CommandProfile& profile) {
    auto run = [profile](CommandSite& ws) { initResults(ws, profile); };
    table.add(CM_INIT_RESULTS, run, profile.raceOpen);
    // The Initialize menu's own item does the same (it has no enabler of its own).
    table.add(CM_INIT_RESULTS_ALT, run);
}
