// The announcer's window and its keypad.

#include "ui/listing/announcer_window.h"

#include "core/function_name.h"
#include "ui/base/color_table.h"
#include "core/event_log.h"
#include "core/message_boxes.h"
#include "ui/base/text_drawing.h"
#include "ui/base/wx_ui_host.h"

#include <algorithm>
#include <wx/dcbuffer.h>

namespace {

constexpr int kFrame = 7;
constexpr int kMargin = 15;
constexpr int kEntryLimit = 23;

// An index outside the table takes the nearest end, so -1 gives the first colour instead of a read
// before the array.
wxColour colourAt(int index) {
    const RgbColor& c = colorTable[std::clamp(index, 0, colorTableSize - 1)];
    return wxColour(c.red, c.green, c.blue);
}

// The pieces of a text between its line feeds; `ends` tells whether a piece ended at one.
std::vector<std::pair<std::string, bool>> pieces(const std::string& text) {
    std::vector<std::pair<std::string, bool>> out;
    size_t from = 0;
    // "A", a line feed and "B" give (A, true) and (B, false). A text that ends in a line feed
    // yields no empty last piece, and an empty text yields none at all.
    while (from <= text.size()) {
        size_t at = text.find('\n', from);
        if (at == std::string::npos) {
            if (from < text.size()) out.emplace_back(text.substr(from), false);
            break;
        }
        out.emplace_back(text.substr(from, at - from), true);
        from = at + 1;
    }
    return out;
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(AnnouncerWindow, wxWindow)
    EVT_PAINT(AnnouncerWindow::onPaint)
    EVT_SIZE(AnnouncerWindow::onSize)
    EVT_TIMER(wxID_ANY, AnnouncerWindow::onTimer)
wxEND_EVENT_TABLE()
// clang-format on

std::vector<AnnouncerWindow*>& AnnouncerWindow::openWindows() {
    // The pointers do not own the windows: each constructor adds its window and the destructor
    // removes it.
    static std::vector<AnnouncerWindow*> windows;
    return windows;
}

AnnouncerWindow::AnnouncerWindow(wxWindow* parent, std::unique_ptr<AnnouncerModel> model)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      model_(std::move(model)),
      timer_(this) {
    logWrite(5, QV_HERE, __LINE__, "__ CONSTRUCTOR __");
    // wxAutoBufferedPaintDC in onPaint needs this style; paintTo clears the whole background
    // itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    font_ = wxFont(wxFontInfo(model_->fontSize()).FaceName(WxUiHost::toWx(model_->fontName())).Bold());
    entry_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    entry_->SetMaxLength(kEntryLimit);
    entry_->Bind(wxEVT_TEXT_ENTER, &AnnouncerWindow::onEnter, this);
    // Esc is the announcer's before the main window's accelerators see it (they would take
    // it for the race's close).
    Bind(wxEVT_CHAR_HOOK, &AnnouncerWindow::onCharHook, this);
    if (model_->has(kAnnounceKeypad)) {
        entry_->Hide();
        keypad_ = new AnnouncerKeypadDialog(this);
        keypad_->Show();
    } else {
        // Typed bibs go to the entry line from the start, and whenever the window is focused.
        Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent&) { entry_->SetFocus(); });
        // The frame is shown only after this constructor returns, so the first focus waits for the
        // event loop. A quit() may come in between, hence the test.
        CallAfter([this] {
            if (!closing_) entry_->SetFocus();
        });
    }
    // Once a second: follow the event, and repaint when a results store changed.
    timer_.Start(1000);
    openWindows().push_back(this);
}

AnnouncerWindow::~AnnouncerWindow() {
    logWrite(5, QV_HERE, __LINE__, "__ DESTRUCTOR __");
    timer_.Stop();
    auto& all = openWindows();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // quit() clears the pointer when it has destroyed the keypad itself; this covers a window that
    // goes without quit().
    if (keypad_) keypad_->Destroy();
}

bool AnnouncerWindow::handlesCommand(int id) const { return eventTableHasCommand(GetEventTable(), id); }

void AnnouncerWindow::placeEntry() {
    wxSize client = GetClientSize();
    wxSize cell(std::max(GetCharWidth(), 1), std::max(GetCharHeight(), 1));
    // One and a half lines high and 23 average characters wide, resting on the lower bevel: with
    // characters of 8 by 16 pixels and a client height of 300 the entry is 184 by 24 at y 269.
    int height = cell.GetHeight() * 3 / 2;
    entry_->SetSize(kFrame, client.GetHeight() - kFrame - height, kEntryLimit * cell.GetWidth(), height);
}

void AnnouncerWindow::onSize(wxSizeEvent& event) {
    placeEntry();
    Refresh();
    event.Skip();
}

void AnnouncerWindow::onEnter(wxCommandEvent&) {
    std::string typed = WxUiHost::fromWx(entry_->GetValue());
    externalInput(typed);
}

void AnnouncerWindow::onCharHook(wxKeyEvent& event) {
    // Esc is not skipped, so it goes no further; other keys are skipped and reach the entry line.
    if (event.GetKeyCode() == WXK_ESCAPE) {
        quit();
        return;
    }
    event.Skip();
}

// The entry line and the keypad both end here. An exception from the lookup closes the window
// through fail(); otherwise the entry is emptied with ChangeValue, which sends no text event.
void AnnouncerWindow::externalInput(const std::string& number) {
    if (closing_) return;
    try {
        model_->lookUp(number);
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    entry_->ChangeValue("");
    Refresh();
}

void AnnouncerWindow::quit() {
    if (closing_) return;
    // Set before anything is torn down, so that a timer event, a number or a second quit()
    // arriving meanwhile does nothing.
    closing_ = true;
    logWrite(5, QV_HERE, __LINE__, "__ START OF THE METHOD __");
    timer_.Stop();
    if (keypad_) {
        keypad_->Destroy();
        keypad_ = nullptr;
    }
    // This window goes with its parent frame; true means that the close cannot be vetoed.
    if (wxWindow* frame = GetParent()) frame->Close(true);
}

void AnnouncerWindow::fail(const std::string& what) {
    // Stopped before the box opens, because the box's modal loop would go on delivering timer
    // events, and each could fail again and open another box.
    timer_.Stop();
    logWrite(1, QV_HERE, __LINE__, what);
    warningBox("The announcer stopped: %s", what.c_str());
    quit();
}

void AnnouncerWindow::onTimer(wxTimerEvent&) {
    if (closing_) return;
    try {
        bool changed = model_->followTick();
        // A separate statement instead of an || with followTick(), which would skip this check
        // whenever the event had already changed.
        if (model_->refreshIfChanged()) changed = true;
        if (changed) Refresh();
    } catch (const std::exception& e) {
        fail(e.what());
    }
}

void AnnouncerWindow::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    try {
        paintTo(dc);
    } catch (const std::exception& e) {
        // The box and the closing wait until the paint event is over, since a box here would run a
        // modal loop inside painting. The text is copied because the exception is gone by then.
        CallAfter([this, what = std::string(e.what())] { fail(what); });
    }
}

// Paints from top to bottom with y carried from part to part: header lines, headings, then blocks.
// The chip banner comes last, at the fixed top position that the first y leaves free for it.
void AnnouncerWindow::paintTo(wxDC& dc) {
    const AnnouncerModel& m = *model_;
    wxSize client = GetClientSize();
    dc.SetBackground(wxBrush(colourAt(m.settings().backgroundColour)));
    dc.Clear();
    // The sunken bevel along the edges.
    for (int k = 0; k < kFrame; ++k) {
        // Ring k lies k pixels inside the edge, grey at the top and left, white at the bottom and
        // right.
        dc.SetPen(wxPen(wxColour(128, 128, 128)));
        dc.DrawLine(k, k, client.GetWidth() - k, k);
        dc.DrawLine(k, k, k, client.GetHeight() - k);
        dc.SetPen(*wxWHITE_PEN);
        dc.DrawLine(k, client.GetHeight() - 1 - k, client.GetWidth() - k, client.GetHeight() - 1 - k);
        dc.DrawLine(client.GetWidth() - 1 - k, k, client.GetWidth() - 1 - k, client.GetHeight() - k);
    }
    // A client area of 400 by 300 leaves 370 by 270 to draw in; a window smaller than its margins
    // gets 0, not a negative size.
    const int width = std::max(client.GetWidth() - 2 * kMargin, 0);
    const int height = std::max(client.GetHeight() - 2 * kMargin, 0);
    // Coordinates from here on count from inside the margins, while the bevel above was drawn from
    // the client corner. The last statement puts the origin back.
    dc.SetDeviceOrigin(kMargin, kMargin);
    wxDCClipper clip(dc, wxRect(0, 0, width, height));
    dc.SetBackgroundMode(wxTRANSPARENT);
    dc.SetFont(font_);
    const int charWidth = std::max(dc.GetCharWidth(), 1);
    const int lineHeight = std::max(dc.GetCharHeight(), 1);
    const wxColour text = colourAt(m.textColour());
    dc.SetTextForeground(text);
    if (!entry_->IsShown() && !keypad_) entry_->Show();
    if (m.eventName().empty() && !keypad_ && !entry_->HasFocus()) entry_->SetFocus();

    // With a line height of 20 the text starts at 32 under the banner, whose grey box is 24 high,
    // or at 4 without it.
    int y = m.has(kAnnounceCheckChip) ? lineHeight * 3 / 2 + 2 : lineHeight / 10 + 2;
    for (const std::string& header : m.headerLines()) {
        dc.DrawText(WxUiHost::toWx(header.empty() ? " " : header), 1, y);
        y += lineHeight;
    }
    if (m.has(kAnnounceHeadings)) {
        int x = 1;
        for (const AnnouncerHeading& h : m.headings()) {
            dc.SetTextForeground(colourAt(h.colour));
            dc.DrawText(cellText(h.text), x, y);
            dc.SetPen(wxPen(colourAt(h.colour), std::max(lineHeight / 10, 1)));
            dc.DrawLine(x, y + lineHeight, x + h.width * charWidth, y + lineHeight);
            // One character more than the column's width, so the underlines stay apart: with
            // 10-pixel characters a heading of width 5 is underlined from 1 to 51 and the next
            // starts at 61.
            x += (h.width + 1) * charWidth;
        }
        y += lineHeight + lineHeight / 10;
    }
    const bool fixed = m.has(kAnnounceFixedColumns);
    const std::deque<int>& history = m.history();
    for (auto at = history.rbegin(); at != history.rend(); ++at) {
        dc.SetTextForeground(text);
        // Negative entries are markers, not numbers for block(). Each takes up one line, and only
        // kAnnounceNotFound writes something on it.
        if (*at < 0) {
            if (*at == kAnnounceNotFound) dc.DrawText(kNumberNotFoundText, 1, y);
            y += lineHeight;
            continue;
        }
        int x = 1;
        for (const AnnouncerItem& item : model_->block(*at).items) {
            dc.SetTextForeground(colourAt(item.colour));
            for (const auto& [piece, ended] : pieces(item.line)) {
                wxString shown = cellText(piece);
                int w = dc.GetTextExtent(shown).GetWidth();
                int n = static_cast<int>(piece.size());
                if (!fixed) {
                    // A piece that would pass the right edge moves to the next line; one wider
                    // than a whole line is cut by the clip region.
                    if (x + w > width) {
                        y += lineHeight;
                        x = 1;
                    }
                    dc.DrawText(shown, x, y);
                    x += w;
                } else {
                    // Fixed columns are counted in character cells: the wrap test takes the
                    // piece's length in bytes, not its drawn width, and lets it run into the right
                    // margin.
                    if (x + n * charWidth > width + kMargin) {
                        y += lineHeight;
                        x = 1;
                    }
                    // The drawn width matters only for right justification: at x 1, with 6 cells
                    // of 10 pixels and a text 35 wide, drawing starts at 26 and ends at 61, where
                    // the next column begins.
                    dc.DrawText(shown, item.rightJustify ? x + item.length * charWidth - w : x, y);
                    x += item.length * charWidth;
                }
                // Only a line feed ends the line here; after a piece without one, the next item
                // goes on at x.
                if (ended) {
                    y += lineHeight;
                    x = 1;
                }
            }
            // The message follows its line at the current x in the same colour, and it is not
            // wrapped.
            for (const auto& [piece, ended] : pieces(item.message)) {
                wxString shown = cellText(piece);
                dc.DrawText(shown, x, y);
                x += fixed ? static_cast<int>(piece.size()) * charWidth : dc.GetTextExtent(shown).GetWidth();
                if (ended) {
                    y += lineHeight;
                    x = 0;
                }
            }
        }
        y += lineHeight;
        // No full line fits below any more, so the older blocks are left out: with a height of 270
        // and lines of 20, a block that leaves y at 260 is the last.
        if (y > height - lineHeight) break;
    }
    if (m.has(kAnnounceCheckChip)) {
        int right = width + kMargin;
        dc.SetBrush(wxBrush(wxColour(192, 192, 192)));
        dc.SetPen(wxPen(wxColour(192, 192, 192)));
        dc.DrawRectangle(0, 0, right, lineHeight + 4);
        wxString banner = "Check Your Chip";
        int w = dc.GetTextExtent(banner).GetWidth();
        // The black copy lies two pixels right of and below the white one drawn over it, which
        // gives the banner a shadow.
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(banner, right / 2 + 2 - w / 2, 3);
        dc.SetTextForeground(*wxWHITE);
        dc.DrawText(banner, right / 2 - w / 2, 1);
        dc.SetPen(wxPen(*wxBLACK, 3));
        dc.DrawLine(0, lineHeight + 4, right, lineHeight + 4);
    }
    dc.SetDeviceOrigin(0, 0);
}

// ---- The keypad ----

namespace {

constexpr int kDel = 122, kEnter = 1;
constexpr const char* kNoAccessCodeNotice = "No keypad access code is set: the keypad cannot close the announcer.";
// The digit buttons' ids, by digit.
constexpr int kDigitIds[10] = {116, 117, 118, 119, 113, 114, 115, 102, 111, 112};

}  // namespace

AnnouncerKeypadDialog::AnnouncerKeypadDialog(AnnouncerWindow* owner)
    : wxDialog(owner, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU),
      owner_(owner),
      pad_(keypadAccessCode()) {
    SetFont(wxFont(wxFontInfo(18).FaceName("Arial")));
    auto* grid = new wxFlexGridSizer(3, 4, 4);
    display_ = new wxTextCtrl(this, 1001, "_", wxDefaultPosition, wxSize(120, -1), wxTE_READONLY);
    grid->Add(display_, 0, wxEXPAND);
    grid->AddSpacer(0);
    grid->Add(new wxButton(this, kDel, "Del"));
    // The display, an empty cell and Del fill the first row of three, so the digits fall into rows
    // with 7 8 9 on top.
    for (int d : {7, 8, 9, 4, 5, 6, 1, 2, 3}) grid->Add(new wxButton(this, kDigitIds[d], std::to_string(d)));
    grid->Add(new wxButton(this, kDigitIds[0], "0"));
    grid->Add(new wxButton(this, kEnter, "Enter"), 0, wxEXPAND);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 1, wxALL, 6);
    if (!pad_.hasCode()) {
        notice_ = new wxStaticText(this, wxID_ANY, kNoAccessCodeNotice);
        notice_->SetFont(wxFont(wxFontInfo(9)));
        // Wrapped to the width of the button grid, so that the notice grows downwards instead of
        // widening the dialog. This must come before the sizers are fitted.
        notice_->Wrap(grid->GetMinSize().GetWidth());
        outer->Add(notice_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 6);
    }
    SetSizerAndFit(outer);
    // Bound without an id: clicks of all the buttons come up to the dialog, and press() tells them
    // apart by id.
    Bind(wxEVT_BUTTON, &AnnouncerKeypadDialog::onButton, this);
    Bind(wxEVT_CHAR_HOOK, &AnnouncerKeypadDialog::onCharHook, this);
}

std::string AnnouncerKeypadDialog::shown() const { return WxUiHost::fromWx(display_->GetValue()); }

std::string AnnouncerKeypadDialog::notice() const { return notice_ ? kNoAccessCodeNotice : ""; }

void AnnouncerKeypadDialog::onButton(wxCommandEvent& event) { press(event.GetId()); }

// Keys become presses of the matching button, so '7' arrives in press() as id 102. A key taken
// here is not skipped; otherwise Enter could also click the button that has the focus.
void AnnouncerKeypadDialog::onCharHook(wxKeyEvent& event) {
    int key = event.GetKeyCode();
    if (key >= '0' && key <= '9') press(kDigitIds[key - '0']);
    else if (key >= WXK_NUMPAD0 && key <= WXK_NUMPAD9) press(kDigitIds[key - WXK_NUMPAD0]);
    else if (key == WXK_BACK || key == WXK_DELETE) press(kDel);
    else if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) press(kEnter);
    else event.Skip();
}

void AnnouncerKeypadDialog::press(int id) {
    if (id == kDel) {
        pad_.erase();
    } else if (id == kEnter) {
        std::string number;
        if (pad_.enter(number) == AnnouncerKeypad::Enter::Close) {
            // quit() destroys this dialog too, so return without touching the display.
            owner_->quit();
            return;
        }
        owner_->externalInput(number);
    } else {
        // The position in kDigitIds is the digit: id 119 stands at index 3 and enters a 3. An id
        // that is not in the table enters nothing.
        for (int d = 0; d < 10; ++d) {
            if (kDigitIds[d] == id) pad_.digit(d);
        }
    }
    display_->ChangeValue(pad_.shown());
}
