#include "support/gui/dialog_script_helpers.h"

#include "support/gui/real_keys_helpers.h"

#include <wx/weakref.h>

#include <cstdio>

namespace qvtest {

namespace {

wxDialog* innermostModalDialog() {
    wxDialog* found = nullptr;
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && d->IsShownOnScreen()) found = d;
    return found;
}

}  // namespace

DialogScript::DialogScript(std::vector<Step> steps, std::chrono::milliseconds deadline)
    : steps_(std::move(steps)), deadline_(std::chrono::steady_clock::now() + deadline) {
    Start(50);
}

void DialogScript::Notify() {
    // Keys the last step pressed may still be on their way to a dialog they close: the next
    // step must not take that dialog for its own.
    if (keysInFlight()) return;
    wxDialog* d = innermostModalDialog();
    if (d && !acting_ && next_ < static_cast<int>(steps_.size()) &&
        d->GetTitle() == wxString::FromUTF8(steps_[next_].title) && (!steps_[next_].is || steps_[next_].is(*d))) {
        // Focused on the first tick, and again every half second (a raise that reaches the X
        // server before the dialog is mapped is lost); acted on once the focus has reached it.
        if (++ticks_ % 10 == 1) focusForKeys(*d);
        if (!holdsKeys(*d)) return expireAt(d);
        ticks_ = 0;
        // The step runs after this tick returns: a step that opens a nested modal dialog must
        // not hold the timer, which acts on that dialog next.
        acting_ = true;
        wxWeakRef<wxDialog> target(d);
        const int step = next_++;
        wxTheApp->CallAfter([this, alive = alive_, target, step] {
            if (!*alive) return;
            acting_ = false;
            if (target) steps_[step].act(*target);
        });
        return;
    }
    ticks_ = 0;
    expireAt(d);
}

void DialogScript::expireAt(wxDialog* d) {
    if (std::chrono::steady_clock::now() < deadline_) return;
    if (d) {
        timedOut_ = true;
        // Says what was on the screen, for the failing test's output.
        std::fprintf(stderr, "dialog script: \"%s\" ended at the deadline (%s the keys), step %d of %zu\n",
                     d->GetTitle().utf8_string().c_str(), holdsKeys(*d) ? "with" : "without", next_ + 1,
                     steps_.size());
        d->EndModal(wxID_ABORT);
    }
}

}  // namespace qvtest
