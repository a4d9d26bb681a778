// TCPClient's watching thread: while no exchange runs it looks at the connection every 50 ms
// and marks the link lost once the server has closed it or it broke, and it sends the
// keep-alive's ping that the window's timer asks for, so that neither waits on the window
// thread.

#include "client/core/tcp_client.h"

#include "core/caught_job.h"
#include "core/debug_log.h"
#include "core/function_name.h"

#include <utility>

namespace {

constexpr auto kWatchPeriod = std::chrono::milliseconds(50);

}  // namespace

void TCPClient::watch() {
    TCPClient* reads = nullptr;
    {
        std::lock_guard lock(watchMutex_);
        if (watcher_.joinable() || lost_) return;
        stopWatch_ = false;
        watcher_ = std::thread([this] { watchLoop(); });
        reads = readsLink();
    }
    if (reads) reads->watch();
}

void TCPClient::stopWatching() {
    {
        std::lock_guard lock(watchMutex_);
        if (!watcher_.joinable()) return;
        stopWatch_ = true;
        watchWake_.notify_one();
    }
    // A ping the watcher waits on ends at once; nobody hears of the loss it makes.
    setLostHandler(nullptr);
    socket_.shutdown();
    if (watcher_.get_id() == std::this_thread::get_id()) watcher_.detach();
    else watcher_.join();
}

void TCPClient::watchLoop() {
    std::unique_lock wait(watchMutex_);
    while (!stopWatch_ && !lost_) {
        watchWake_.wait_for(wait, kWatchPeriod, [this] { return stopWatch_ || pingDue_; });
        if (stopWatch_) break;
        const bool ping = std::exchange(pingDue_, false);
        wait.unlock();
        if (ping) {
            (void)runCaught(QV_HERE, [this] { (void)Ping(); });
        } else if (std::unique_lock idle(exchange_, std::try_to_lock); idle.owns_lock() && socket_.peerGone()) {
            // No exchange runs and the server sends nothing unasked: the connection has ended.
            markLost("the server closed the connection");
        }
        wait.lock();
    }
}
