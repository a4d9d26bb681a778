#pragma once
// The notices: what the program tells the user without waiting for an answer (a device that
// cannot be reached, a read with a time it cannot take). One window collects them, each with
// the time it came, and shows itself without taking the keyboard focus; OK (or Esc or Enter,
// once the person turned to it) empties and hides it. While it is up, Esc pressed in the
// window it stands over (the main window and its work windows) closes it, and only it: the
// window behind never gets that Esc. It never holds up anything. Its title is the kind of the
// newest notice ("External Timers", or the program's name); a line of another kind than the
// program's names its kind. A notice is shown whole: the window grows to it, up to most of the
// screen's width, and a longer one wraps at its words within the list's width.

#include <vector>

#include <wx/eventfilter.h>
#include <wx/vlbox.h>
#include <wx/wx.h>

// The list of notices, each over as many lines as it wraps to at the list's width.
class NoticeList : public wxVListBox {
public:
    explicit NoticeList(wxWindow* parent);

    void append(const wxString& notice);
    void clear();
    const wxArrayString& notices() const { return notices_; }
    // The lines notice n is drawn over at the list's width now.
    std::vector<wxString> shownLines(size_t n) const;
    // The width the lines may take: the list's inside less its margins.
    int lineWidth() const;

private:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;

    wxArrayString notices_;
};

class NoticeWindow : public wxDialog {
public:
    // The program's own notices have its name (`general`) as their kind.
    NoticeWindow(wxWindow* parent, const wxString& general);
    ~NoticeWindow() override;

    // Adds the text as the newest notice, of its kind, and shows the window (not activated).
    void add(const wxString& kind, const wxString& text);
    // The notices shown, oldest first.
    wxArrayString notices() const { return list_->notices(); }
    NoticeList* list() const { return list_; }

private:
    void CmOk(wxCommandEvent&);
    // The window grows to show the line on one line, up to most of the screen's width.
    void fitLine(const wxString& line);

    // Esc meant for the window the notice stands over, taken while the notice is up.
    class EscapeFilter : public wxEventFilter {
    public:
        explicit EscapeFilter(NoticeWindow& notices) : notices_(notices) {}
        int FilterEvent(wxEvent& event) override;

    private:
        NoticeWindow& notices_;
    };

    NoticeList* list_;
    const wxString general_;
    EscapeFilter escape_{*this};
    // Up from its first notice until OK. The toolkit's own "shown" can come back on after a
    // hide (the map of a show it has just undone arrives later); this one does not.
    bool up_ = false;
};
