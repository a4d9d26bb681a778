#pragma once
// The workstation's device reads on their way to the server: the poll of the device rows
// hands each read (or, for Scroll Lock, a time alone) to this one queue and goes on; the
// queue's worker takes what waits as a batch and stores it on the server, one "Results"
// request a read, in the order the reads came, on the link's clock connection (its
// readsLink), so that a box of a listing run waiting on the main link holds no read back; on
// the main link while the clock connection is missing or lost. A read the server did not
// take is logged and tried again until it is stored: after the others when the server
// refused it, first in line when the link failed; while no link is set (no race open, a lost
// connection) the reads wait for the next one. Reads never
// stay only on the workstation, and none is dropped without a word: a read the server
// declines for good (a runner the race does not hold, a negative time) goes with a notice
// saying why. Each read carries an id of this queue's own, so a read sent again after a lost
// link is stored once; the server's answer names the read it holds under the id, and a read
// answered with another is kept and sent again under a new id, with a notice.
//
// With the workstation's read journal open (workstation_reads.h) each read is appended to it
// ("kept") before it may go, and each read the server answered is noted there, so that what
// waits outlives the program. Reads pushed while the queue withholds (a poll of the device
// rows, whose blocks the journal holds until it starts afresh) wait until release(): the
// fresh journal keeps them instead of their blocks.

#include "racedb/results_store_interface.h"
#include "timing/journal_block.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TCPClient;

struct QueuedRead {
    std::string event;
    ResultsStore::ReadKind kind = ResultsStore::ReadKind::Finish;  // TimeOnly for Scroll Lock
    int record = 0;
    int time = 0;
    std::chrono::steady_clock::time_point queued{};
};

class DeviceReadQueue {
public:
    DeviceReadQueue();
    // Stops the worker; reads still waiting are logged, one line each.
    ~DeviceReadQueue();
    DeviceReadQueue(const DeviceReadQueue&) = delete;
    DeviceReadQueue& operator=(const DeviceReadQueue&) = delete;

    // The link the reads go on; null while there is none. Any thread but the worker's; returns
    // once the worker no longer uses the link set before.
    void setLink(TCPClient* link);
    // Any thread; never waits for the link.
    void push(QueuedRead read);
    // Reads not yet stored (withheld ones too).
    size_t waiting() const;
    // From now until release() the reads pushed wait; release() lets them go, after the
    // others (window thread).
    void withhold();
    void release();
    // True while a pushed read is withheld.
    bool withholds() const;
    // A read the journal kept, with its id, goes after the others.
    void restore(const JournalSentRead& read);
    // Every read goes without a word: the journal keeps them (a lost link, another race).
    void clear();
    // The reads not yet stored, withheld ones last, as journal records; the withheld ones alone.
    std::vector<std::string> records() const;
    std::vector<std::string> withheldRecords() const;
    // What the status bar counts: the event of the last read, the reads the server stored and
    // the reads handed to the queue (or restored, less those cleared), since the program started.
    struct Counts {
        std::string lastEvent;
        long stored = 0;
        long read = 0;
    };
    Counts counts() const;
    // Waits until every read was stored, or the deadline passes; true when none waits.
    bool drain(std::chrono::steady_clock::time_point deadline);
    // The pause before a read the server did not take is tried again.
    void setRetryDelay(std::chrono::milliseconds delay);
    // Told on the worker after each read the server stored (or answered as a duplicate).
    void setStoredHook(std::function<void(const QueuedRead&)> hook);

private:
    // A read and the id the queue gave it.
    struct Pending {
        QueuedRead read;
        std::string id;
    };
    // What became of a read sent: not taken now (tried again), stored (or answered as a
    // duplicate), dropped for good (refused, or a request it cannot carry; said why), or kept
    // under a new id, the old one standing for another read on the server.
    struct Sent {
        enum class Kind { NotTaken, Stored, Dropped, Renewed } kind = Kind::NotTaken;
        std::string id;  // Renewed: the new id
    };
    void run();
    Sent send(TCPClient& link, const Pending& pending);
    std::string renewedId(const std::string& id);
    static std::string record(const Pending& pending);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::deque<Pending> reads_;
    std::vector<Pending> withheld_;
    bool withholding_ = false;
    long generation_ = 0;  // one more at each clear()
    bool busy_ = false;    // the worker is sending on link_
    std::condition_variable idle_;
    TCPClient* link_ = nullptr;
    std::chrono::milliseconds retryDelay_{500};
    std::function<void(const QueuedRead&)> stored_;
    Counts counts_;
    const std::string idPrefix_;  // random, one per queue
    unsigned long long nextId_ = 0;
    bool stop_ = false;
    std::thread worker_;
};

// The workstation's one queue, made on first use.
DeviceReadQueue& deviceReadQueue();
// Program end: the worker stops and what still waits is logged.
void stopDeviceReadQueue();
