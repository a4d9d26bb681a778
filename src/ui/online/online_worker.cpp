#include "ui/online/online_worker.h"

#include "core/caught_job.h"
#include "core/debug_log.h"
#include "core/message_boxes.h"
#include "ui/base/please_wait_dialog.h"

#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <memory>
#include <mutex>
#include <optional>
#include <condition_variable>
#include <chrono>
#include <thread>

namespace {

// How long the work runs before the wait dialog shows.
constexpr int kDialogDelayMs = 400;

// What the worker and the window thread share. `waiting` is cleared (under the mutex) before
// the dialog and the loop go away, so a late worker touches neither.
struct WorkState {
    std::mutex mutex;
    bool waiting = true;
    bool finished = false;
    // What ended the work when it threw (logged); the window thread tells the user.
    std::optional<std::string> failure;
    std::atomic<bool> cancelled{false};
    PleaseWaitDialog* dialog = nullptr;
    wxGUIEventLoop* loop = nullptr;
    wxTimer* showTimer = nullptr;
    // When the dialog came up; the worker waits on `shown` for it.
    std::optional<std::chrono::steady_clock::time_point> shownAt;
    std::condition_variable shown;
};

// Window thread: the work asks for the dialog now, not at the end of its delay.
void showSoon(const std::shared_ptr<WorkState>& state) {
    std::lock_guard lock(state->mutex);
    if (state->waiting && !state->finished && !state->shownAt) state->showTimer->StartOnce(1);
}

// Window thread: the work has ended.
void workEnded(const std::shared_ptr<WorkState>& state) {
    std::lock_guard lock(state->mutex);
    if (!state->waiting) return;
    state->finished = true;
    if (state->dialog->IsModal()) state->dialog->EndModal(wxID_OK);
    else state->loop->ScheduleExit();
}

// The lines of the dialog while somebody waits for the work.
class StateLines : public WaitLines {
public:
    explicit StateLines(std::shared_ptr<WorkState> state) : state_(std::move(state)) {}
    void top(const std::string& text) override { set(&PleaseWaitDialog::setTopText, text); }
    void middle(const std::string& text) override { set(&PleaseWaitDialog::setMiddleText, text); }
    void bottom(const std::string& text) override { set(&PleaseWaitDialog::setBottomText, text); }

    void showFor(std::chrono::milliseconds atLeast) override {
        std::unique_lock lock(state_->mutex);
        if (!state_->waiting) return;
        if (!state_->shownAt) state_->dialog->CallAfter([state = state_] { showSoon(state); });
        // A question the user has not answered yet keeps the dialog down: wait a while, not for
        // ever (Cancel needs the dialog, so the work must go on).
        state_->shown.wait_for(lock, kLongestWaitForTheDialog,
                               [&] { return state_->shownAt || !state_->waiting || state_->cancelled; });
        if (!state_->shownAt || !state_->waiting) return;
        const auto until = *state_->shownAt + atLeast;
        lock.unlock();
        while (std::chrono::steady_clock::now() < until && !state_->cancelled)
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                until - std::chrono::steady_clock::now(), std::chrono::milliseconds(50)));
    }

private:
    static constexpr std::chrono::seconds kLongestWaitForTheDialog{10};

    void set(void (PleaseWaitDialog::*line)(std::string), const std::string& text) {
        std::lock_guard lock(state_->mutex);
        if (state_->waiting) (state_->dialog->*line)(text);
    }
    std::shared_ptr<WorkState> state_;
};

}  // namespace

OnlineWork runOnlineWork(wxWindow* parent, const std::string& what,
                         std::function<void(const std::atomic<bool>& cancelled)> work) {
    return runOnlineWork(parent, what,
                         [work = std::move(work)](WaitLines&, const std::atomic<bool>& cancelled) { work(cancelled); });
}

OnlineWork runOnlineWork(wxWindow* parent, const std::string& what,
                         std::function<void(WaitLines& lines, const std::atomic<bool>& cancelled)> work) {
    auto state = std::make_shared<WorkState>();
    PleaseWaitDialog dialog(parent, "Online");
    dialog.setMiddleText(what);
    dialog.setBottomText("");
    wxGUIEventLoop loop;
    state->dialog = &dialog;
    state->loop = &loop;

    std::thread worker([state, work = std::move(work)] {
        StateLines lines(state);
        std::optional<std::string> failure =
            runCaught("runOnlineWork", [&] { work(lines, state->cancelled); });
        std::lock_guard lock(state->mutex);
        state->failure = std::move(failure);
        if (state->waiting) state->dialog->CallAfter([state] { workEnded(state); });
    });

    wxTimer showTimer;
    state->showTimer = &showTimer;
    showTimer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (state->finished) return;
        // A question of the work (or any other box) is up in a loop of its own: the dialog
        // waits until it is answered, so it never covers the question and takes its keys.
        if (wxEventLoopBase::GetActive() != &loop) {
            showTimer.StartOnce(kDialogDelayMs);
            return;
        }
        if (dialog.IsModal()) return;
        {
            std::lock_guard lock(state->mutex);
            state->shownAt = std::chrono::steady_clock::now();
        }
        state->shown.notify_all();
        const int answer = dialog.ShowModal();
        if (answer != wxID_OK && !state->finished) state->cancelled = true;
        loop.ScheduleExit();
    });
    {
        // The user's input waits, as under a modal dialog; the dialog and boxes take it.
        wxWindowDisabler disabler(&dialog);
        showTimer.StartOnce(kDialogDelayMs);
        loop.Run();
        showTimer.Stop();
    }
    {
        std::lock_guard lock(state->mutex);
        state->waiting = false;
    }
    state->shown.notify_all();
    if (state->finished) {
        worker.join();
        if (!state->failure) return OnlineWork::Done;
        infoBox("%s stopped: %s", what.c_str(), state->failure->c_str());
        return OnlineWork::Failed;
    }
    DebugLog("runOnlineWork: cancelled: %s", what.c_str());
    state->cancelled = true;
    worker.detach();
    return OnlineWork::Cancelled;
}
