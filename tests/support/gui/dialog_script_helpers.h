#pragma once
// Acts on modal dialogs in turn, nested ones included: each step waits for the innermost
// modal dialog that has its title, gives it the keyboard focus (real keys reach it) and then
// acts on it. Steps may come back to a dialog that an earlier step left for a nested one. A
// dialog still open at the deadline is ended with wxID_ABORT and the script counts as timed out.

#include <wx/wx.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvtest {

class DialogScript : public wxTimer {
public:
    struct Step {
        std::string title;
        std::function<void(wxDialog&)> act;
        // When set, also tells this step's dialog from others of the same title.
        std::function<bool(wxDialog&)> is = {};
    };
    explicit DialogScript(std::vector<Step> steps, std::chrono::milliseconds deadline = std::chrono::seconds(20));
    ~DialogScript() override {
        Stop();
        *alive_ = false;
    }

    int done() const { return next_; }
    bool timedOut() const { return timedOut_; }

private:
    void Notify() override;
    // Past the deadline, ends the dialog and counts the script as timed out.
    void expireAt(wxDialog* d);

    std::vector<Step> steps_;
    int next_ = 0;
    int ticks_ = 0;
    bool acting_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool timedOut_ = false;
    std::chrono::steady_clock::time_point deadline_;
};

// The control of the dialog with the id, of the type asked for; fails the test when missing.
template <typename T>
T* controlOf(wxWindow& dialog, int id) {
    return dynamic_cast<T*>(dialog.FindWindow(id));
}

}  // namespace qvtest
