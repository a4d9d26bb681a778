#pragma once
// The About box of the Help menu: product name, version and copyright; on a server that
// serves workstations also its certificate's fingerprint, which the timer at a workstation
// compares before trusting the server, with a button that copies it to the clipboard.

#include <string>
#include <wx/wx.h>

class AboutDlg : public wxDialog {
public:
    static constexpr int IDD_ABOUT = 22000;
    static constexpr int IDC_VERSION = 22001;
    static constexpr int IDC_COPYRIGHT = 22002;
    static constexpr int IDC_SPECIAL_BUILD = 22003;
    static constexpr int IDC_FINGERPRINT = 22004;
    static constexpr int IDC_COPY_FINGERPRINT = 22005;
    static constexpr int IDI_PROGRAM_ICON = 1001;

    explicit AboutDlg(wxWindow* parent, wxWindowID id = IDD_ABOUT, std::string fingerprint = {});

private:
    void createControls();
    void CmCopyFingerprint(wxCommandEvent&);
    // Fills the version line, the copyright and the special-build text from the program's
    // version texts; a missing text leaves its line as it is.
    void SetupWindow();

    wxStaticText* version_ = nullptr;
    wxStaticText* copyright_ = nullptr;
    wxStaticText* specialBuild_ = nullptr;
    std::string fingerprint_;
};
