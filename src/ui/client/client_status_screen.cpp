#include "ui/client/client_status_screen.h"

#include "client/core/client_settings.h"
#include "core/app_globals.h"
#include "core/version.h"
#include "ui/base/product_pages.h"
#include "ui/base/child.h"
#include "ui/base/image_readers.h"
#include "ui/base/wx_ui_host.h"
#include "ui/base/workspace_host.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>

namespace {

const wxColour kDarkRed(128, 0, 0);
const wxColour kLightCyan(0, 255, 255);

wxFont screenFont(int height, bool underlined = false) {
    return wxFont(wxFontInfo(wxSize(0, height)).FaceName("Comic Sans MS").Underlined(underlined));
}

// The text centred on cx, over its black shadow 2 pixels right and down.
void drawShadowed(wxDC& dc, int cx, int y, const wxString& text, const wxColour& colour) {
    const int x = cx - dc.GetTextExtent(text).x / 2;
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(text, x + 2, y + 2);
    dc.SetTextForeground(colour);
    dc.DrawText(text, x, y);
}

wxBitmap readLogo() {
    wxBitmap png = loadPngBitmap(homePath + "QVClient.png");
    if (png.IsOk()) return png;
    // The program's own picture, else the one the race open fetched from the server.
    for (const std::string& file : {homePath + "QVClient.bmp", (clientFolder() / "qvclient.bmp").string()}) {
        const wxString bmp = WxUiHost::toWx(file);
        wxLogNull quiet;
        wxImage image;
        if (wxFileExists(bmp) && image.LoadFile(bmp, wxBITMAP_TYPE_BMP) && image.IsOk()) return wxBitmap(image);
    }
    return {};
}

}  // namespace

ClientStatusScreen::ClientStatusScreen(wxMDIParentFrame* frame, WorkspaceHost& host, wxAuiManager& dock)
    : wxWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE),
      frame_(frame),
      dock_(dock),
      host_(host),
      logo_(readLogo()) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetName("Status screen");
    Bind(wxEVT_PAINT, &ClientStatusScreen::onPaint, this);
    Bind(wxEVT_MOTION, &ClientStatusScreen::onMouseMove, this);
    Bind(wxEVT_LEFT_DOWN, &ClientStatusScreen::onLeftDown, this);
    frame->Bind(wxEVT_IDLE, &ClientStatusScreen::onIdle, this);
    frame->Bind(EVT_WORK_WINDOW_MADE, &ClientStatusScreen::onWorkWindowMade, this);
}

ClientStatusScreen::~ClientStatusScreen() { detach(); }

void ClientStatusScreen::detach() {
    if (!frame_) return;
    frame_->Unbind(wxEVT_IDLE, &ClientStatusScreen::onIdle, this);
    frame_->Unbind(EVT_WORK_WINDOW_MADE, &ClientStatusScreen::onWorkWindowMade, this);
    frame_ = nullptr;
}

void ClientStatusScreen::reloadLogo() {
    if (logo_.IsOk()) return;
    logo_ = readLogo();
    if (logo_.IsOk()) Refresh();
}

void ClientStatusScreen::focusClientArea() {
    if (!frame_) return;
    wxWindow* area = frame_->GetClientWindow();
    if (IsShown() || !area) SetFocus();
    else area->SetFocus();
}

std::vector<std::string> ClientStatusScreen::texts() const {
    std::vector<std::string> lines{"Quoravel", host_.programTitle(), "Version " + getVersionString(),
                                   "Check for updates"};
    if (!host_.raceOpen()) lines.push_back(host_.noRaceText());
    return lines;
}

bool ClientStatusScreen::workWindowsOpen() const {
    // The toolkits put the child frames under the frame or under its client area.
    for (wxWindow* parent : {static_cast<wxWindow*>(frame_), static_cast<wxWindow*>(frame_->GetClientWindow())})
        if (parent)
            for (wxWindow* w : parent->GetChildren())
                if (dynamic_cast<wxMDIChildFrame*>(w) && !w->IsBeingDeleted()) return true;
    return false;
}

void ClientStatusScreen::showPanes(bool work) {
    wxAuiPaneInfo& area = dock_.GetPane("client");
    wxAuiPaneInfo& status = dock_.GetPane("status");
    if (area.IsShown() == work && status.IsShown() != work) return;
    // The keys typed while the screen shows reach the frame through it.
    wxWindow* focus = FindFocus();
    wxWindow* client = frame_->GetClientWindow();
    area.Show(work);
    status.Show(!work);
    dock_.Update();
    if (!work && (!focus || focus == client || (client && client->IsDescendant(focus)))) SetFocus();
}

void ClientStatusScreen::onWorkWindowMade(wxCommandEvent& event) {
    event.Skip();
    // The work area shows before the new window takes the focus.
    if (frame_) showPanes(true);
}

void ClientStatusScreen::onIdle(wxIdleEvent& event) {
    event.Skip();
    if (!frame_ || frame_->IsBeingDeleted()) return;
    // The work windows take the area while any is open; the screen comes back after the last.
    showPanes(workWindowsOpen());
    const bool open = host_.raceOpen();
    if (open != shownRaceOpen_ || (IsShown() && texts() != painted_)) {
        shownRaceOpen_ = open;
        Refresh();
    }
}

void ClientStatusScreen::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBrush(wxBrush(kDarkRed));
    dc.SetPen(wxPen(kDarkRed));
    dc.DrawRectangle(0, 0, size.x, size.y);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

    const std::vector<std::string> lines = texts();
    const int row = sysLineHeight > 0 ? sysLineHeight : 16;
    const int line = row * 3 / 2;
    const int cx = size.x / 2;
    int y = row;
    const int titleHeight = row * 9 / 4;
    dc.SetFont(screenFont(titleHeight));
    drawShadowed(dc, cx, y, WxUiHost::toWx(lines[0]), *wxWHITE);
    y += titleHeight;
    dc.SetFont(screenFont(line));
    drawShadowed(dc, cx, y, WxUiHost::toWx(lines[1]), *wxWHITE);
    y += line;
    drawShadowed(dc, cx, y, WxUiHost::toWx(lines[2]), kLightCyan);
    y += line;
    dc.SetFont(screenFont(line, true));
    drawShadowed(dc, cx, y, WxUiHost::toWx(lines[3]), kLightCyan);
    updateLink_ = wxRect(wxPoint(cx - 5 * line, y), wxPoint(cx + 5 * line, y + line));
    y += line;

    if (logo_.IsOk()) dc.DrawBitmap(logo_, cx - logo_.GetWidth() / 2, (size.y - logo_.GetHeight()) / 2, true);

    if (lines.size() > 4) {
        // In a box from a quarter to three quarters of the width, three rows high.
        dc.SetFont(screenFont(line));
        const wxRect hint(wxPoint(size.x / 4, y), wxPoint(size.x * 3 / 4, y + 3 * line));
        drawShadowed(dc, hint.x + hint.width / 2, hint.y + (hint.height - dc.GetCharHeight()) / 2,
                     WxUiHost::toWx(lines[4]), kLightCyan);
    }
    painted_ = lines;
}

void ClientStatusScreen::onMouseMove(wxMouseEvent& event) {
    event.Skip();
    SetCursor(wxCursor(updateLink_.Contains(event.GetPosition()) ? wxCURSOR_HAND : wxCURSOR_ARROW));
}

void ClientStatusScreen::onLeftDown(wxMouseEvent& event) {
    event.Skip();
    if (updateLink_.Contains(event.GetPosition())) openProductPage(kUpdatesPageSetting);
}
