#pragma once
// The status-pane texts that other threads send to the UI thread. Only the latest text of
// each pane waits, and the UI thread is woken once per burst: the first post after the UI
// thread took the texts calls wake; later posts only replace waiting texts until the next
// take. However many status updates a device sends, the UI sees one wake-up per burst.

#include "core/ui_host.h"

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class PaneTextQueue {
public:
    using PaneText = std::pair<ui::StatusPane, std::string>;

    // wake is called on the posting thread, outside the queue's lock; it only arranges for
    // the UI thread to take the texts.
    explicit PaneTextQueue(std::function<void()> wake);

    // Any thread: the pane's latest text.
    void post(ui::StatusPane pane, std::string text);
    // UI thread: the texts posted since the last take, the latest of each pane, in pane order.
    // The next post wakes the UI thread again.
    std::vector<PaneText> take();

private:
    std::function<void()> wake_;
    std::mutex mutex_;
    std::array<std::optional<std::string>, ui::kStatusPaneCount> waiting_;
    bool woken_ = false;
};
