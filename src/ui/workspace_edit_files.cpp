// Text files in the editor: File/New and Open File, and the race's own text files.

#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "ui/child.h"
#include "ui/edit_file.h"
#include "ui/main_frame.h"
#include "ui/workspace.h"
#include "ui/wx_ui_host.h"
#include "racedb/race_files.h"

#include <cstdio>
#include <filesystem>

namespace {

bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

Child* Workspace::findEditFile(const std::string& path) const {
    for (const auto& [name, frame] : editFiles_)
        if (name == path) return frame;
    return nullptr;
}

void Workspace::forgetEditFile(const std::string& path) {
    for (auto it = editFiles_.begin(); it != editFiles_.end(); ++it)
        if (it->first == path) {
            editFiles_.erase(it);
            return;
        }
}

void Workspace::renameEditFile(const std::string& from, const std::string& to, wxWindow* editor) {
    Child* frame = findEditFile(from);
    if (!frame && editor) frame = dynamic_cast<Child*>(editor->GetParent());
    forgetEditFile(from);
    if (frame) editFiles_.emplace_back(to, frame);
}

Child* Workspace::openEditFile(const std::string& path, bool listingLayout, bool create) {
    if (!fileExists(path)) {
        FILE* made = create ? std::fopen(path.c_str(), "a") : nullptr;
        if (!made) {
            warningBox("File not found: %s", path.c_str());
            return nullptr;
        }
        std::fclose(made);
    }
    if (Child* open = findEditFile(path)) {
        open->Restore();
        open->Activate();
        open->SetFocus();
        return open;
    }
    auto* child = new Child(frame_, WxUiHost::toWx(path));
    auto* editor = new EditFile(child, *this, path, listingLayout);
    child->setWorkWindow(editor, editor);
    // An opened file's frame brings the Edit and Search menus (File/New's does not).
    registerEditFileMenu();
    child->menuResource = MENU_TEXT_EDITOR;
    if (Child* active = frame_->activeChild(); active && active->IsMaximized()) child->Maximize();
    child->Show();
    editor->text()->SetFocus();
    editFiles_.emplace_back(path, child);
    return child;
}

void Workspace::CmFileNew(wxCommandEvent&) {
    ++untitledCount_;
    auto* child = new Child(frame_, wxString::Format("untitled%d", untitledCount_));
    auto* editor = new EditFile(child, *this, "", false);
    child->setWorkWindow(editor, editor);
    if (Child* active = frame_->activeChild(); active && active->IsMaximized()) child->Maximize();
    child->Show();
    editor->text()->SetFocus();
}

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
