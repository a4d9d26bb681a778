#pragma once
// The window program's UI host: message boxes, the one-line input dialog, the wait dialog
// and the status panes, shown on the UI thread. A box's text fits the screen: a line longer
// than the screen has room for wraps (box_text.h). A worker thread that asks waits for the UI
// thread's answer; it never touches a window itself. Notices and questions answered later
// are windows that are not modal: nobody waits for them. A box or input line asked for in the
// main loop's tick or read path (MainLoop::ticking) is not shown: its text becomes a notice,
// logged, and it gets the answer of Esc (the input line: cancelled).

#include "core/pane_text_queue.h"
#include "core/ui_host.h"

#include <atomic>
#include <wx/wx.h>

#include <wx/weakref.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <vector>

class NoticeWindow;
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
    // While set (the program was told to stop from outside: SIGTERM, the end of the session),
    // no box or question is shown at all, not even by the UI thread: each is logged and gets
    // its default answer, so nothing holds up the close.
    void setUnattended(bool unattended);
    // Gives the message boxes on the screen their negative answer (Cancel, else No) and sets
    // refusing. Only the innermost box's loop can end, so each box, as it returns, ends the
    // one under it. True while a box is still open. UI thread.
    bool answerOpenBoxes();

    ui::BoxAnswer showMessageBox(ui::BoxKind kind, const std::string& caption, const std::string& text) override;
    std::optional<std::string> inputLine(const std::string& title, const std::string& prompt,
                                         const std::string& initial, int maxLength) override;
    void setPaneText(ui::StatusPane pane, const std::string& text) override;
    void openWaitDialog(const std::string& title) override;
    void setWaitLine(int line, const std::string& text) override;
    void closeWaitDialog() override;
    void showNotice(const std::string& caption, const std::string& text) override;
    void ask(const ui::Question& question, std::shared_ptr<ui::AnswerSlot> slot) override;
    // The notice window, null while no notice was shown.
    NoticeWindow* noticeWindow() const;

    // Runs f on the UI thread and returns its result; a worker waits for it. The fallback
    // when nobody can answer (no message loop, or the program is stopping).
    template <typename F>
    auto runOnUiThread(F&& f, decltype(f()) fallback) -> decltype(f());

    // Engine text (Windows-1252) to and from wx strings.
    static wxString toWx(const std::string& text);
    static std::string fromWx(const wxString& text);

private:
    WxUiHost() = default;
    ui::BoxAnswer showOnUiThread(ui::BoxKind kind, const std::string& caption, const std::string& text);
    void showPaneText(ui::StatusPane pane, const std::string& text);
    // Shows the texts that other threads posted; the UI thread.
    void showPostedPaneTexts();
    // Runs f on the UI thread without waiting for it: now on that thread, else later.
    void onUiThreadLater(std::function<void()> f);

    struct OpenBox {
        wxDialog* dialog;
        int negative;
    };

    wxStatusBar* statusBar_ = nullptr;
    wxWindow* owner_ = nullptr;
    // The message boxes being shown, innermost last. UI thread.
    std::vector<OpenBox> openBoxes_;
    PleaseWaitDialog* wait_ = nullptr;
    wxWeakRef<NoticeWindow> notices_;
    std::atomic<bool> refusing_{false};
    std::atomic<bool> unattended_{false};
    // Other threads' status texts: one wake-up of the UI thread per burst.
    PaneTextQueue paneTexts_{[this] {
        if (wxTheApp) wxTheApp->CallAfter([this] { showPostedPaneTexts(); });
    }};
};

template <typename F>
auto WxUiHost::runOnUiThread(F&& f, decltype(f()) fallback) -> decltype(f()) {
    if (wxIsMainThread()) return f();
    // A worker waits for the UI thread; with no message loop there is nobody to ask.
    if (!wxTheApp || !wxTheApp->IsMainLoopRunning() || refusing_) return fallback;
    auto promise = std::make_shared<std::promise<decltype(f())>>();
    auto future = promise->get_future();
    wxTheApp->CallAfter([this, promise, f]() mutable {
        if (refusing_) return;
        promise->set_value(f());
    });
    while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        if (refusing_) return fallback;
    return future.get();
}
