#pragma once
// A sender thread: one worker that sends the messages handed to it, in order, from a bounded
// queue. Listing runs hand over a whole batch (one run's messages) and go on; the worker
// shows each recipient and the batch's outcome in the status text and logs every failure
// (by record number, never the address, number or text). It never shows a message box, so
// it never waits for the UI thread.
//
// The worker starts with the first batch. stop() ends it: after every waiting message was
// tried (flush), or after the message in hand with the rest dropped. A later batch starts it
// again (the next race).

#include "messaging/outgoing_messages.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct SenderBatch {
    // The listing that produced it, for the log.
    std::string source;
    std::vector<OutgoingMessage> messages;
    // Sends one message; called on the worker.
    std::function<SendOutcome(const OutgoingMessage&)> send;
    // The batch ends at its first failed message (the rest is not sent).
    bool stopAtFailure = false;
    // Messages refused before the batch was handed over (shown in its summary).
    int refused = 0;
    // Files of this batch (attachment copies), removed when it is done.
    std::vector<std::string> ownedFiles;
};

// Totals since the program started.
struct SenderCounts {
    long accepted = 0;  // handed over in batches
    long sent = 0;
    long failed = 0;
    long notSent = 0;  // after a failure ended their batch
    long dropped = 0;  // dropped by stop()
};

class SenderThread {
public:
    struct Names {
        const char* noun;      // "E-mail", "Text message"
        const char* doneText;  // "Done sending e-mail"
    };

    SenderThread(Names names, size_t capacity);
    // Drops what waits and ends the worker.
    ~SenderThread();
    SenderThread(const SenderThread&) = delete;
    SenderThread& operator=(const SenderThread&) = delete;

    enum class Submit { Ok, Full, Closing };
    // Takes the whole batch, or none of it when it would overfill the queue or the thread
    // is being stopped.
    [[nodiscard]] Submit submit(SenderBatch batch);
    // Messages handed over and not yet tried.
    size_t waiting() const;
    size_t capacity() const { return capacity_; }
    // Ends the worker and waits for it (see above); whileWaiting, when given, is called about
    // every 100 ms with the messages still waiting. The number of messages dropped.
    size_t stop(bool flush, const std::function<void(size_t)>& whileWaiting = {});
    SenderCounts counts() const;

private:
    void run();
    void runBatch(SenderBatch& batch);

    Names names_;
    size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<SenderBatch> queue_;
    size_t waiting_ = 0;
    bool stopping_ = false;
    bool drop_ = false;
    bool finished_ = false;
    SenderCounts counts_;
    std::thread thread_;
};
