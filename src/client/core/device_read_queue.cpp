#include "client/core/device_read_queue.h"

#include "client/core/results_requests.h"
#include "client/core/tcp_client.h"
#include "core/caught_job.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "racedb/read_journal.h"

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace op = protocol::results_op;

namespace {

std::string describe(const QueuedRead& r) {
    return (r.kind == ResultsStore::ReadKind::TimeOnly
                ? "time " + std::to_string(r.time)
                : "record " + std::to_string(r.record) + " at " + std::to_string(r.time)) +
           " of event \"" + r.event + "\"";
}

// Twelve hex digits from the system's random source: ids of two workstations never meet.
std::string randomIdPrefix() {
    std::random_device source;
    char text[16];
    std::snprintf(text, sizeof text, "%06x%06x", source() & 0xFFFFFFu, source() & 0xFFFFFFu);
    return text;
}

// The connection a read goes on: the link's clock connection while it lives.
TCPClient* roadOf(TCPClient& link) {
    TCPClient* reads = link.readsLink();
    return reads && reads->connected() ? reads : &link;
}

}  // namespace

DeviceReadQueue::DeviceReadQueue() : idPrefix_(randomIdPrefix()), worker_([this] { run(); }) {}

DeviceReadQueue::~DeviceReadQueue() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
    for (const Pending& p : reads_)
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 "Not stored on the server: " + describe(p.read));
}

void DeviceReadQueue::setLink(TCPClient* link) {
    {
        std::unique_lock lock(mutex_);
        link_ = link;
        idle_.wait(lock, [this] { return !busy_; });
    }
    wake_.notify_all();
}

std::string DeviceReadQueue::record(const Pending& p) {
    return encodeSentRead(JournalSentRead{p.read.event, static_cast<int>(p.read.kind), p.read.record, p.read.time, p.id, {}});
}

void DeviceReadQueue::push(QueuedRead read) {
    if (read.queued == std::chrono::steady_clock::time_point{}) read.queued = std::chrono::steady_clock::now();
    Pending pending;
    {
        std::lock_guard lock(mutex_);
        char serial[24];
        std::snprintf(serial, sizeof serial, "-%llx", ++nextId_);
        ++counts_.read;
        counts_.lastEvent = read.event;
        pending = Pending{std::move(read), idPrefix_ + serial};
        if (withholding_) {
            withheld_.push_back(std::move(pending));
            return;
        }
    }
    // Kept before it may go: its answer is noted after it.
    (void)keepInReadJournal(record(pending));
    {
        std::lock_guard lock(mutex_);
        reads_.push_back(std::move(pending));
    }
    wake_.notify_all();
}

size_t DeviceReadQueue::waiting() const {
    std::lock_guard lock(mutex_);
    return reads_.size() + withheld_.size();
}

void DeviceReadQueue::withhold() {
    std::lock_guard lock(mutex_);
    withholding_ = true;
}

bool DeviceReadQueue::withholds() const {
    std::lock_guard lock(mutex_);
    return !withheld_.empty();
}

void DeviceReadQueue::release() {
    {
        std::lock_guard lock(mutex_);
        withholding_ = false;
        for (Pending& p : withheld_) reads_.push_back(std::move(p));
        withheld_.clear();
    }
    wake_.notify_all();
}

void DeviceReadQueue::restore(const JournalSentRead& read) {
    QueuedRead queued{read.event, static_cast<ResultsStore::ReadKind>(read.kind), read.record, read.time,
                      std::chrono::steady_clock::now()};
    {
        std::lock_guard lock(mutex_);
        ++counts_.read;
        counts_.lastEvent = read.event;
        reads_.push_back(Pending{std::move(queued), read.id});
    }
    wake_.notify_all();
}

void DeviceReadQueue::clear() {
    std::lock_guard lock(mutex_);
    ++generation_;
    // Read and not stored: they count again once restored.
    counts_.read -= static_cast<long>(reads_.size() + withheld_.size());
    reads_.clear();
    withheld_.clear();
}

std::vector<std::string> DeviceReadQueue::records() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(reads_.size() + withheld_.size());
    for (const Pending& p : reads_) out.push_back(record(p));
    for (const Pending& p : withheld_) out.push_back(record(p));
    return out;
}

std::vector<std::string> DeviceReadQueue::withheldRecords() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(withheld_.size());
    for (const Pending& p : withheld_) out.push_back(record(p));
    return out;
}

DeviceReadQueue::Counts DeviceReadQueue::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

bool DeviceReadQueue::drain(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    return drained_.wait_until(lock, deadline, [this] { return reads_.empty() && withheld_.empty(); });
}

void DeviceReadQueue::setRetryDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    retryDelay_ = delay;
}

void DeviceReadQueue::setStoredHook(std::function<void(const QueuedRead&)> hook) {
    std::lock_guard lock(mutex_);
    stored_ = std::move(hook);
}

std::string DeviceReadQueue::renewedId(const std::string& id) {
    // The same new id every time: a read put back after a crash that came between the two
    // notes below gets the id it was stored under, and is not stored twice.
    if (id.size() < kSentReadIdLimit) return id + "r";
    std::lock_guard lock(mutex_);
    char serial[24];
    std::snprintf(serial, sizeof serial, "-%llx", ++nextId_);
    return idPrefix_ + serial;
}

DeviceReadQueue::Sent DeviceReadQueue::send(TCPClient& link, const Pending& pending) {
    const QueuedRead& r = pending.read;
    std::optional<std::string> request = protocol::resultsRequest(
        r.event, op::kStoreRead,
        {std::to_string(static_cast<int>(r.kind)), std::to_string(r.record), std::to_string(r.time), pending.id});
    if (!request) {
        // A name the request cannot carry never goes: said once, and not tried again.
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "Cannot be sent, not stored: " + describe(r));
        return {Sent::Kind::Dropped, {}};
    }
    // A reply that throws counts as a failed send (logged): the read waits for the next try.
    std::optional<protocol::StoredReadReply> replied;
    if (runCaught(QV_HERE, [&] { replied = resultsStoredRead(link, *request); })) return {};
    if (!replied) return {};
    const protocol::StoredReadReply answer = replied.value_or(protocol::StoredReadReply{});
    if (answer.answer < 0) {
        // Never stored, however often it is sent: the timer is told why, and it goes.
        NOTICE(LOG_ERROR, QV_HERE, "The server refused the %s: %s. It is not stored.",
               describe(r).c_str(), protocol::storedReadRefusalText(answer.answer).c_str());
        return {Sent::Kind::Dropped, {}};
    }
    if (answer.answer == 0 && answer.kind == static_cast<int>(r.kind) && answer.time == r.time && answer.record == 0 &&
        r.record > 0) {
        // Its runner was deleted after he was looked up: the server stored the read as the
        // unknown runner's, and the timer is told whom it named.
        NOTICE(LOG_WARNING, QV_HERE,
               "The server stored the %s as an unknown runner (0): record %d was deleted after the read was "
               "looked up.",
               describe(r).c_str(), r.record);
        return {Sent::Kind::Stored, {}};
    }
    if (answer.kind != static_cast<int>(r.kind) || answer.record != r.record || answer.time != r.time) {
        // The id stands for another read on the server: this one is not stored. It stays, and
        // goes again under a new id.
        NOTICE(LOG_WARNING, QV_HERE,
               "The server answered the %s with another read (record %d at %d). It is kept and sent again.",
               describe(r).c_str(), answer.record, answer.time);
        return {Sent::Kind::Renewed, renewedId(pending.id)};
    }
    if (answer.answer != 0)
        logWrite(LOG_INFO, QV_HERE, __LINE__,
                 "Already read at place " + std::to_string(answer.answer) + ": " + describe(r));
    return {Sent::Kind::Stored, {}};
}

void DeviceReadQueue::run() {
    std::unique_lock lock(mutex_);
    int failures = 0;
    while (!stop_) {
        // The reads go on the clock's connection, which no exchange of the windows holds (a
        // box of a listing run waits on the main link); on the main link while there is none.
        TCPClient* link = link_ ? roadOf(*link_) : nullptr;
        if (reads_.empty() || !link || !link->connected()) {
            drained_.notify_all();
            // A lost link is replaced by the next connection's: look again now and then.
            wake_.wait_for(lock, retryDelay_);
            continue;
        }
        // The batch: what waits now, in order; the rest of it waits behind a read not taken.
        TCPClient* const set = link_;
        const long generation = generation_;
        std::vector<Pending> batch(reads_.begin(), reads_.end());
        auto hook = stored_;
        busy_ = true;
        lock.unlock();
        size_t taken = 0;
        long stored = 0;
        Sent last;
        for (const Pending& p : batch) {
            last = send(*link, p);
            if (last.kind == Sent::Kind::NotTaken) break;
            if (last.kind == Sent::Kind::Renewed) {
                // Kept under its new id before the old one is let go.
                Pending renewed{p.read, last.id};
                (void)keepInReadJournal(record(renewed));
                (void)keepInReadJournal(encodeReadTaken(p.id));
                break;
            }
            ++taken;
            // The journal notes that the server has it (or that it never will).
            (void)keepInReadJournal(encodeReadTaken(p.id));
            if (last.kind == Sent::Kind::Stored) {
                ++stored;
                if (hook) hook(p.read);
            }
            // Another link is being set, or the reads went: the rest goes on that one, or not.
            std::lock_guard check(mutex_);
            if (link_ != set || generation_ != generation) break;
        }
        lock.lock();
        busy_ = false;
        idle_.notify_all();
        counts_.stored += stored;
        if (generation_ != generation) continue;
        reads_.erase(reads_.begin(), reads_.begin() + static_cast<std::ptrdiff_t>(taken));
        if (last.kind == Sent::Kind::Renewed) {
            if (!reads_.empty()) reads_.front().id = last.id;
            continue;
        }
        if (last.kind == Sent::Kind::NotTaken) {
            const QueuedRead& failed = batch[taken].read;
            if (failures++ % 20 == 0)
                logWrite(LOG_ERROR, QV_HERE, __LINE__,
                         "Failed to store on the server, tried again: " + describe(failed));
            // Refused by a server still there: the reads behind it go first. Over a failed
            // link every read waits in its place.
            if (link->connected() && reads_.size() > 1) {
                reads_.push_back(std::move(reads_.front()));
                reads_.pop_front();
            }
            wake_.wait_for(lock, retryDelay_, [this] { return stop_; });
        } else {
            failures = 0;
        }
    }
}

namespace {

std::mutex queueMutex;
std::unique_ptr<DeviceReadQueue> theQueue;

}  // namespace

DeviceReadQueue& deviceReadQueue() {
    std::lock_guard lock(queueMutex);
    if (!theQueue) theQueue = std::make_unique<DeviceReadQueue>();
    return *theQueue;
}

void stopDeviceReadQueue() {
    std::unique_ptr<DeviceReadQueue> queue;
    {
        std::lock_guard lock(queueMutex);
        queue = std::move(theQueue);
    }
}
