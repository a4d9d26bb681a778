/*
 * Keeps one slot per pane, so a post overwrites whatever still waits there; the slots and woken_
 * change together under mutex_.
 */
#include "core/pane_text_queue.h"

PaneTextQueue::PaneTextQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

void PaneTextQueue::post(ui::StatusPane pane, std::string text) {
    const auto index = static_cast<size_t>(pane);
    if (index >= waiting_.size()) return;
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        waiting_[index] = std::move(text);
        wake = !woken_;
        woken_ = true;
    }
    // Called after the lock is released, so a wake_ that led straight to take() would not
    // deadlock.
    if (wake && wake_) wake_();
}

std::vector<PaneTextQueue::PaneText> PaneTextQueue::take() {
    std::vector<PaneText> texts;
    std::lock_guard lock(mutex_);
    woken_ = false;
    for (size_t i = 0; i < waiting_.size(); ++i)
        if (waiting_[i]) {
            texts.emplace_back(static_cast<ui::StatusPane>(i), std::move(*waiting_[i]));
            waiting_[i].reset();
        }
    return texts;
}
