// The File menu's Import, Import Replace and Export, and Erase ALL names.

#include "core/program_parts.h"
#include "core/race_state.h"
#include "core/message_boxes.h"
#include "core/paths.h"
#include "core/race_paths.h"
#include "platform/atomic_file.h"
#include "platform/file_access.h"
#include "racedb/delimited_export.h"
#include "racedb/delimited_import.h"
#include "racedb/race_events.h"
#include "racedb/record_store.h"
#include "racedb/results_store.h"
#include "ui/base/child.h"
#include "ui/workspace.h"
#include "ui/main_frame.h"
#include "ui/base/wx_ui_host.h"

#include <unistd.h>

namespace {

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

}  // namespace

void Workspace::importFile(bool replace) {
    wxFileDialog dialog(frame_, "Import", WxUiHost::toWx(importFolder_), wxEmptyString, delimitedFilters(),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    importFolder_ = WxUiHost::fromWx(dialog.GetDirectory());
    importDelimitedFile(WxUiHost::fromWx(dialog.GetPath()), replace);
}

void Workspace::CmImport(wxCommandEvent&) { importFile(false); }
void Workspace::CmImportReplace(wxCommandEvent&) { importFile(true); }

void Workspace::CmExport(wxCommandEvent&) {
    wxFileDialog dialog(frame_, "Export", WxUiHost::toWx(startFolder_), wxEmptyString, delimitedFilters(),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    wxString path = dialog.GetPath();
    if (!path.Lower().EndsWith("." + wxString(kDelimitedDefaultExtension)) &&
        path.AfterLast('/').Find('.') == wxNOT_FOUND)
        path += "." + wxString(kDelimitedDefaultExtension);
    exportDatabaseCsv(WxUiHost::fromWx(path));
}

void Workspace::CmEraseAllNames(wxCommandEvent&) {
    if (yesNoDefaultNoBox("You are about to erase ALL names, addresses, etc.\nin your database.\nIs this okay?") != 'Y')
        return;
    if (yesNoDefaultNoBox("Are you sure you want erase your database?\nThis is your last chance.\nAnswer Yes if you "
                          "want to destroy it") != 'Y')
        return;
    eraseAllNames();
}

bool Workspace::eraseAllNames() {
    // Every window of the race agrees before anything is erased.
    for (Child* child : frame_->children())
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
    CmRaceClose(false, true);
    if (!keep && ::unlink(dataFile.c_str()) != 0) warningBox("Problem deleting file.  Is the file still open?");
    return true;
}
