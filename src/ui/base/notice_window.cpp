#include "ui/base/notice_window.h"

#include "ui/base/text_wrap.h"

#include <wx/datetime.h>
#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>

namespace {

// The margin left and right of a notice's lines, in characters.
constexpr int kMarginChars = 1;

}  // namespace

NoticeList::NoticeList(wxWindow* parent) : wxVListBox(parent, wxID_ANY, wxDefaultPosition, wxSize(480, 160)) {
    // Another width, other lines: each notice is measured and drawn again.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        RefreshAll();
    });
}

void NoticeList::append(const wxString& notice) {
    notices_.Add(notice);
    SetItemCount(notices_.size());
    ScrollToRow(notices_.size() - 1);
    RefreshAll();
}

void NoticeList::clear() {
    notices_.Clear();
    SetItemCount(0);
    RefreshAll();
}

int NoticeList::lineWidth() const { return std::max(GetClientSize().x - 2 * kMarginChars * GetCharWidth(), 1); }

std::vector<wxString> NoticeList::shownLines(size_t n) const {
    if (n >= notices_.size()) return {};
    wxClientDC dc(const_cast<NoticeList*>(this));
    dc.SetFont(GetFont());
    std::vector<wxString> lines = wrapWhole(dc, notices_[n], lineWidth());
    if (lines.empty()) lines.emplace_back();
    return lines;
}

wxCoord NoticeList::OnMeasureItem(size_t n) const {
    return static_cast<wxCoord>(shownLines(n).size()) * GetCharHeight() + GetCharHeight() / 2;
}

void NoticeList::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(IsSelected(n) ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_LISTBOXTEXT));
    int y = rect.y + GetCharHeight() / 4;
    for (const wxString& line : shownLines(n)) {
        dc.DrawText(line, rect.x + kMarginChars * GetCharWidth(), y);
        y += GetCharHeight();
    }
}

NoticeWindow::NoticeWindow(wxWindow* parent, const wxString& general)
    : wxDialog(parent, wxID_ANY, general, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      general_(general) {
    list_ = new NoticeList(this);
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
    // A hidden notice window that the toolkit says is shown again (the late map of a show
    // undone) is hidden for it too: the next notice shows it for real.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown() && !up_)
            CallAfter([this] {
                if (!up_ && IsShown()) Hide();
            });
    });
    wxEvtHandler::AddFilter(&escape_);
}

NoticeWindow::~NoticeWindow() { wxEvtHandler::RemoveFilter(&escape_); }

int NoticeWindow::EscapeFilter::FilterEvent(wxEvent& event) {
    if (event.GetEventType() != wxEVT_CHAR_HOOK || !notices_.up_) return Event_Skip;
    const auto& key = static_cast<const wxKeyEvent&>(event);
    if (key.GetKeyCode() != WXK_ESCAPE || key.HasModifiers()) return Event_Skip;
    // Only Esc pressed in the window the notice stands over: a box or another window of its
    // own that has the keys takes its Esc.
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!window || !notices_.GetParent() || wxGetTopLevelParent(window) != notices_.GetParent()) return Event_Skip;
    wxCommandEvent ok;
    notices_.CmOk(ok);
    return Event_Processed;
}

void NoticeWindow::add(const wxString& kind, const wxString& text) {
    SetTitle(kind.empty() ? general_ : kind);
    // A notice of several lines shows as one paragraph.
    wxString line = wxDateTime::Now().Format("%H:%M:%S  ");
    if (!kind.empty() && kind != general_) line += kind + ": ";
    line += text;
    line.Replace("\r", "");
    line.Replace("\n", " ");
    fitLine(line);
    list_->append(line);
    if (up_ && IsShown()) return;
    up_ = true;
    // The toolkit's "shown" left on by a hide it did not take in (see up_) is put right first.
    if (IsShown()) Hide();
    ShowWithoutActivating();
}

void NoticeWindow::fitLine(const wxString& line) {
    // The list's margins and its scroll bar, in characters.
    const int wanted = list_->GetTextExtent(line).x + (2 * kMarginChars + 4) * list_->GetCharWidth();
    const int width = std::min(wanted, wxGetDisplaySize().x * 9 / 10 - 16);
    if (width <= list_->GetSize().x) return;
    list_->SetMinSize(wxSize(width, list_->GetSize().y));
    GetSizer()->SetSizeHints(this);
}

void NoticeWindow::CmOk(wxCommandEvent&) {
    up_ = false;
    list_->clear();
    Hide();
}
