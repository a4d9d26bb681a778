#pragma once
// The About box of the Help menu: product name, version and copyright.

#include <wx/wx.h>

class AboutDlg : public wxDialog {
public:
    static constexpr int IDD_ABOUT = 22000;
    static constexpr int IDC_VERSION = 22001;
    static constexpr int IDC_COPYRIGHT = 22002;
    static constexpr int IDC_SPECIAL_BUILD = 22003;
    static constexpr int IDI_PROGRAM_ICON = 1001;

    explicit AboutDlg(wxWindow* parent, wxWindowID id = IDD_ABOUT);

private:
    void createControls();
    // Fills the version line, the copyright and the special-build text from the program's
    // version texts; a missing text leaves its line as it is.
    void SetupWindow();

    wxStaticText* version_ = nullptr;
    wxStaticText* copyright_ = nullptr;
    wxStaticText* specialBuild_ = nullptr;
};
