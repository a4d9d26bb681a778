#pragma once
// The recent races of the File menu (9 entries, kept in QVServer.ini). Each race has one
// entry, kept under its full path (absolute, without "." and "..", its name as it is on disk),
// and is shown the same way wherever it stands: its number and the full path, shortened in
// the middle when longer than a menu item holds.

#include <string>
#include <wx/filehistory.h>

class RecentRaces : public wxFileHistory {
public:
    static constexpr size_t kMaxRaces = 9;
    // The longest path a menu item shows whole.
    static constexpr size_t kLabelLength = 75;

    RecentRaces() : wxFileHistory(kMaxRaces) {}

    void AddFileToHistory(const wxString& file) override;
    void RemoveFileFromHistory(size_t i) override;
    using wxFileHistory::AddFilesToMenu;
    void AddFilesToMenu(wxMenu* menu) override;
    // Entries saved under other spellings of one race load as one entry.
    void Load(const wxConfigBase& config) override;

    // The path a race is kept under.
    static wxString racePath(const wxString& path);
    // The menu text of the entry at index (from 0).
    static wxString menuLabel(size_t index, const wxString& path);

private:
    void relabel(wxMenu& menu) const;
};
