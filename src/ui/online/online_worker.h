#pragma once
// The one way an online command does its network work: on a worker thread, while the window
// thread runs its event loop (reads and ticks go on). A wait dialog with Cancel comes up when
// the work takes longer than a moment. Boxes and questions of the work go through uiHost(),
// which shows them on the window thread while the worker waits. The work holds its clients by
// shared ownership: Cancel ends the wait at once and the work finishes on its own with them
// (its requests have time-outs).

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

class wxWindow;

// Failed: the work threw; it was logged and the user told, and its results are not to be used.
enum class OnlineWork { Done, Cancelled, Failed };

// Runs the work and returns when it has ended or the user pressed Cancel. `what` is the
// wait dialog's line. The flag tells the work that nobody waits for it any more.
OnlineWork runOnlineWork(wxWindow* parent, const std::string& what,
                         std::function<void(const std::atomic<bool>& cancelled)> work);

// The wait dialog's lines as the work sets them from its thread; a line set after the wait
// ended goes nowhere.
class WaitLines {
public:
    virtual ~WaitLines() = default;
    virtual void top(const std::string& text) = 0;
    virtual void middle(const std::string& text) = 0;
    virtual void bottom(const std::string& text) = 0;
    // The lines set stay where the user reads them for `atLeast`: the dialog shows at once (once
    // no question of the work is up) and the work waits until it has been up that long. A
    // refusal or a total told on a line is seen even when the work ends sooner than the
    // dialog's delay.
    virtual void showFor(std::chrono::milliseconds atLeast) = 0;
};

// As above, for work that shows its progress on the wait dialog.
OnlineWork runOnlineWork(wxWindow* parent, const std::string& what,
                         std::function<void(WaitLines& lines, const std::atomic<bool>& cancelled)> work);
