#include "ui/base/text_drawing.h"

#include "core/app_globals.h"
#include "ui/base/wx_ui_host.h"

#include <chrono>

#include <wx/dc.h>
#include <wx/settings.h>
#include <wx/thread.h>

long processMessagesFor(long milliseconds) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    bool uiThread = wxIsMainThread();
    long elapsed = 0;
    while (elapsed < milliseconds) {
        if (uiThread && wxTheApp) wxTheApp->Yield(true);
        elapsed =
            static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    }
    return elapsed;
}

wxString cellText(const std::string& text) {
    wxString shown = WxUiHost::toWx(text);
    for (wxString::iterator it = shown.begin(); it != shown.end(); ++it) {
        const wxUniChar c = *it;
        if (c == 0xAD) *it = '-';
        else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) *it = wxUniChar(0xFFFD);
    }
    return shown;
}

void drawTextAt(wxDC& dc, int row, int column, const std::string& text, bool shadow) {
    wxString shown = cellText(text);
    int x = column * textCellSize.width;
    int y = row * textCellSize.height;
    if (shadow) {
        wxColour textColour = dc.GetTextForeground();
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(shown, x + 1, y + 1);
        dc.SetTextForeground(textColour);
    }
    dc.DrawText(shown, x, y);
}

wxFont fixedPitchFont() {
    const wxFont window = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    return wxFont(wxFontInfo(window.IsOk() && window.GetPointSize() > 0 ? window.GetPointSize() : 10)
                      .Family(wxFONTFAMILY_TELETYPE));
}
