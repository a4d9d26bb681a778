// Text files in the editor: File/New and Open File, and the race's own text files, in the
// editors both programs share (ui/editor/editor_windows.h).

#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "ui/base/child.h"
#include "ui/editor/edit_file.h"
#include "ui/editor/editor_windows.h"
#include "ui/main_frame.h"
#include "ui/workspace.h"
#include "ui/base/wx_ui_host.h"
#include "racedb/race_files.h"

#include <cstdio>

Child* Workspace::findEditFile(const std::string& path) const { return editors_->find(path); }

Child* Workspace::openEditFile(const std::string& path, bool listingLayout, bool create) {
    return editors_->open(path, listingLayout, create);
}

void Workspace::CmFileNew(wxCommandEvent&) { (void)editors_->openNew(); }

void Workspace::CmFileOpen(wxCommandEvent&) {
    wxFileDialog dialog(frame_, "Open File", WxUiHost::toWx(raceFolder.empty() ? startFolder_ : raceFolder),
                        wxEmptyString,
                        "Listing files (*.lst)|*.lst|Quoravel macros (*.qvm)|*.qvm|Text files (*.txt)|*.txt|"
                        "INI files (*.ini)|*.ini|JSON files (*.json)|*.json|All files (*)|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    openEditFile(WxUiHost::fromWx(dialog.GetPath()), true, false);
}

void Workspace::CmEditAltKeys(wxCommandEvent&) { openEditFile(raceFiles().pathForWriting("KEYS"), false, false); }

void Workspace::CmEditDivisions(wxCommandEvent&) {
    const std::string ini = raceFiles().openForReading("DIVISIONS.INI");
    openEditFile(!ini.empty() ? ini : raceFiles().pathForWriting("DIVISION"), false, false);
}

void Workspace::CmEditEventsMapping(wxCommandEvent&) {
    openEditFile(raceFiles().pathForWriting("events_mapping.ini"), false, true);
}

void Workspace::CmEditEntriesIni(wxCommandEvent&) { openEditFile(raceFiles().pathForWriting(raceName + ".INI"), true, true); }

void Workspace::CmViewGuntime(wxCommandEvent&) {
    const std::string path = raceFiles().openForReading("Guntime.ini");
    if (!path.empty()) openEditFile(path, false, false);
    else infoBox("Guntime.ini doesn't exist");
}

void Workspace::CmViewMergeProb(wxCommandEvent&) {
    const std::string path = raceFiles().openForReading("MergeProb.txt");
    if (!path.empty()) openEditFile(path, false, false);
    else infoBox("MergeProb.txt doesn't exist");
}

void Workspace::CmEditIgnoredChips(wxCommandEvent&) {
    openEditFile(raceFiles().pathForWriting("IgnoredRawChipReads.txt"), true, false);
}
