#pragma once
// The live-results board's window: draws the board model (heading band, place numbers, the
// lines in alternating colours with the highlighted line, the logo, the entry box and footer,
// the scroll bar) into a buffer on every frame, in a font that fills the window unless the
// listing set FONT SIZE; runs the model's roll and reload timer, and takes the paging keys and
// the bib search. A failure inside it is reported and closes only this window.

#include "listing/live_board_model.h"
#include "ui/base/work_window.h"

#include <memory>
#include <wx/scrolbar.h>
#include <wx/wx.h>

class LiveBoardWindow : public wxWindow, public WorkWindow {
public:
    LiveBoardWindow(wxWindow* parent, std::unique_ptr<LiveBoardModel> model);
    ~LiveBoardWindow() override;

    LiveBoardModel& model() { return *model_; }
    wxTextCtrl* entry() const { return entry_; }
    bool handlesCommand(int id) const override;
    // The window open now, null when none (tests find it here).
    static LiveBoardWindow* openWindow();
    // Draws one frame into the DC (the paint handler and tests).
    void drawTo(wxDC& dc);
    // True once the listing's logo was read.
    bool hasLogo() const { return logo_.IsOk(); }

private:
    void onPaint(wxPaintEvent&);
    void onSize(wxSizeEvent&);
    void onTimer(wxTimerEvent&);
    void onEnter(wxCommandEvent&);
    void onCharHook(wxKeyEvent&);
    void onWheel(wxMouseEvent&);
    void onScroll(wxScrollEvent&);
    void arm(int ms);
    void fail(const std::string& what);
    void loadLogo();
    // The board font for the client size (see the .cpp).
    const wxFont& boardFont(wxDC& dc, wxSize client, int barWidth);

    std::unique_ptr<LiveBoardModel> model_;
    wxTextCtrl* entry_ = nullptr;
    wxScrollBar* scrollBar_ = nullptr;
    wxTimer timer_;
    wxFont font_;
    wxSize fontFor_;  // the client size font_ was fitted to
    wxImage logo_;
    wxBitmap scaledLogo_;  // the logo at the size last drawn
    wxDECLARE_EVENT_TABLE();
};
