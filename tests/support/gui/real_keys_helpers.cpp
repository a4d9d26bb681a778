#include "support/gui/real_keys_helpers.h"

#include "support/gui/window_manager_helpers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>

namespace qvtest {

namespace {

// Marks a dialog that has had its answer, so that the next one is told apart.
const char kAnswered[] = "answered by test";

// The top one of nested modal dialogs: the last shown.
wxDialog* shownModalDialog() {
    wxDialog* top = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && d->IsShownOnScreen()) top = d;
    return top;
}

// Counts the presses of keys other than modifiers, and the releases of the left button, that
// reach any window of the program. A key's press is counted (a key that closes or opens a
// window has its release go elsewhere); the filter sees it before the program handles it, and
// the handling is over once the event loop that dispatched it has returned.
class Inputs : public wxEventFilter {
public:
    Inputs() { wxEvtHandler::AddFilter(this); }
    ~Inputs() override { wxEvtHandler::RemoveFilter(this); }
    int FilterEvent(wxEvent& event) override {
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_LEFT_UP) {
            if (seen_.insert({event.GetTimestamp(), -1}).second) ++taken;
            return Event_Skip;
        }
        if (type != wxEVT_CHAR_HOOK && type != wxEVT_KEY_DOWN) return Event_Skip;
        const int code = static_cast<wxKeyEvent&>(event).GetKeyCode();
        switch (code) {
        case WXK_SHIFT:
        case WXK_ALT:
        case WXK_CONTROL:
        case WXK_WINDOWS_LEFT:
        case WXK_WINDOWS_RIGHT: return Event_Skip;
        default: break;
        }
        // One native press reaches the filter as more than one event.
        if (seen_.size() > 1000) seen_.clear();
        if (seen_.insert({event.GetTimestamp(), code}).second) {
            ++taken;
            ++keysTaken;
        }
        return Event_Skip;
    }
    int taken = 0;
    int keysTaken = 0;

private:
    std::set<std::pair<long, int>> seen_;
};

// The X window of a shown top-level window, or 0. The toolkit's functions are looked up in the
// running program, which has them loaded, so the tests need not link them.
unsigned long xWindowOf(wxWindow& top) {
    using WidgetWindow = void* (*)(void*);
    using WindowXid = unsigned long (*)(void*);
    static const auto widgetWindow = reinterpret_cast<WidgetWindow>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static const auto windowXid = reinterpret_cast<WindowXid>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
    if (!widgetWindow || !windowXid || !top.GetHandle()) return 0;
    void* window = widgetWindow(top.GetHandle());
    return window ? windowXid(window) : 0;
}

}  // namespace

void focusForKeys(wxWindow& window) {
    // Without a window manager, raising a top-level window sets the X input focus on it.
    wxGetTopLevelParent(&window)->Raise();
    const wxRect r = window.GetScreenRect();
    const std::string command =
        "xdotool mousemove " + std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2);
    ASSERT_EQ(std::system(command.c_str()), 0) << command << ": is xdotool installed (scripts/setup)?";
    // A dialog shown while a menu still held the keyboard is not given the focus by the raise
    // (there is no window manager to give it): the X input focus is set on its window.
    if (const unsigned long id = xWindowOf(*wxGetTopLevelParent(&window))) {
        const std::string focus = "xdotool windowfocus " + std::to_string(id) + " >/dev/null 2>&1";
        (void)std::system(focus.c_str());
        // A window manager gives the focus to the window it makes active.
        if (windowManagerRunning()) {
            const std::string activate = "xdotool windowactivate " + std::to_string(id) + " >/dev/null 2>&1";
            (void)std::system(activate.c_str());
        }
    }
}

bool takeKeys(wxWindow& window, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    auto nextAsk = std::chrono::steady_clock::now();
    while (!holdsKeys(window)) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return false;
        if (now >= nextAsk) {
            focusForKeys(window);
            nextAsk = now + std::chrono::seconds(1);
        }
        wxTheApp->ProcessPendingEvents();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool holdsKeys(wxWindow& window) {
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(&window));
    return top && top->IsActive();
}

namespace {

// The keys pressKeys sent: the count of keys the program will have taken once they all
// arrived, and when they were sent.
struct KeysSent {
    Inputs* seen = nullptr;
    int until = 0;
    std::chrono::steady_clock::time_point at;
};
KeysSent keysSent;

int wordsIn(const std::string& keys) {
    std::istringstream words(keys);
    int n = 0;
    for (std::string word; words >> word;) ++n;
    return n;
}

}  // namespace

bool keysInFlight() {
    // A key that went to another program never arrives: after two seconds it is not waited for.
    return keysSent.seen && keysSent.seen->keysTaken < keysSent.until &&
           std::chrono::steady_clock::now() < keysSent.at + std::chrono::seconds(2);
}

void pressKeys(const std::string& keys) {
    // Never removed: the filter outlives every test of the program.
    if (!keysSent.seen) keysSent.seen = new Inputs;
    keysSent.until = keysSent.seen->keysTaken + wordsIn(keys);
    keysSent.at = std::chrono::steady_clock::now();
    const std::string command = "xdotool key --delay 50 " + keys;
    ASSERT_EQ(std::system(command.c_str()), 0) << command << ": is xdotool installed (scripts/setup)?";
}

void pressKeysAhead(const std::string& keys) {
    pressKeys(keys);
    // The X server has taken xdotool's keys once it has exited; a round trip to the server
    // brings the key events that went to this program into its queue.
    using DefaultDisplay = void* (*)();
    using Sync = int (*)(void*, int);
    static const auto display = reinterpret_cast<DefaultDisplay>(dlsym(RTLD_DEFAULT, "gdk_x11_get_default_xdisplay"));
    static const auto sync = reinterpret_cast<Sync>(dlsym(RTLD_DEFAULT, "XSync"));
    ASSERT_TRUE(display && sync && display()) << "no X display";
    sync(display(), 0);
}

bool loopUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        // Unlike pump(), nothing the program queued runs before the display's events.
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void clickAt(wxWindow& window, const wxPoint& point, int button) {
    const wxPoint screen = window.ClientToScreen(point);
    const std::string command = "xdotool mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) +
                                " click " + std::to_string(button);
    ASSERT_EQ(std::system(command.c_str()), 0) << command << ": is xdotool installed (scripts/setup)?";
}

namespace {

// Runs the xdotool command and pumps events until the program has taken `wanted` inputs.
bool runAndWaitForInputs(const std::string& command, int wanted, std::chrono::milliseconds deadline) {
    Inputs inputs;
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << command << ": is xdotool installed (scripts/setup)?";
        return false;
    }
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (inputs.taken < wanted) {
        if (std::chrono::steady_clock::now() >= end) return false;
        wxTheApp->ProcessPendingEvents();
        wxYield();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // What the last release started (a CallAfter) runs too.
    wxTheApp->ProcessPendingEvents();
    return true;
}

}  // namespace

bool pressKeysAndWait(const std::string& keys, std::chrono::milliseconds deadline) {
    return runAndWaitForInputs("xdotool key --delay 50 " + keys, wordsIn(keys), deadline);
}

bool clickAndWait(const wxPoint& screen, int times, std::chrono::milliseconds deadline) {
    return runAndWaitForInputs("xdotool mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) +
                                   " click --repeat " + std::to_string(times) + " --delay 60 1",
                               times, deadline);
}

ModalAnswers::ModalAnswers(std::vector<Answer> answers, std::chrono::milliseconds deadline)
    : answers_(std::move(answers)), deadline_(std::chrono::steady_clock::now() + deadline) {
    Start(50);
}

ModalAnswers::Answer ModalAnswers::keys(const std::string& keys) {
    return [keys](wxDialog&) { pressKeys(keys); };
}

ModalAnswers::Answer ModalAnswers::typeInto(const char* box, const std::string& keys) {
    return [box, keys](wxDialog& d) {
        auto* text = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName(box, &d));
        ASSERT_NE(text, nullptr) << box;
        text->SetFocus();
        text->SelectAll();
        pressKeys(keys);
    };
}

ModalAnswers::Answer ModalAnswers::closeButton() {
    return [](wxDialog& d) { d.Close(); };
}

void ModalAnswers::Notify() {
    using Clock = std::chrono::steady_clock;
    wxDialog* d = shownModalDialog();
    const bool fresh = d && d->GetName() != kAnswered && next_ < static_cast<int>(answers_.size());
    // The last answer went astray: the same dialog stands after its keys have all arrived. An
    // answer that waits pumps events, and this timer with them: it is not taken for astray.
    const bool again = answering_ == 0 && d && d == lastAnswered_ && d->GetName() == kAnswered && !keysInFlight() &&
                       Clock::now() - answeredAt_ > std::chrono::seconds(2);
    if (fresh || again) {
        // Focused on the first tick and again every tenth, answered once the focus has reached
        // it through the X server.
        if (++seen_ % 10 == 1) focusForKeys(*d);
        if (holdsKeys(*d)) {
            seen_ = 0;
            d->SetName(kAnswered);
            lastAnswered_ = d;
            ++answering_;
            answers_[fresh ? next_++ : next_ - 1](*d);
            --answering_;
            // Keys it pressed while it waited have all arrived by now.
            answeredAt_ = Clock::now();
            return;
        }
    }
    if (std::chrono::steady_clock::now() < deadline_) return;
    if (d) {
        timedOut_ = true;
        d->EndModal(wxID_ABORT);
    }
}

}  // namespace qvtest
