/*
 * Checks the queue that carries pane texts from device threads to the UI thread. Posting replaces
 * the waiting text of the same pane and calls the wake callback only for the first post after a
 * take, so a burst costs one wake. One test counts wakes exactly with no reader running; the other
 * runs a slow reader beside a fast poster.
 */
#include "core/pane_text_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ui::StatusPane;
using Texts = std::vector<PaneTextQueue::PaneText>;

TEST(PaneTextQueue, ABurstWakesTheUiOnceAndLeavesTheLatestTextOfEachPane) {
    std::atomic<int> wakes{0};
    PaneTextQueue queue([&] { ++wakes; });
    std::vector<std::thread> devices;
    for (int d = 0; d < 4; ++d)
        devices.emplace_back([&queue, d] {
            for (int i = 0; i < 2000; ++i)
                queue.post(StatusPane::Status, "Device " + std::to_string(d) + ": read " + std::to_string(i));
        });
    for (auto& device : devices) device.join();
    queue.post(StatusPane::Clients, "Clients: 1");
    queue.post(StatusPane::Status, "MyLaps connection: Idle");
    // 8002 posts came before the first take, so only the first of them woke the UI.
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_EQ(queue.take(),
              (Texts{{StatusPane::Status, "MyLaps connection: Idle"}, {StatusPane::Clients, "Clients: 1"}}));
    EXPECT_TRUE(queue.take().empty());

    // The next burst wakes the UI again.
    queue.post(StatusPane::Timer, "0:00:01");
    queue.post(StatusPane::Timer, "0:00:02");
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_EQ(queue.take(), (Texts{{StatusPane::Timer, "0:00:02"}}));
}

// A UI thread that takes the texts when woken shows the last text posted, and is woken
// far less often than texts are posted.
TEST(PaneTextQueue, TheUiThreadShowsTheLastTextWhileADeviceKeepsPosting) {
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    // The callback takes the test's mutex, so the reader must not hold that mutex while it waits
    // for the queue.
    PaneTextQueue queue([&] {
        std::lock_guard lock(mutex);
        ++wakes;
        woken.notify_one();
    });
    std::atomic<bool> stop{false};
    std::string shown;
    int taken = 0;
    std::thread uiThread([&] {
        std::unique_lock lock(mutex);
        while (!stop) {
            if (taken == wakes) {
                // The wait is bounded so that the loop sees stop even when no further wake comes.
                woken.wait_for(lock, std::chrono::milliseconds(10));
                continue;
            }
            // Counted before the take: a wake that comes during it leaves the counts unequal and
            // sends the loop round again.
            ++taken;
            lock.unlock();
            for (auto& [pane, text] : queue.take())
                if (pane == StatusPane::Status) shown = text;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the UI is busy painting
            lock.lock();
        }
    });
    constexpr int kPosts = 20000;
    for (int i = 0; i < kPosts; ++i) queue.post(StatusPane::Status, "read " + std::to_string(i));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool settled = false;
    while (!settled && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard lock(mutex);
        settled = taken == wakes;
    }
    stop = true;
    // Equal counts can be seen while the last take is still under way; joining lets it finish
    // before shown is read.
    uiThread.join();
    ASSERT_TRUE(settled) << "the UI thread did not take the last burst within 10 s";
    EXPECT_EQ(shown, "read " + std::to_string(kPosts - 1));
    EXPECT_LT(wakes, kPosts / 10);
}

}  // namespace
