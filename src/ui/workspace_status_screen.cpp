// The status screen that the Workspace shows while no work window covers it: title, server,
// version, links, logo, and the hint on how to open a race, or with a race open the host's
// lines (the workstation's race, server and race keys) and its figures in three panes
// (entrants, finishers of each event, device rows), taken once a second.

#include "core/app_globals.h"
#include "core/race_state.h"
#include "core/race_session_interface.h"
#include "core/settings.h"
#include "platform/shell_open.h"
#include "ui/base/product_pages.h"
#include "timing/chip_read_routing.h"
#include "racedb/data_entry.h"
#include "ui/workspace.h"
#include "ui/base/command_ids.h"
#include "ui/base/image_readers.h"
#include "ui/base/text_wrap.h"
#include "ui/base/workspace_host.h"
#include "ui/main_frame.h"
#include "ui/online/online_menus.h"
#include "ui/base/wx_ui_host.h"

#include <algorithm>
#include <wx/dcbuffer.h>
#include <wx/image.h>

namespace {

constexpr const char* kCreditLine = "Race timing and scoring";
constexpr const char* kSupportAddress = "support@quoravel.example";
constexpr const char* kWebSite = "www.quoravel.example";

// In the panes' place where the window has no room for them.
constexpr const char* kNoRoomForFigures = "The race's figures need a larger window";

const wxColour kPaneColour(0, 96, 96);
const wxColour kYellow(255, 255, 0);

wxFont screenFont(int height, bool underlined = false) {
    return wxFont(wxFontInfo(wxSize(0, height)).FaceName("Comic Sans MS").Underlined(underlined));
}

// The text in black 2 pixels right of and below its place, then in its colour, centred on cx.
void drawShadowText(wxDC& dc, int cx, int y, const wxString& text, const wxColour& colour) {
    int x = cx - dc.GetTextExtent(text).x / 2;
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(text, x + 2, y + 2);
    dc.SetTextForeground(colour);
    dc.DrawText(text, x, y);
}

// The entries of a pane, each wrapped at its words within the width (a word wider than it
// cut).
std::vector<std::vector<wxString>> wrapEntries(wxDC& dc, const std::vector<wxString>& entries, int width) {
    std::vector<std::vector<wxString>> wrapped;
    for (const wxString& entry : entries) {
        std::vector<wxString>& parts = wrapped.emplace_back();
        for (const wxString& part : wrapWords(dc, entry, width)) parts.push_back(cutToWidth(dc, part, width));
        if (parts.empty()) parts.emplace_back();
    }
    return wrapped;
}

size_t lineCount(const std::vector<std::vector<wxString>>& wrapped) {
    size_t lines = 0;
    for (const std::vector<wxString>& parts : wrapped) lines += parts.size();
    return lines;
}

// A pane's box for this many lines: its heading, the lines and the margins.
int paneHeight(int line, size_t lines) { return static_cast<int>(lines + 2) * line; }

// The width a pane wants: its heading and each entry on a line of its own, and no narrower
// than `least`.
int wantedWidth(wxDC& dc, const wxString& heading, const std::vector<wxString>& entries, int least) {
    int widest = dc.GetTextExtent(heading).x;
    for (const wxString& entry : entries) widest = std::max(widest, dc.GetTextExtent(entry).x);
    return std::max(least, widest + dc.GetCharHeight());
}

// The room shared out: each pane gets what it wants while that is no more than an even share
// of what the others left; the rest share evenly.
std::vector<int> shareWidths(const std::vector<int>& wanted, int room) {
    std::vector<int> widths(wanted.size(), 0);
    std::vector<size_t> order(wanted.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return wanted[a] < wanted[b]; });
    for (size_t k = 0; k < order.size(); ++k) {
        const int share = std::max(room, 0) / static_cast<int>(order.size() - k);
        widths[order[k]] = std::min(wanted[order[k]], share);
        room -= widths[order[k]];
    }
    return widths;
}

// A pane of the status screen: its heading and entries in the box, each entry wrapped at its
// words within the box. Entries are shown whole, as many as fit; the last line that fits then
// says how many entries are not shown. What it drew goes into `painted`.
void drawPane(wxDC& dc, const wxRect& box, const wxString& heading, const std::vector<wxString>& entries,
              Workspace::PaintedPane& painted) {
    dc.SetPen(wxPen(*wxWHITE));
    dc.SetBrush(wxBrush(kPaneColour));
    dc.DrawRoundedRectangle(box, 6);
    const int line = dc.GetCharHeight();
    const int x = box.x + line / 2;
    const int width = std::max(box.width - line, 1);
    painted = {heading, wxRect(x, box.y, width, box.height), {}, 0, 0, 0};
    int y = box.y + line / 4;
    const wxString title = cutToWidth(dc, heading, width);
    drawShadowText(dc, box.x + box.width / 2, y, title, kYellow);
    painted.widest = dc.GetTextExtent(title).x;
    y += line + line / 4;
    const std::vector<std::vector<wxString>> wrapped = wrapEntries(dc, entries, width);
    const size_t room = static_cast<size_t>(std::max(0, (box.GetBottom() - y) / line));
    std::vector<wxString> lines;
    size_t shown = 0;
    if (lineCount(wrapped) <= room) {
        shown = wrapped.size();
    } else {
        // One line is kept for the count of what is not shown.
        for (size_t used = 0; shown < wrapped.size() && used + wrapped[shown].size() < room; ++shown)
            used += wrapped[shown].size();
    }
    for (size_t i = 0; i < shown; ++i) lines.insert(lines.end(), wrapped[i].begin(), wrapped[i].end());
    const int hidden = static_cast<int>(wrapped.size() - shown);
    if (hidden > 0 && room > 0) lines.push_back(cutToWidth(dc, wxString::Format("... %d more", hidden), width));
    dc.SetTextForeground(*wxWHITE);
    for (const wxString& text : lines) {
        dc.DrawText(text, x, y);
        painted.widest = std::max(painted.widest, dc.GetTextExtent(text).x);
        y += line;
    }
    painted.lines = std::move(lines);
    painted.shown = static_cast<int>(shown);
    painted.hidden = hidden;
}

}  // namespace

void Workspace::refreshMenuChecks() {
    wxMenuBar* bar = frame_->GetMenuBar();
    if (!bar) return;
    auto check = [bar](int id, bool on) {
        if (wxMenuItem* item = bar->FindItem(id); item && item->IsCheckable()) item->Check(on);
    };
    check(CM_CHIP_CHIP_ID, !Settings.useAmbBib);
    check(CM_CHIP_BIB_ID, Settings.useAmbBib);
    check(CM_CHIP_AUTO_LOAD, Settings.championChipAutoLoad);
    const int mode = chipReadMode;
    check(CM_CHIP_TO_RESULTS, mode == 0);
    check(CM_CHIP_TO_KEYBOARD, mode == 5);
    check(CM_CHIP_INSERT_MANUAL_SAVE, mode == 3);
    check(CM_CHIP_INSERT_AUTO_SAVE, mode == 4);
    check(CM_CHIP_TO_KEYBOARD_AND_RESULTS, mode == 6);
    check(CM_JCHIP_FILE_LOADING, Settings.jChipFileLoading);
    check(CM_ENTER_SEARCH, DataEntry::enterToSearch());
    // The chosen online system's item alone carries the mark; with none chosen they stay.
    if (const int chosen = onlineSystemEntry(raceState().onlineSystem).command; chosen != 0)
        for (int code = 1; code < kOnlineSystemCodes; ++code)
            check(onlineSystemEntry(code).command, onlineSystemEntry(code).command == chosen);
}

std::vector<std::string> Workspace::statusTexts() const {
    const WorkspaceHost& host = frame_->host();
    // Copied from whole strings: GCC 12 warns falsely on literals pushed into the vector.
    static const std::vector<std::string> serverLines{kCreditLine, kSupportAddress, kWebSite};
    static const std::string updates = "Check for updates";
    std::vector<std::string> lines{"Quoravel", host.programTitle(), WxUiHost::fromWx(versionText_)};
    if (look_.serverLines) lines.insert(lines.end(), serverLines.begin(), serverLines.end());
    lines.push_back(updates);
    if (!host.raceOpen()) {
        lines.push_back(host.noRaceText());
    } else {
        const std::vector<std::string> race = host.raceTexts();
        lines.insert(lines.end(), race.begin(), race.end());
    }
    return lines;
}

void Workspace::Paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    refreshMenuChecks();
    paintedPanes_.clear();
    paintedFiguresNote_.clear();
    const wxSize size = GetClientSize();
    dc.SetBrush(wxBrush(look_.background));
    dc.SetPen(wxPen(look_.serverLines ? *wxBLACK : look_.background));
    dc.DrawRectangle(0, 0, size.x, size.y);

    const int L = sysLineHeight > 0 ? sysLineHeight : 16;
    const int B = static_cast<int>(L * 1.5);
    const int cx = size.x / 2;
    int y = look_.serverLines ? 2 * L : L;
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const std::vector<std::string> texts = statusTexts();
    size_t line = 0;
    auto next = [&] { return WxUiHost::toWx(texts[line++]); };

    const int titleHeight = static_cast<int>(B * 1.5);
    dc.SetFont(screenFont(titleHeight));
    drawShadowText(dc, cx, y, next(), *wxWHITE);
    y += titleHeight;
    dc.SetFont(screenFont(B));
    drawShadowText(dc, cx, y, next(), *wxWHITE);
    y += B;
    RaceSession* session = raceSession();
    shownFingerprint_.clear();
    if (look_.serverLines && raceState().raceOpen && session) {
        if (auto server = session->server()) {
            const wxString text =
                server->listening
                    ? wxString::Format("Listening on port %d, host %s", server->port, WxUiHost::toWx(server->host))
                    : wxString::Format("Port %d is in use: not listening yet", server->port);
            drawShadowText(dc, cx, y, text, server->listening ? *wxWHITE : look_.detail);
            y += B;
            // What a timer at a workstation compares before trusting this server.
            if (!server->fingerprint.empty()) {
                dc.SetFont(wxFont(wxFontInfo(wxSize(0, L)).Family(wxFONTFAMILY_TELETYPE)));
                drawShadowText(dc, cx, y, "Certificate fingerprint: " + WxUiHost::toWx(server->fingerprint), *wxWHITE);
                y += L + L / 2;
                dc.SetFont(screenFont(B));
                shownFingerprint_ = server->fingerprint;
            }
        }
    }
    drawShadowText(dc, cx, y, next(), look_.detail);
    y += B;
    if (look_.serverLines) {
        drawShadowText(dc, cx, y, next(), look_.detail);
        y += B;
        dc.SetFont(screenFont(B, true));
        drawShadowText(dc, cx, y, next(), look_.detail);
        linkAreas_[0] = wxRect(wxPoint(cx - 4 * B, y), wxPoint(cx + 4 * B, y + B));
        y += B;
        drawShadowText(dc, cx, y, next(), look_.detail);
        linkAreas_[1] = wxRect(wxPoint(cx - 3 * B, y), wxPoint(cx + 3 * B, y + B));
        y += B;
    }
    dc.SetFont(screenFont(B, true));
    drawShadowText(dc, cx, y, next(), look_.detail);
    linkAreas_[2] = wxRect(wxPoint(cx - 3 * B, y), wxPoint(cx + 3 * B, y + B));
    y += look_.serverLines ? 2 * B : B;
    dc.SetFont(screenFont(B));

    const bool raceOpen = frame_->host().raceOpen();
    // The race's lines, where the host gives some; the figures take the place of a centred
    // picture.
    if (raceOpen && line < texts.size()) {
        dc.SetFont(screenFont(L));
        for (; line < texts.size(); y += L + L / 4) drawShadowText(dc, cx, y, next(), *wxWHITE);
        y += L / 2;
        dc.SetFont(screenFont(B));
    }
    if (logo_.IsOk() && look_.centredPicture) {
        if (!(raceOpen && look_.raceFigures))
            dc.DrawBitmap(logo_, cx - logo_.GetWidth() / 2, (size.y - logo_.GetHeight()) / 2, true);
    } else if (logo_.IsOk()) {
        dc.DrawBitmap(logo_, cx - logo_.GetWidth() / 2, y, true);
        y += logo_.GetHeight();
    }
    if (look_.serverLines) y += L;

    if (line < texts.size()) {
        const wxRect hint(wxPoint(size.x / 4, y), wxPoint(size.x * 3 / 4, y + 3 * B));
        shownNoRaceText_ = texts[line];
        std::vector<wxString> lines = wrapWords(dc, WxUiHost::toWx(shownNoRaceText_), hint.GetWidth());
        int lineHeight = dc.GetCharHeight();
        int top = hint.y + (hint.height - lineHeight * static_cast<int>(lines.size())) / 2;
        for (const wxString& l : lines) {
            drawShadowText(dc, hint.x + hint.width / 2, top, l, look_.detail);
            top += lineHeight;
        }
    } else if (look_.raceFigures) {
        paintRaceFigures(dc, y);
    }
    paintedTexts_ = texts;
}

void Workspace::loadLogo() {
    logo_ = loadPngBitmap(homePath + look_.png);
    if (logo_.IsOk()) return;
    std::vector<std::string> bitmaps;
    for (const std::string& name : look_.bitmaps) bitmaps.push_back(homePath + name);
    if (!look_.extraBitmap.empty()) bitmaps.push_back(look_.extraBitmap);
    for (const std::string& path : bitmaps) {
        const wxString bmp = WxUiHost::toWx(path);
        wxLogNull quiet;
        wxImage image;
        if (wxFileExists(bmp) && image.LoadFile(bmp, wxBITMAP_TYPE_BMP) && image.IsOk() && image.GetWidth() > 0) {
            logo_ = wxBitmap(image);
            return;
        }
    }
}

void Workspace::reloadPicture() {
    if (logo_.IsOk()) return;
    loadLogo();
    if (logo_.IsOk()) Refresh();
}

void Workspace::focusClientArea() {
    wxWindow* area = frame_->GetClientWindow();
    if (IsShown() || !area) SetFocus();
    else area->SetFocus();
}

void Workspace::EvIdle(wxIdleEvent& event) {
    event.Skip();
    if (!IsShown() || frame_->IsBeingDeleted()) return;
    // The race opening or closing changes them too: the hint comes or goes.
    if (statusTexts() != paintedTexts_) Refresh();
}

void Workspace::showRaceFigures() {
    // Taken while the screen shows them (the workstation asks its server for them).
    if (!IsShown()) return;
    RaceFigures figures = takeRaceFigures();
    if (figures == figures_) return;
    figures_ = std::move(figures);
    if (IsShown()) Refresh();
}

void Workspace::paintRaceFigures(wxDC& dc, int y) {
    const wxSize size = GetClientSize();
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
    const int gap = dc.GetCharHeight();

    std::vector<wxString> events;
    for (const RaceFigures::Event& e : figures_.events) {
        wxString line = WxUiHost::toWx(e.name) + wxString::Format(": %d finished, %d times", e.finishers, e.times);
        if (e.waiting > 0) line += wxString::Format(e.waiting == 1 ? ", %d waits" : ", %d wait", e.waiting);
        events.push_back(line);
    }
    std::vector<wxString> devices;
    for (const std::string& d : figures_.devices) devices.push_back(WxUiHost::toWx(d));
    if (devices.empty()) devices.push_back("None running");
    const wxString headings[3] = {"Entrants", "Finishers", "Timers"};
    const std::vector<wxString> entries[3] = {{wxString::Format("%d", figures_.entrants)}, events, devices};

    // Each pane as wide as its longest entry (28 characters at least), within the screen's
    // width shared out between the three.
    std::vector<int> wanted;
    for (int i = 0; i < 3; ++i) wanted.push_back(wantedWidth(dc, headings[i], entries[i], 28 * dc.GetCharWidth()));
    // Where the panes do not fit, a line says so in their place.
    const auto noRoom = [&] {
        if (y + gap > size.y) return;
        paintedFiguresNote_ = cutToWidth(dc, kNoRoomForFigures, std::max(size.x - 2 * gap, 1));
        dc.SetTextForeground(*wxWHITE);
        dc.DrawText(paintedFiguresNote_, (size.x - dc.GetTextExtent(paintedFiguresNote_).x) / 2, y);
    };
    const std::vector<int> widths = shareWidths(wanted, size.x - 4 * gap);
    // Too narrow: a pane that cannot show its heading shows nothing one can read.
    for (int i = 0; i < 3; ++i)
        if (widths[static_cast<size_t>(i)] < dc.GetTextExtent(headings[i]).x + gap) return noRoom();
    // The online syncs' state goes under the three panes, as wide as they are together.
    const int wide = widths[0] + widths[1] + widths[2] + 2 * gap;
    std::vector<wxString> online;
    for (const std::string& line : figures_.online) online.push_back(WxUiHost::toWx(line));
    const int onlineHeight =
        online.empty() ? 0 : paneHeight(gap, lineCount(wrapEntries(dc, online, std::max(wide - gap, 1))));
    // As high as the lines of the longest pane need, within the room left.
    size_t lines = 3;
    for (int i = 0; i < 3; ++i) lines = std::max(lines, lineCount(wrapEntries(dc, entries[i], widths[i] - gap)));
    const int height =
        std::min(size.y - y - gap - (onlineHeight ? onlineHeight + gap : 0), paneHeight(gap, lines));
    if (height < paneHeight(gap, 1)) return noRoom();
    int x = (size.x - wide) / 2;
    paintedPanes_.assign(online.empty() ? 3 : 4, PaintedPane{});
    if (!online.empty())
        drawPane(dc, wxRect(x, y + height + gap, wide, std::min(onlineHeight, size.y - y - height - 2 * gap)),
                 "Online sync", online, paintedPanes_[3]);
    for (int i = 0; i < 3; ++i) {
        drawPane(dc, wxRect(x, y, widths[i], height), headings[i], entries[i], paintedPanes_[static_cast<size_t>(i)]);
        x += widths[i] + gap;
    }
}

void Workspace::EvSize(wxSizeEvent& event) {
    event.Skip();
    Refresh();
}

void Workspace::EvLButtonDown(wxMouseEvent& event) {
    event.Skip();
    const wxPoint at = event.GetPosition();
    if (!look_.serverLines) {
        if (linkAreas_[2].Contains(at)) openProductPage(kUpdatesPageSetting);
        return;
    }
    if (linkAreas_[0].Contains(at)) platform::shellOpen(std::string("mailto:") + kSupportAddress);
    else if (linkAreas_[1].Contains(at)) openProductPage(kHomePageSetting);
    else if (linkAreas_[2].Contains(at)) openProductPage(kUpdatesPageSetting);
}

void Workspace::EvMouseMove(wxMouseEvent& event) {
    event.Skip();
    const wxPoint at = event.GetPosition();
    bool onLink = linkAreas_[0].Contains(at) || linkAreas_[1].Contains(at) || linkAreas_[2].Contains(at);
    SetCursor(wxCursor(onLink ? wxCURSOR_HAND : wxCURSOR_ARROW));
}
