#pragma once
// Real key presses for the window tests: xdotool sends them through the X server to the
// window under the pointer, as a person's keyboard would, so they take the toolkit's own
// route (menus, dialogs, accelerators).

#include <wx/wx.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qvtest {

// Gives the window's top-level window the keyboard focus and puts the pointer on the window.
// The focus request reaches the X server once the event loop runs again.
void focusForKeys(wxWindow& window);
// True once the window's top-level window has the display's keyboard focus: real keys reach it.
bool holdsKeys(wxWindow& window);
// Gives the window the focus and pumps events until it holds the keys, asking again each
// second (a window the window manager has not taken in yet refuses the first request); false
// when the deadline passes first.
bool takeKeys(wxWindow& window, std::chrono::milliseconds deadline = std::chrono::seconds(15));
// Presses the keys (xdotool names, "Escape", "F10") in the window that has the focus. Fails
// the running test when xdotool cannot run.
void pressKeys(const std::string& keys);
// Presses the keys and returns once they wait in the program's queue of display events, none
// taken yet: the next turn of the event loop gives them to the program before anything the
// program queued for itself (a CallAfter). Typing ahead of a window that is still opening.
void pressKeysAhead(const std::string& keys);
// Runs the program's event loop as its main loop does (the display's events first, then what
// the program queued for itself) until the condition holds; false when the deadline passes.
bool loopUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(10));
// True while keys pressKeys sent have not all reached the program yet (for at most two
// seconds): what they will do has not happened.
bool keysInFlight();
// Moves the pointer to the point of the window (in its client coordinates) and clicks the
// mouse button there (1 left, 3 right), as a person's mouse does.
void clickAt(wxWindow& window, const wxPoint& point, int button = 1);
// Presses the keys and pumps events until the program has taken each of them (modifiers
// aside), so that what the keys do has run; false when the deadline passes first. For keys
// whose effect a test cannot name; where it can, it waits for that instead.
bool pressKeysAndWait(const std::string& keys, std::chrono::milliseconds deadline = std::chrono::seconds(10));
// Clicks the left button (twice: a double click) at the point of the screen and pumps events
// until the program has taken each release; false when the deadline passes first.
bool clickAndWait(const wxPoint& screen, int times = 1, std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Answers the next modal dialogs in turn, each once it is on the screen. A dialog still up two
// seconds after its answer's keys have all arrived (keys a loaded machine gave another window)
// is answered again. A modal dialog still open at the deadline is ended with wxID_ABORT and
// counted as timed out.
class ModalAnswers : public wxTimer {
public:
    using Answer = std::function<void(wxDialog&)>;
    explicit ModalAnswers(std::vector<Answer> answers, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    ~ModalAnswers() override { Stop(); }

    // Presses the keys in the dialog.
    static Answer keys(const std::string& keys);
    // Presses the keys over the text of the dialog's text box of that name, selected.
    static Answer typeInto(const char* box, const std::string& keys);
    // Closes the dialog as its title bar's close button does.
    static Answer closeButton();

    int answered() const { return next_; }
    bool timedOut() const { return timedOut_; }

private:
    void Notify() override;

    std::vector<Answer> answers_;
    int next_ = 0;
    int seen_ = 0;
    bool timedOut_ = false;
    std::chrono::steady_clock::time_point deadline_;
    wxDialog* lastAnswered_ = nullptr;  // compared only, never used: it may be gone
    std::chrono::steady_clock::time_point answeredAt_;
    int answering_ = 0;  // answers running, one inside another while they wait
};

// Presses keys once, from a timer: it fires inside the loop of a pop-up menu, which holds the
// keyboard until a choice is made.
class KeysFromTimer : public wxTimer {
public:
    explicit KeysFromTimer(std::string keys) : keys_(std::move(keys)) { StartOnce(500); }
    void Notify() override {
        pressed = true;
        pressKeys(keys_);
    }
    bool pressed = false;

private:
    std::string keys_;
};

}  // namespace qvtest
