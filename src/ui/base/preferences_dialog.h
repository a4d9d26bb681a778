#pragma once
// Tools/Preferences: the options of data entry, results and merging, the alternate folders,
// the auto-save interval, the server's port, the external editor, the printer options and
// the default monospace font. It edits the program's settings in place: they are read when
// it opens and written back only by OK. Its Language button chooses the language of the
// words that listings print (stored at once by that dialog's OK). In the workstation
// (SettingsProgram::Workstation) it edits the options, the external editor and the font only.

#include <string>
#include <vector>
#include <wx/wx.h>

// What a change of the server's TCP port from `before` to `after` means: the server starts
// with a race, so the new port counts from the next race opened; empty when unchanged.
std::string serverPortNote(int before, int after, bool raceOpen);

class PreferencesDialog : public wxDialog {
public:
    explicit PreferencesDialog(wxWindow* parent);

    // The fixed-pitch fonts offered: of the names beginning "Courier" only "Courier New".
    static std::vector<wxString> monospaceFonts();

private:
    void SetupWindow();
    void CmOk(wxCommandEvent&);
    void CmHelp(wxCommandEvent&);
    void CmLanguage(wxCommandEvent&);

    struct Flag {
        wxCheckBox* box;
        bool* setting;
    };
    std::vector<Flag> flags_;
    wxCheckBox* editBoth_ = nullptr;
    wxRadioButton* top_ = nullptr;
    wxRadioButton* bottom_ = nullptr;
    wxTextCtrl* resultsDir_ = nullptr;
    wxTextCtrl* entriesDir_ = nullptr;
    wxTextCtrl* maxDifference_ = nullptr;
    wxTextCtrl* autoSave_ = nullptr;
    wxTextCtrl* htmlWidth_ = nullptr;
    wxTextCtrl* bandit_ = nullptr;
    wxTextCtrl* serverPort_ = nullptr;
    wxTextCtrl* editor_ = nullptr;
    wxComboBox* font_ = nullptr;
};

// The Language dialog: English, French, Spanish, Portuguese or Japanese.
class LanguageDialog : public wxDialog {
public:
    explicit LanguageDialog(wxWindow* parent);

private:
    void CmOk(wxCommandEvent&);
    wxRadioButton* buttons_[5] = {};
};
