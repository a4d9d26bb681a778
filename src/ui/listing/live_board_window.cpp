// The live-results board's window.

#include "ui/listing/live_board_window.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/paths.h"
#include "core/settings.h"
#include "output/png_image.h"
#include "ui/output/dc_canvas.h"
#include "ui/base/text_drawing.h"
#include "ui/base/wx_ui_host.h"

#include <algorithm>
#include <cctype>
#include <wx/dcbuffer.h>
#include <wx/strconv.h>

namespace {

// The constructor sets it. The destructor clears it only if it still points to the window being
// destroyed, so a board opened later stays registered.
LiveBoardWindow* openBoard = nullptr;
// Both the most characters the entry box takes and its width in system characters: 23 at 8 pixels
// each make a box 184 pixels wide.
constexpr int kEntryLimit = 23;
// Shortest timer interval: a scroll delay of 0 would otherwise keep the UI thread busy.
constexpr int kShortestMs = 100;
// A fitted font leaves at least this many line rows.
constexpr int kFittedRows = 10;
// The smallest fitted font, in pixels.
constexpr int kSmallestFit = 6;

// The size is a height in pixels, not points; the width of 0 leaves the font its natural
// proportions.
wxFont boardFontOfSize(int pixels) {
    return wxFont(wxFontInfo(wxSize(0, pixels)).FaceName(WxUiHost::toWx(Settings.defaultFont)).Bold());
}

// True when the name ends in the extension, in any case.
bool endsWithNoCase(const std::string& name, const char* extension) {
    // Only the name is lowered, so the extension must be given in lower case. No dot is asked for:
    // "LOGO.BMP" matches "bmp".
    const size_t n = std::char_traits<char>::length(extension);
    if (name.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != extension[i]) return false;
    return true;
}

const wxColour kGrey(128, 128, 128), kLightGrey(192, 192, 192), kEvenRow(216, 216, 216), kFooterText(196, 0, 0);

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(LiveBoardWindow, wxWindow)
    EVT_PAINT(LiveBoardWindow::onPaint)
    EVT_SIZE(LiveBoardWindow::onSize)
    EVT_TIMER(wxID_ANY, LiveBoardWindow::onTimer)
    EVT_MOUSEWHEEL(LiveBoardWindow::onWheel)
wxEND_EVENT_TABLE()
// clang-format on

LiveBoardWindow* LiveBoardWindow::openWindow() { return openBoard; }

// The model must not be null, since its font size is read here. The timer is owned by this window,
// so its events come through the event table to onTimer.
LiveBoardWindow::LiveBoardWindow(wxWindow* parent, std::unique_ptr<LiveBoardModel> model)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      model_(std::move(model)),
      timer_(this) {
    logWrite(5, QV_HERE, __LINE__, "__ CONSTRUCTOR __");
    // wxAutoBufferedPaintDC needs this style. The toolkit then erases nothing beforehand, so
    // drawTo has to cover the whole client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    font_ = boardFontOfSize(model_->fontSize());
    entry_ = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    entry_->SetMaxLength(kEntryLimit);
    entry_->Bind(wxEVT_TEXT_ENTER, &LiveBoardWindow::onEnter, this);
    scrollBar_ = new wxScrollBar(this, 24989, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    scrollBar_->Bind(wxEVT_SCROLL_CHANGED, &LiveBoardWindow::onScroll, this);
    scrollBar_->Bind(wxEVT_SCROLL_THUMBTRACK, &LiveBoardWindow::onScroll, this);
    scrollBar_->Bind(wxEVT_SCROLL_LINEUP, &LiveBoardWindow::onScroll, this);
    scrollBar_->Bind(wxEVT_SCROLL_LINEDOWN, &LiveBoardWindow::onScroll, this);
    scrollBar_->Bind(wxEVT_SCROLL_PAGEUP, &LiveBoardWindow::onScroll, this);
    scrollBar_->Bind(wxEVT_SCROLL_PAGEDOWN, &LiveBoardWindow::onScroll, this);
    // The hook sees a key before the focused control does. drawTo keeps the focus in the entry
    // box, which would otherwise take the paging keys.
    Bind(wxEVT_CHAR_HOOK, &LiveBoardWindow::onCharHook, this);
    loadLogo();
    arm(LiveBoardModel::kFirstTickMs);
    openBoard = this;
}

LiveBoardWindow::~LiveBoardWindow() {
    logWrite(5, QV_HERE, __LINE__, "__ DESTRUCTOR __");
    timer_.Stop();
    if (openBoard == this) openBoard = nullptr;
}

bool LiveBoardWindow::handlesCommand(int id) const { return eventTableHasCommand(GetEventTable(), id); }

// The timer fires once per call, so each tick has to arm the next one. Arming again while it runs
// replaces the pending interval, which is how a search postpones the roll. A delay of 0 becomes
// 100 ms.
void LiveBoardWindow::arm(int ms) { timer_.StartOnce(std::max(ms, kShortestMs)); }

// The timer stops first because the warning box runs its own event loop, in which further ticks
// could fail again. The forced close goes to the parent frame, which takes the board with it.
void LiveBoardWindow::fail(const std::string& what) {
    timer_.Stop();
    logWrite(1, QV_HERE, __LINE__, what);
    warningBox("The live results board stopped: %s", what.c_str());
    if (wxWindow* frame = GetParent()) frame->Close(true);
}

void LiveBoardWindow::onTimer(wxTimerEvent&) {
    try {
        // If the tick throws, arm is not reached and the one-shot timer stays idle.
        LiveBoardModel::Tick tick = model_->tick();
        arm(tick.nextMs);
        if (tick.draw) Refresh();
    } catch (const std::exception& e) {
        fail(e.what());
    }
}

void LiveBoardWindow::onEnter(wxCommandEvent&) {
    std::string text = WxUiHost::fromWx(entry_->GetValue());
    bool found = model_->search(text);
    // Writes the text back so that a change made by the search shows. ChangeValue, unlike
    // SetValue, sends no text event.
    entry_->ChangeValue(WxUiHost::toWx(text));
    if (!found) {
        // No Refresh here: drawing a frame empties a box whose text starts with "N", so the
        // message would vanish at once. It stays until a later frame is drawn.
        arm(LiveBoardModel::kNotFoundMs);
        return;
    }
    arm(model_->scrollDelayMs());
    Refresh();
}

void LiveBoardWindow::onCharHook(wxKeyEvent& event) {
    LiveBoardModel& m = *model_;
    switch (event.GetKeyCode()) {
    case WXK_PAGEDOWN: m.pageDown(); break;
    case WXK_PAGEUP: m.pageUp(); break;
    case WXK_UP: m.up(); break;
    case WXK_DOWN: m.down(); break;
    case WXK_HOME:
        // Without Ctrl, Home and End pass on to the entry box and move its caret.
        if (!event.ControlDown()) return event.Skip();
        m.home();
        break;
    case WXK_END:
        if (!event.ControlDown()) return event.Skip();
        m.end();
        break;
    case WXK_ESCAPE:
        if (wxWindow* frame = GetParent()) frame->Close(true);
        return;
    default: event.Skip(); return;
    }
    Refresh();
}

void LiveBoardWindow::onWheel(wxMouseEvent& event) {
    if (model_->wheel(event.GetWheelRotation())) Refresh();
}

void LiveBoardWindow::onScroll(wxScrollEvent& event) {
    // The bar's position is a line number, because drawTo sets it from the model's current line.
    model_->scrollTo(event.GetPosition());
    Refresh();
}

void LiveBoardWindow::onSize(wxSizeEvent& event) {
    Refresh();
    event.Skip();
}

void LiveBoardWindow::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    drawTo(dc);
}

// A name ending in bmp or jpg is read as a bitmap file; any other as a PNG picture, with the
// program's own reader. A picture that cannot be read is not tried again.
void LiveBoardWindow::loadLogo() {
    const std::string& name = model_->logoFile();
    if (name.empty()) return;
    // A bare name is the program folder's file; a workstation names the copy it fetched.
    const std::string path = name.starts_with('/') ? name : homeFilePath(name);
    wxImage image;
    if (endsWithNoCase(name, "bmp") || endsWithNoCase(name, "jpg")) {
        // Silences the toolkit's own error messages until the end of this block; a failed load is
        // logged below instead.
        wxLogNull quiet;
        image.LoadFile(WxUiHost::toWx(path), endsWithNoCase(name, "bmp") ? wxBITMAP_TYPE_BMP : wxBITMAP_TYPE_JPEG);
    } else if (std::optional<PngImage> picture = loadPngImage(path)) {
        // Copy gives the logo pixels of its own, since the picture is gone after this statement.
        image = toolkitImage(*picture).Copy();
    }
    // The width check also protects drawTo, which divides the logo's height by its width.
    if (!image.IsOk() || image.GetWidth() == 0) {
        logWrite(1, QV_HERE, __LINE__, "Cannot create logo from " + path + ".");
        return;
    }
    logo_ = image;
}

// The listing's FONT SIZE as it stands. Without one, the largest font whose cells hold the
// place numbers and a whole line across the window beside the scroll bar and leave at least
// kFittedRows line rows; fitted again when the window's size changes.
const wxFont& LiveBoardWindow::boardFont(wxDC& dc, wxSize client, int barWidth) {
    // Runs on every frame, so an unchanged client size returns the font already chosen without
    // measuring again.
    if (!model_->fitsFont() || client == fontFor_) return font_;
    fontFor_ = client;
    // Six cells for the place number, the line itself and one spare: lines of 80 characters need
    // 87 columns.
    const int columns = 6 + model_->lineWidth() + 1;
    const int width = std::max(client.GetWidth() - barWidth, 1);
    const int height = std::max(client.GetHeight(), 1);
    auto fits = [&](int pixels, double* scale) {
        dc.SetFont(boardFontOfSize(pixels));
        const int cell = std::max(dc.GetCharWidth(), 1), line = std::max(dc.GetCharHeight(), 1);
        // The tighter direction decides. With 87 columns of 60 pixels at the probe size and 870
        // pixels of width, the width ratio is 870 / 5220, about 0.167, giving a first try of 16
        // pixels. The three extra rows match those that drawTo subtracts for heading and footer.
        if (scale) *scale = std::min(width / double(columns * cell), height / double((kFittedRows + 3) * line));
        return columns * cell <= width && (kFittedRows + 3) * line <= height;
    };
    // Measured at a large size, then stepped down to the first size that fits.
    constexpr int kProbe = 100;
    double scale = 1;
    fits(kProbe, &scale);
    // Character sizes are whole pixels and do not scale exactly, so the estimate can be slightly
    // too big and is stepped down. The smallest size is taken even if it does not fit.
    int pixels = std::max(static_cast<int>(kProbe * scale), kSmallestFit);
    while (pixels > kSmallestFit && !fits(pixels, nullptr)) --pixels;
    font_ = boardFontOfSize(pixels);
    return font_;
}

void LiveBoardWindow::drawTo(wxDC& dc) {
    LiveBoardModel& m = *model_;
    wxSize client = GetClientSize();
    const int systemWidth = std::max(GetCharWidth(), 1), systemHeight = std::max(GetCharHeight(), 1);
    const int barWidth = systemWidth * 5 / 2;
    const wxFont& font = boardFont(dc, client, barWidth);
    // Fitting may have left a trial font in the DC, so the chosen one is set before its cells are
    // measured.
    dc.SetFont(font);
    const int charWidth = std::max(dc.GetCharWidth(), 1), lineHeight = std::max(dc.GetCharHeight(), 1);
    // Takes cell positions, not pixels. The shadow is the same text in black, one pixel right and
    // down, drawn first so that the text lies over it.
    auto at = [&](int row, int column, const wxString& text, bool shadow) {
        int x = column * charWidth, y = row * lineHeight;
        if (shadow) {
            wxColour keep = dc.GetTextForeground();
            dc.SetTextForeground(*wxBLACK);
            dc.DrawText(text, x + 1, y + 1);
            dc.SetTextForeground(keep);
        }
        dc.DrawText(text, x, y);
    };

    dc.SetBackgroundMode(wxTRANSPARENT);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(0, 0, client.GetWidth(), client.GetHeight());
    dc.SetBrush(wxBrush(kGrey));
    dc.DrawRectangle(0, 0, client.GetWidth(), lineHeight);
    dc.SetTextForeground(*wxWHITE);
    std::string word = LiveBoardModel::placeWord(Settings.language);
    wxString shownWord = Settings.language == LANGUAGE_JAPANESE
                             ? wxString(word.c_str(), wxCSConv(wxFONTENCODING_SHIFT_JIS))
                             : WxUiHost::toWx(word);
    // Rows are rounded to the nearest, then three are taken off: 600 pixels at 25 per line give 24
    // - 3 = 21. In a very low window the result is zero or negative, and the row loops draw
    // nothing.
    int visible = static_cast<int>(client.GetHeight() / static_cast<double>(lineHeight) + 0.5) - 3;
    // The model learns the row count before this frame reads its headings, scroll values and
    // lines.
    m.settle(visible);
    std::vector<BoardHeading> heads = m.headings();
    at(0, 0, shownWord, true);
    // Starts at 1 because the place word already stands where the first heading would.
    for (size_t k = 1; k < heads.size(); ++k) at(0, heads[k].column, cellText(heads[k].text), heads[k].shadow);

    const int footerHeight = systemHeight * 3 / 2;
    const int footerTop = client.GetHeight() - footerHeight;
    // Controls move only when the size changed: moving them repaints the board.
    wxRect entryPlace(1, footerTop, kEntryLimit * systemWidth, footerHeight);
    if (entry_->GetRect() != entryPlace) entry_->SetSize(entryPlace);
    wxRect barPlace(client.GetWidth() - barWidth, 3 * lineHeight, barWidth, std::max(footerTop - 3 * lineHeight, 1));
    if (scrollBar_->GetRect() != barPlace) scrollBar_->SetSize(barPlace);
    int position = std::max(m.currentLine(), 0), thumb = std::max(m.pageStep(), 1);
    // A scroll bar's last position is range minus thumb. With 100 lines and a page step of 20 the
    // range is 119, so the bar stops at 99, the last line counted from 0.
    int range = std::max(m.totalLines() - 1 + m.pageStep(), 1);
    if (scrollBar_->GetThumbPosition() != position || scrollBar_->GetRange() != range ||
        scrollBar_->GetThumbSize() != thumb)
        scrollBar_->SetScrollbar(position, thumb, range, thumb);
    // The footer band.
    wxRect footer(1 + kEntryLimit * systemWidth, footerTop, client.GetWidth(), footerHeight);
    dc.SetBrush(wxBrush(kLightGrey));
    dc.SetPen(wxPen(kLightGrey));
    dc.DrawRectangle(footer);
    dc.SetFont(wxFont(wxFontInfo(wxSize(0, footerHeight)).FaceName("Arial Black")));
    dc.SetTextForeground(kFooterText);
    dc.DrawText(WxUiHost::toWx(m.footer()), footer.GetLeft() + systemHeight, footerTop);
    // The place numbers and lines below need the board font again, as their cells were measured
    // with it.
    dc.SetFont(font);

    // Place numbers and lines; the text background fills each row's cells.
    dc.SetBackgroundMode(wxSOLID);
    for (int k = 0; k < visible; ++k) {
        dc.SetTextBackground(kGrey);
        dc.SetTextForeground(*wxWHITE);
        at(k + 1, 0, LiveBoardModel::placeNumber(m.topLine() + k + 1), true);
    }
    for (int k = 0; k < visible; ++k) {
        const BoardLine* line = m.line(m.topLine() + k + 1);
        if (!line) break;
        bool highlighted = k == m.cursorRow();
        // The highlight wins over the striping. Otherwise the first row is white, the second grey,
        // and so on.
        dc.SetTextBackground(highlighted ? wxColour(0, 0, 255) : (k + 1) % 2 ? *wxWHITE : kEvenRow);
        dc.SetTextForeground(highlighted ? *wxWHITE : *wxBLACK);
        at(k + 1, 6, cellText(line->text), false);
    }
    dc.SetBackgroundMode(wxTRANSPARENT);
    if (logo_.IsOk()) {
        int areaWidth = client.GetWidth() - 3 * systemWidth;
        int bottom = client.GetHeight() + lineHeight - (3 * systemHeight) / 2;
        int lw = areaWidth / 4;
        // The cast keeps the division from being done in integers: a 400 x 100 logo drawn 200 wide
        // becomes 50 high.
        int lh = static_cast<int>(lw * (static_cast<float>(logo_.GetHeight()) / logo_.GetWidth()));
        if (lw > 0 && lh > 0) {
            // Scaled again only when the target size changes, and from the original image each
            // time, so resizing does not add up losses.
            if (!scaledLogo_.IsOk() || scaledLogo_.GetWidth() != lw || scaledLogo_.GetHeight() != lh)
                scaledLogo_ = wxBitmap(logo_.Scale(lw, lh));
            dc.DrawBitmap(scaledLogo_, areaWidth - lw, bottom - lh);
        }
    }
    // After "Not found" was shown, the next frame empties the box.
    if (entry_->GetValue().StartsWith("N")) entry_->ChangeValue("");
    // Each frame brings the keyboard back to the entry box, so a number can be typed without
    // clicking there first.
    if (!entry_->HasFocus()) entry_->SetFocus();
}
