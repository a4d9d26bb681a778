#pragma once
// The window program's UI host: message boxes, the one-line input dialog, the wait dialog
// and the status panes, shown on the UI thread. A worker thread that asks waits for the UI
// thread's answer; it never touches a window itself.

#include "core/ui_host.h"

#include <atomic>
#include <wx/wx.h>

class PleaseWaitDialog;

class WxUiHost : public ui::UiHost {
public:
    static WxUiHost& instance();

    // The status bar whose fields 0..6 are the seven panes; null while there is none.
    void setStatusBar(wxStatusBar* bar);
    // Owner of the boxes and dialogs (the main frame).
    void setOwner(wxWindow* owner);
    // While set (the program is closing), a worker's question gets its default answer at once
    // and one that already waits for the UI thread stops waiting.
    void setRefusing(bool refusing);

    ui::BoxAnswer showMessageBox(ui::BoxKind kind, const std::string& caption, const std::string& text) override;
    std::optional<std::string> inputLine(const std::string& title, const std::string& prompt,
                                         const std::string& initial, int maxLength) override;
    void setPaneText(ui::StatusPane pane, const std::string& text) override;
    void openWaitDialog(const std::string& title) override;
    void setWaitLine(int line, const std::string& text) override;
    void closeWaitDialog() override;

    // Engine text (Windows-1252) to and from wx strings.
    static wxString toWx(const std::string& text);
    static std::string fromWx(const wxString& text);

private:
    WxUiHost() = default;
    ui::BoxAnswer showOnUiThread(ui::BoxKind kind, const std::string& caption, const std::string& text);
    template <typename F>
    auto runOnUiThread(F&& f, decltype(f()) fallback) -> decltype(f());

    wxStatusBar* statusBar_ = nullptr;
    wxWindow* owner_ = nullptr;
    PleaseWaitDialog* wait_ = nullptr;
    std::atomic<bool> refusing_{false};
};
