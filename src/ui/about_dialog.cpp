#include "ui/about_dialog.h"

#include "core/version_info.h"
#include "ui/wx_ui_host.h"

#include <wx/artprov.h>
#include <wx/statbmp.h>

AboutDlg::AboutDlg(wxWindow* parent, wxWindowID id) : wxDialog(parent, id, "About QVW") {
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
