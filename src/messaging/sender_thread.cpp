/*
 * Runs queued message batches on one worker thread. submit adds a batch and starts the thread when
 * none is running; run takes batches in order and runBatch sends their messages one by one. stop
 * sets flags the worker reads, then joins it. The queue, flags and counts are shared under mutex_,
 * which is released while a message is being sent. Each accepted message ends up as sent, failed,
 * not sent or dropped, and leaves waiting_ in the same locked step.
 */
#include "messaging/sender_thread.h"

#include "core/caught_job.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "platform/crash_handler.h"
#include "messaging/status_text_plain.h"

#include <chrono>
#include <filesystem>
#include <optional>

namespace {

std::string recordText(int record) {
    return record > 0 ? "of record " + std::to_string(record) : "to the listing's addresses";
}

void addCount(std::string& text, int count, const char* what) {
    if (count == 0) return;
    text += ", " + std::to_string(count) + " " + what;
}

}  // namespace

SenderThread::SenderThread(Names names, size_t capacity) : names_(names), capacity_(capacity) {}

// Drops what still waits and joins the worker, since destroying a joinable std::thread ends the
// process.
SenderThread::~SenderThread() { (void)stop(false); }

SenderThread::Submit SenderThread::submit(SenderBatch batch) {
    std::lock_guard lock(mutex_);
    if (stopping_) return Submit::Closing;
    // A batch is taken whole or not at all: with capacity 20000 and 19990 waiting, 10 messages fit
    // and 11 are refused. The min keeps the unsigned subtraction from wrapping.
    if (batch.messages.size() > capacity_ - std::min(capacity_, waiting_)) return Submit::Full;
    waiting_ += batch.messages.size();
    counts_.accepted += static_cast<long>(batch.messages.size());
    queue_.push_back(std::move(batch));
    // True for the first batch and again after a stop, which moves the thread out.
    if (!thread_.joinable()) {
        finished_ = false;
        thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
    return Submit::Ok;
}

// Includes the message being sent, which is subtracted only after its outcome is known.
size_t SenderThread::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

SenderCounts SenderThread::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

size_t SenderThread::stop(bool flush, const std::function<void(size_t)>& whileWaiting) {
    std::thread worker;
    long droppedBefore = 0;
    {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) return 0;
        stopping_ = true;
        drop_ = !flush;
        droppedBefore = counts_.dropped;
        // Moved out so that the join happens without the lock; the worker needs mutex_ to finish
        // and would otherwise deadlock. A second stop meanwhile finds no thread and returns 0 at
        // once.
        worker = std::move(thread_);
        wake_.notify_all();
    }
    if (whileWaiting) {
        for (;;) {
            size_t left = 0;
            {
                std::lock_guard lock(mutex_);
                if (finished_) break;
                left = waiting_;
            }
            // Called without the lock, so the callback may itself ask for waiting() or counts().
            whileWaiting(left);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    worker.join();
    std::lock_guard lock(mutex_);
    // Reset only after the join, or the worker could miss the request and wait on. Until then
    // submit answers Closing; afterwards it can start a new thread.
    stopping_ = false;
    drop_ = false;
    return static_cast<size_t>(counts_.dropped - droppedBefore);
}

void SenderThread::run() {
    setThreadCrashHandlers();
    for (;;) {
        SenderBatch batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !queue_.empty() || stopping_; });
            // Stopping ends the loop only once the queue is empty. Dropped batches therefore still
            // pass through runBatch, which counts them and removes their files.
            if (queue_.empty()) break;
            batch = std::move(queue_.front());
            queue_.pop_front();
        }
        runBatch(batch);
    }
    std::lock_guard lock(mutex_);
    finished_ = true;
}

void SenderThread::runBatch(SenderBatch& batch) {
    const char* const kMethod = QV_HERE;
    const size_t total = batch.messages.size();
    logWrite(LOG_INFO, kMethod, __LINE__,
             std::string(names_.noun) + " messages of " + batch.source + ": " + std::to_string(total) + " to send, " +
                 std::to_string(batch.refused) + " refused");
    int sent = 0, failed = 0;
    size_t next = 0;
    bool dropped = false;
    while (next < total) {
        {
            // Checked before each message, so a send already under way is completed even when the
            // rest is dropped.
            std::lock_guard lock(mutex_);
            if (drop_) {
                dropped = true;
                break;
            }
        }
        const OutgoingMessage& message = batch.messages[next++];
        setStatusTextPlain(message.to);
        SendOutcome outcome;
        // An exception from send becomes a failed message with its text as reason and does not end
        // the thread.
        if (std::optional<std::string> failure = runCaught(kMethod, [&] { outcome = batch.send(message); }))
            outcome = {false, std::move(*failure)};
        {
            std::lock_guard lock(mutex_);
            --waiting_;
            ++(outcome.sent ? counts_.sent : counts_.failed);
        }
        if (outcome.sent) {
            ++sent;
            continue;
        }
        ++failed;
        logWrite(LOG_ERROR, kMethod, __LINE__,
                 std::string(names_.noun) + " " + recordText(message.record) + " not sent: " + outcome.reason);
        if (batch.stopAtFailure) break;
    }
    // next already counts the message just tried. If the second of 5 fails and stopAtFailure is
    // set, next is 2 and the 3 left are booked as not sent.
    const size_t left = total - next;
    if (left > 0) {
        std::lock_guard lock(mutex_);
        waiting_ -= left;
        (dropped ? counts_.dropped : counts_.notSent) += static_cast<long>(left);
    }
    std::error_code ignored;
    // Removed only after the last send, as messages may need the files until then; a failed
    // removal is ignored.
    for (const std::string& file : batch.ownedFiles) std::filesystem::remove(file, ignored);

    std::string summary = std::string(names_.doneText) + ": " + std::to_string(sent) + " sent";
    addCount(summary, batch.refused, "refused");
    addCount(summary, failed, "failed");
    addCount(summary, dropped ? 0 : static_cast<int>(left), "not sent after the failure");
    addCount(summary, dropped ? static_cast<int>(left) : 0, "dropped as the race closed");
    setStatusTextPlain(summary);
    logWrite(failed || left ? LOG_WARNING : LOG_INFO, kMethod, __LINE__, summary + " (" + batch.source + ")");
}
