// Race commands of the main window: Save Race As, Close All, and the data-entry window's
// opening.

#include "core/app_globals.h"
#include "core/message_boxes.h"
#include "core/paths.h"
#include "core/race_paths.h"
#include "core/race_state.h"
#include "racedb/race_folder_copy.h"
#include "ui/base/child.h"
#include "ui/main_frame.h"
#include "ui/racedb/enter_window.h"
#include "ui/workspace.h"
#include "ui/base/wx_ui_host.h"

#include <filesystem>

namespace fs = std::filesystem;

void Workspace::CmSaveRaceAs(wxCommandEvent&) {
    std::error_code ec;
    wxFileDialog dialog(frame_, "New race folder", WxUiHost::toWx(fs::current_path(ec).string()), wxEmptyString,
                        "Folder|*.", wxFD_SAVE);
    if (dialog.ShowModal() != wxID_OK) return;
    std::string chosen = WxUiHost::fromWx(dialog.GetPath());
    if (!chosen.empty()) copyRaceTo(chosen);
}

bool Workspace::copyRaceTo(const std::string& folder) {
    std::error_code ec;
    fs::path target = fs::absolute(fs::path(folder), ec).lexically_normal();
    if (!fs::exists(target, ec)) fs::create_directory(target, ec);
    if (!fs::exists(target, ec)) {
        warningBox("Problem creating new race folder");
        return false;
    }
    if (!fs::is_directory(target, ec)) {
        warningBox("A file by the name of the new folder already exists.\nErase it and try again");
        return false;
    }
    std::string failed;
    switch (copyRaceFolder(target, failed)) {
    case RaceFolderCopy::Ok: break;
    case RaceFolderCopy::Unreadable:
        warningBox("Problem creating new race");
        return false;
    case RaceFolderCopy::FileFailed:
        warningBox("Problem copying %s into %s.\nThe race stays open.", failed.c_str(), target.c_str());
        return false;
    }
    std::string newFolder = target.string();
    addBackslash(newFolder);
    const std::string oldFolder = raceFolder;
    const std::string name = raceName;
    // The closing race writes its result files into the new folder.
    raceFolder = newFolder;
    if (!CmRaceClose(false)) {
        raceFolder = oldFolder;
        return false;
    }
    OpenRace(newFolder + name + ".frm");
    return raceState().raceOpen;
}

void Workspace::CmCloseChildren(wxCommandEvent&) {
    // Each work window is asked; the race's own window stays.
    std::vector<Child*> children = frame_->children();
    for (Child* child : children) child->Close();
}

void Workspace::openEnter(int record) {
    // A browser's or an editor's request, or the entry kept over a lost link: the role may lack
    // the right.
    if (!frame_->host().allows(CM_ENTER_EDIT_NAMES)) return;
    wxCommandEvent open(EVT_OPEN_ENTER);
    open.SetInt(record);
    open.SetEventObject(this);
    ProcessWindowEvent(open);
}

void Workspace::EvOpenEnter(wxCommandEvent& event) { openEnterWindow(frame_, event.GetInt(), profile_); }
