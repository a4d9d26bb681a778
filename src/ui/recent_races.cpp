#include "ui/recent_races.h"

#include "ui/race_folder_preparation.h"
#include "ui/base/wx_ui_host.h"

#include <algorithm>
#include <vector>
#include <wx/confbase.h>
#include <wx/menu.h>

wxString RecentRaces::racePath(const wxString& path) {
    // Paths are engine text, as the race is opened with them.
    return WxUiHost::toWx(fullFormPath(WxUiHost::fromWx(path)));
}

wxString RecentRaces::menuLabel(size_t index, const wxString& path) {
    wxString shown = path;
    if (shown.length() > kLabelLength) {
        // The end (folder and race) tells more than the start.
        const size_t head = (kLabelLength - 3) / 3;
        const size_t tail = kLabelLength - 3 - head;
        shown = shown.Left(head) + "..." + shown.Right(tail);
    }
    shown.Replace("&", "&&");
    return wxString::Format("&%zu %s", index + 1, shown);
}

void RecentRaces::AddFileToHistory(const wxString& file) {
    wxFileHistory::AddFileToHistory(racePath(file));
    for (wxObject* menu : GetMenus()) relabel(*static_cast<wxMenu*>(menu));
}

void RecentRaces::RemoveFileFromHistory(size_t i) {
    wxFileHistory::RemoveFileFromHistory(i);
    for (wxObject* menu : GetMenus()) relabel(*static_cast<wxMenu*>(menu));
}

void RecentRaces::AddFilesToMenu(wxMenu* menu) {
    wxFileHistory::AddFilesToMenu(menu);
    relabel(*menu);
}

void RecentRaces::Load(const wxConfigBase& config) {
    while (GetCount() > 0) RemoveFileFromHistory(GetCount() - 1);
    std::vector<wxString> races;
    for (size_t i = 1; i <= kMaxRaces; ++i) {
        wxString path;
        if (!config.Read(wxString::Format("file%zu", i), &path) || path.empty()) break;
        path = racePath(path);
        if (std::find(races.begin(), races.end(), path) == races.end()) races.push_back(path);
    }
    // Each addition goes to the top, so the oldest comes first.
    for (auto race = races.rbegin(); race != races.rend(); ++race) wxFileHistoryBase::AddFileToHistory(*race);
    for (wxObject* menu : GetMenus()) relabel(*static_cast<wxMenu*>(menu));
}

void RecentRaces::relabel(wxMenu& menu) const {
    for (size_t i = 0; i < GetCount(); ++i)
        if (menu.FindItem(GetBaseId() + static_cast<int>(i)))
            menu.SetLabel(GetBaseId() + static_cast<int>(i), menuLabel(i, GetHistoryFile(i)));
}
