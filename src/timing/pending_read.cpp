/*
 * Moves blocks of received data from connection threads to the poll and holds a row's connections
 * back while too many lines wait. handOff first reserves its lines in the shared QueuedLines, then
 * queues the block; take gives the lines back once the block is used up, and clear gives back what
 * was never taken. Each class has its own mutex, and PendingRead calls QueuedLines only after
 * letting go of its own, so a waiting connection never keeps the poll from its queue.
 */
#include "timing/pending_read.h"

#include "core/function_name.h"
#include "timing/device_log.h"
#include "timing/read_arrival.h"

#include <algorithm>
#include <chrono>
#include <cstring>

// A limit below 1 counts as 1.
QueuedLines::QueuedLines(long limit, int row) : limit_(std::max(limit, 1L)), row_(row) {}

long QueuedLines::count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

// stopWaiting runs with mutex_ held, so it must not call back into this object, not even count().
bool QueuedLines::reserve(long lines, const std::function<bool()>& stopWaiting) {
    std::unique_lock lock(mutex_);
    // With a limit of 100 and 90 lines waiting, a block of 20 waits, since 110 is over. With
    // nothing waiting a block of 150 goes through; otherwise it would wait forever.
    while (count_ > 0 && count_ + lines > limit_) {
        if (!limitLogged_) {
            limitLogged_ = true;
            DEVICE_LOG(LOG_WARNING, QV_HERE,
                       "Device row " + std::to_string(row_ + 1) + " holds " + std::to_string(count_) +
                           " lines waiting, its limit of " + std::to_string(limit_) +
                           ". Its connections wait until the reads are stored.");
        }
        if (stopWaiting()) return false;
        // The timeout has stopWaiting asked again about every 100 ms, even when no lines are
        // released or a wake is missed.
        roomMade_.wait_for(lock, std::chrono::milliseconds(100));
    }
    count_ += lines;
    return true;
}

void QueuedLines::release(long lines) {
    {
        std::lock_guard lock(mutex_);
        count_ = std::max(0L, count_ - lines);
        // Said again only once the queue has gone down to half.
        if (limitLogged_ && count_ <= limit_ / 2) {
            limitLogged_ = false;
            DEVICE_LOG(LOG_INFO, QV_HERE,
                       "Device row " + std::to_string(row_ + 1) + " holds " + std::to_string(count_) +
                           " lines waiting. Its connections read again.");
        }
    }
    // Wakes all, because several connections may wait with blocks of different sizes; each checks
    // again whether its own fits.
    roomMade_.notify_all();
}

PendingRead::PendingRead() = default;

PendingRead::~PendingRead() { clear(); }

void PendingRead::shareLimit(std::shared_ptr<QueuedLines> limit) {
    std::lock_guard lock(mutex_);
    limit_ = std::move(limit);
}

void PendingRead::setLineEnds(std::function<bool(char)> endsLine) {
    std::lock_guard lock(mutex_);
    endsLine_ = std::move(endsLine);
}

bool PendingRead::handOff(std::string_view data, long lines, std::string_view location, std::string_view connectionName,
                          const std::function<bool()>& stopWaiting) {
    if (data.empty()) return true;
    std::shared_ptr<QueuedLines> limit;
    {
        std::lock_guard lock(mutex_);
        limit = limit_;
    }
    // Reserved before the block is queued, so that the poll cannot release lines that were not yet
    // counted.
    if (limit && !limit->reserve(lines, stopWaiting)) {
        DEVICE_LOG(
            LOG_WARNING, QV_HERE,
            "The connection stopped while waiting to queue " + std::to_string(lines) + " lines: they were dropped.");
        return false;
    }
    Block block;
    block.data.assign(data);
    block.lines = lines;
    block.location.assign(location.substr(0, kLocationLength));
    block.connectionName.assign(connectionName.substr(0, kConnectionNameLength));
    {
        std::lock_guard lock(mutex_);
        lines_ += lines;
        // The byte count changes under the mutex together with blocks_, but full() reads it
        // without the lock, so the poll can ask cheaply.
        bytes_.fetch_add(block.data.size(), std::memory_order_release);
        blocks_.push_back(std::move(block));
    }
    noteReadsQueued();
    return true;
}

int PendingRead::take(char* dest, int capacity, std::string* location, std::string* connectionName) {
    // One byte of capacity goes to the terminator, so a capacity of 1 could hold no data.
    if (!full() || capacity <= 1) return 0;
    long released = 0;
    std::shared_ptr<QueuedLines> limit;
    int n;
    {
        std::lock_guard lock(mutex_);
        if (blocks_.empty()) return 0;
        Block& block = blocks_.front();
        const size_t left = block.data.size() - block.taken;
        n = static_cast<int>(std::min(left, static_cast<size_t>(capacity - 1)));
        const char* from = block.data.data() + block.taken;
        // Data that does not fit is kept for the next take, cut behind a line end when there is one.
        if (static_cast<size_t>(n) < left) {
            // Searches backwards for the last line end that fits. "AB\rCD\rEF\r" with a capacity
            // of 9 has room for 8 bytes; the cut falls behind the second \r, 6 bytes go out and
            // "EF\r" stays. Without a line end, all that fits goes out.
            for (int i = n; i > 0; --i)
                if (endsLine_(from[i - 1])) {
                    n = i;
                    break;
                }
        }
        std::memcpy(dest, from, static_cast<size_t>(n));
        dest[n] = '\0';
        if (location) *location = block.location;
        if (connectionName) *connectionName = block.connectionName;
        block.taken += static_cast<size_t>(n);
        bytes_.fetch_sub(static_cast<size_t>(n), std::memory_order_release);
        // Lines count as waiting until their whole block is taken; a partial take releases none.
        if (block.taken >= block.data.size()) {
            released = block.lines;
            lines_ -= released;
            blocks_.pop_front();
            limit = limit_;
        }
    }
    if (limit && released > 0) limit->release(released);
    return n;
}

void PendingRead::append(std::string_view data) {
    if (data.empty()) return;
    {
        std::lock_guard lock(mutex_);
        // Packets join the last block, even one already taken in part, because taken is an offset
        // from its start. A block made here has a line count of 0, so using it up releases
        // nothing.
        if (blocks_.empty()) blocks_.emplace_back();
        blocks_.back().data.append(data);
        bytes_.fetch_add(data.size(), std::memory_order_release);
    }
    noteReadsQueued();
}

long PendingRead::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

// The waiting thread gives up only if its stopWaiting returns true, so whatever that reads must be
// set before this call.
void PendingRead::wake() {
    std::shared_ptr<QueuedLines> limit;
    {
        std::lock_guard lock(mutex_);
        limit = limit_;
    }
    if (limit) limit->wake();
}

void PendingRead::clear() {
    long released;
    std::shared_ptr<QueuedLines> limit;
    {
        std::lock_guard lock(mutex_);
        blocks_.clear();
        released = lines_;
        lines_ = 0;
        bytes_.store(0, std::memory_order_release);
        limit = limit_;
    }
    if (released > 0)
        DEVICE_LOG(LOG_WARNING, QV_HERE,
                   std::to_string(released) + " lines waiting for the poll were dropped with their connection.");
    // The row's other connections share this bound and would find less room if the dropped lines
    // stayed counted.
    if (limit && released > 0) limit->release(released);
}
