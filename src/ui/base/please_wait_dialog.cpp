#include "ui/base/please_wait_dialog.h"

#include "ui/base/wx_text.h"

namespace {
constexpr int kTextLimit = 120;
}

PleaseWaitDialog::PleaseWaitDialog(wxWindow* parent, const wxString& caption)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, "Please wait."), 0, wxALL | wxALIGN_CENTER, 6);
    const long centred = wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE;
    top_ = new wxStaticText(this, IDC_TOP, wxEmptyString, wxDefaultPosition, wxSize(380, -1), centred);
    middle_ = new wxStaticText(this, IDC_MIDDLE, wxEmptyString, wxDefaultPosition, wxSize(380, -1), centred);
    bottom_ = new wxStaticText(this, IDC_BOTTOM, wxEmptyString, wxDefaultPosition, wxSize(380, -1), centred);
    top_->SetMinSize(wxSize(380, 2 * top_->GetCharHeight()));
    for (wxStaticText* line : {top_, middle_, bottom_}) sizer->Add(line, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
    auto* cancel = new wxButton(this, wxID_CANCEL, "Cancel");
    cancel->SetDefault();
    sizer->Add(cancel, 0, wxALL | wxALIGN_CENTER, 8);
    SetSizerAndFit(sizer);
    CentreOnParent();
    bottom_->SetLabel("Initializing");
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { CmCancel(); }, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { CmCancel(); });
}

PleaseWaitDialog::~PleaseWaitDialog() = default;

void PleaseWaitDialog::setLine(int id, std::string text) {
    if (text.size() > kTextLimit) text.resize(kTextLimit);
    auto apply = [this, id, text] {
        if (wxWindow* line = FindWindow(id)) line->SetLabel(toWxText(text));
    };
    if (wxIsMainThread()) apply();
    else CallAfter(apply);
}

void PleaseWaitDialog::setTopText(std::string text) { setLine(IDC_TOP, std::move(text)); }
void PleaseWaitDialog::setMiddleText(std::string text) { setLine(IDC_MIDDLE, std::move(text)); }
void PleaseWaitDialog::setBottomText(std::string text) { setLine(IDC_BOTTOM, std::move(text)); }

wxString PleaseWaitDialog::lineText(int id) const {
    wxWindow* line = FindWindow(id);
    return line ? line->GetLabel() : wxString();
}

void PleaseWaitDialog::end(int result) {
    done_ = true;
    auto apply = [this, result] {
        if (IsModal()) EndModal(result);
        else Hide();
    };
    if (wxIsMainThread()) apply();
    else CallAfter(apply);
}

void PleaseWaitDialog::CmOk() { end(wxID_OK); }
void PleaseWaitDialog::CmCancel() { end(wxID_CANCEL); }
