#include "ui/base/notice_window.h"

#include <wx/datetime.h>

#include <algorithm>

NoticeWindow::NoticeWindow(wxWindow* parent, const wxString& general)
    : wxDialog(parent, wxID_ANY, general, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      general_(general) {
    list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(480, 160), 0, nullptr, wxLB_HSCROLL);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(list_, 1, wxALL | wxEXPAND, 8);
    top->Add(ok, 0, wxALIGN_CENTER | wxBOTTOM, 6);
    SetSizerAndFit(top);
    ok->SetDefault();
    SetEscapeId(wxID_OK);
    Bind(wxEVT_BUTTON, &NoticeWindow::CmOk, this, wxID_OK);
    // Once the person turns to it, Esc and Enter are its OK, wherever its focus rests (the
    // list takes Enter for itself otherwise).
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& key) {
        const int code = key.GetKeyCode();
        if (key.HasModifiers() || (code != WXK_ESCAPE && code != WXK_RETURN && code != WXK_NUMPAD_ENTER)) {
            key.Skip();
            return;
        }
        wxCommandEvent ok;
        CmOk(ok);
    });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
        wxCommandEvent ok;
        CmOk(ok);
    });
}

void NoticeWindow::add(const wxString& kind, const wxString& text) {
    SetTitle(kind.empty() ? general_ : kind);
    // A notice of several lines shows as one line.
    wxString line = wxDateTime::Now().Format("%H:%M:%S  ");
    if (!kind.empty() && kind != general_) line += kind + ": ";
    line += text;
    line.Replace("\r", "");
    line.Replace("\n", " ");
    list_->Append(line);
    list_->EnsureVisible(static_cast<int>(list_->GetCount()) - 1);
    fitLine(line);
    if (!IsShown()) ShowWithoutActivating();
}

void NoticeWindow::fitLine(const wxString& line) {
    // The list's own margins and its scroll bar, in characters.
    const int wanted = list_->GetTextExtent(line).x + 6 * list_->GetCharWidth();
    const int width = std::min(wanted, wxGetDisplaySize().x * 9 / 10 - 16);
    if (width <= list_->GetSize().x) return;
    list_->SetMinSize(wxSize(width, list_->GetSize().y));
    GetSizer()->SetSizeHints(this);
}

wxArrayString NoticeWindow::notices() const { return list_->GetStrings(); }

void NoticeWindow::CmOk(wxCommandEvent&) {
    list_->Clear();
    Hide();
}
