#include "ui/base/about_dialog.h"

#include "core/version_info.h"
#include "ui/base/clipboard_text.h"
#include "ui/base/wx_ui_host.h"

#include <wx/artprov.h>
#include <wx/statbmp.h>

AboutDlg::AboutDlg(wxWindow* parent, wxWindowID id, std::string fingerprint)
    : wxDialog(parent, id, "About QVW"), fingerprint_(std::move(fingerprint)) {
    createControls();
    SetupWindow();
    GetSizer()->SetSizeHints(this);
    CentreOnParent();
}

void AboutDlg::createControls() {
    auto* texts = new wxBoxSizer(wxVERTICAL);
    version_ =
        new wxStaticText(this, IDC_VERSION, "Version", wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    texts->Add(version_, 0, wxEXPAND | wxBOTTOM, 4);
    texts->Add(new wxStaticText(this, wxID_ANY, "Quoravel for Linux", wxDefaultPosition, wxDefaultSize,
                                wxALIGN_CENTRE_HORIZONTAL),
               0, wxEXPAND | wxBOTTOM, 4);
    copyright_ = new wxStaticText(this, IDC_COPYRIGHT, wxEmptyString, wxDefaultPosition,
                                  wxSize(-1, 2 * GetCharHeight()), wxALIGN_CENTRE_HORIZONTAL);
    texts->Add(copyright_, 0, wxEXPAND | wxBOTTOM, 4);
    specialBuild_ =
        new wxStaticText(this, IDC_SPECIAL_BUILD, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT);
    texts->Add(specialBuild_, 0, wxEXPAND);
    if (!fingerprint_.empty()) {
        texts->Add(new wxStaticText(this, wxID_ANY, "The server's certificate fingerprint (workstations compare it "
                                                    "before they trust this server):"),
                   0, wxEXPAND | wxTOP, 8);
        // Selectable, in the fixed font, so it can be read out and compared pair by pair.
        auto* print = new wxTextCtrl(this, IDC_FINGERPRINT, WxUiHost::toWx(fingerprint_), wxDefaultPosition,
                                     wxDefaultSize, wxTE_READONLY | wxTE_MULTILINE | wxTE_NO_VSCROLL);
        print->SetFont(wxFont(wxFontInfo().Family(wxFONTFAMILY_TELETYPE)));
        const wxSize half = print->GetTextExtent(WxUiHost::toWx(fingerprint_.substr(0, 48)));
        print->SetMinSize(wxSize(half.x + 16, half.y * 2 + 12));
        texts->Add(print, 0, wxEXPAND | wxTOP, 4);
        texts->Add(new wxButton(this, IDC_COPY_FINGERPRINT, "&Copy fingerprint"), 0, wxALIGN_RIGHT | wxTOP, 4);
        Bind(wxEVT_BUTTON, &AboutDlg::CmCopyFingerprint, this, IDC_COPY_FINGERPRINT);
    }

    auto* body = new wxBoxSizer(wxHORIZONTAL);
    body->Add(
        new wxStaticBitmap(this, IDI_PROGRAM_ICON, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX)), 0,
        wxALIGN_TOP | wxRIGHT, 12);
    body->Add(texts, 1, wxEXPAND);

    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(body, 1, wxEXPAND | wxALL, 12);
    top->Add(ok, 0, wxALIGN_CENTRE_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizer(top);
}

void AboutDlg::SetupWindow() {
    TProjectRCVersion versionInfo;
    const char* productName = nullptr;
    const char* productVersion = nullptr;
    if (versionInfo.queryProductName(productName) && versionInfo.queryProductVersion(productVersion)) {
        const wxString word = version_->GetLabel().Left(128);
        version_->SetLabel(
            wxString::Format("%s %s %s", WxUiHost::toWx(productName), word, WxUiHost::toWx(productVersion)));
    }
    const char* text = nullptr;
    if (versionInfo.queryLegalCopyright(text)) copyright_->SetLabel(WxUiHost::toWx(text));
    if (versionInfo.querySpecialBuild(text)) specialBuild_->SetLabel(WxUiHost::toWx(text));
}

void AboutDlg::CmCopyFingerprint(wxCommandEvent&) { (void)putOnClipboard(fingerprint_); }
