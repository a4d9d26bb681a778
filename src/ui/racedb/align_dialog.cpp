#include "ui/racedb/align_dialog.h"

#include "racedb/results_alignment.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

AlignDialog::AlignDialog(wxWindow* parent, const wxString& question, bool showInsert, bool showSkip)
    : wxDialog(parent, wxID_ANY, "Alignment Dialog") {
    auto* text =
        new wxStaticText(this, IDC_TEXT, question, wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* ok = new wxButton(this, wxID_OK, "&Ok");
    buttons->Add(ok, 0, wxALL, 4);
    auto* insert = new wxButton(this, IDC_INSERT, "&Insert");
    buttons->Add(insert, 0, wxALL, 4);
    auto* skip = new wxButton(this, IDC_SKIP, "&Skip");
    buttons->Add(skip, 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "&Cancel"), 0, wxALL, 4);
    insert->Show(showInsert);
    skip->Show(showSkip);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(text, 1, wxALL | wxEXPAND, 12);
    sizer->Add(buttons, 0, wxALIGN_CENTRE | wxBOTTOM, 8);
    SetSizerAndFit(sizer);
    ok->SetDefault();
    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_BUTTON, &AlignDialog::CmAnswer, this, IDC_SKIP, IDC_INSERT);
    CentreOnParent();
}

void AlignDialog::CmAnswer(wxCommandEvent& event) { EndModal(event.GetId()); }

int AlignDialog::ask() {
    switch (ShowModal()) {
    case wxID_OK: return kAlignOk;
    case IDC_INSERT: return kAlignInsert;
    case IDC_SKIP: return kAlignSkip;
    default: return kAlignCancel;
    }
}
