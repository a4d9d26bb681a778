#include "real_keys_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qvtest {

namespace {

// Marks a dialog that has had its answer, so that the next one is told apart.
const char kAnswered[] = "answered by test";

wxDialog* shownModalDialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && d->IsShownOnScreen()) return d;
    return nullptr;
}

}  // namespace

void focusForKeys(wxWindow& window) {
    // Without a window manager, raising a top-level window sets the X input focus on it.
    wxGetTopLevelParent(&window)->Raise();
    const wxRect r = window.GetScreenRect();
    const std::string command =
        "xdotool mousemove " + std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2);
    ASSERT_EQ(std::system(command.c_str()), 0) << command << ": is xdotool installed (scripts/setup)?";
}

void pressKeys(const std::string& keys) {
    const std::string command = "xdotool key --delay 50 " + keys;
    ASSERT_EQ(std::system(command.c_str()), 0) << command << ": is xdotool installed (scripts/setup)?";
}

void clickAt(wxWindow& window, const wxPoint& point, int button) {
    const wxPoint screen = window.ClientToScreen(point);
    const std::string command = "xdotool mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y) +
                                " click " + std::to_string(button);
    ASSERT_EQ(std::system(command.c_str()), 0) << command << ": is xdotool installed (scripts/setup)?";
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
    wxDialog* d = shownModalDialog();
    if (d && d->GetName() != kAnswered && next_ < static_cast<int>(answers_.size())) {
        // Focused on the first tick, answered two ticks later, once the focus has reached the X server.
        if (++seen_ == 1) focusForKeys(*d);
        if (seen_ < 3) return;
        seen_ = 0;
        d->SetName(kAnswered);
        answers_[next_++](*d);
        return;
    }
    if (std::chrono::steady_clock::now() < deadline_) return;
    if (d) {
        timedOut_ = true;
        d->EndModal(wxID_ABORT);
    }
}

}  // namespace qvtest
