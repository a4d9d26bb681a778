#pragma once
// PendingRead: the queue through which a device connection thread hands received data to the
// thread that polls the device rows. The device thread queues whole lines, each block with
// the connection's location and connection name, and goes back to its socket at once; the
// poll takes the blocks in the order they came. The connections of one row share one bound
// on the lines waiting (QueuedLines): a connection that meets it waits, and the log says so,
// until the poll has taken enough; nothing is dropped.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

inline constexpr size_t kLocationLength = 24;
inline constexpr size_t kConnectionNameLength = 64;

// The lines waiting in the queues of one device row's connections, and the most that may wait.
class QueuedLines {
public:
    QueuedLines(long limit, int row);

    long limit() const { return limit_; }
    long count() const;
    // Device thread: counts `lines` more, first waiting while the row holds its limit (and
    // something waits, so that a block larger than the limit still goes). False, without
    // counting them, when stopWaiting() turned true first.
    bool reserve(long lines, const std::function<bool()>& stopWaiting);
    // Poll: the lines were taken.
    void release(long lines);
    // Wakes a device thread waiting for room (its connection is being stopped).
    void wake() { roomMade_.notify_all(); }

private:
    const long limit_;
    const int row_;
    mutable std::mutex mutex_;
    std::condition_variable roomMade_;
    long count_ = 0;
    bool limitLogged_ = false;
};

class PendingRead {
public:
    PendingRead();
    ~PendingRead();
    PendingRead(const PendingRead&) = delete;
    PendingRead& operator=(const PendingRead&) = delete;

    // Counts this queue's lines in the row's bound (before the connection starts).
    void shareLimit(std::shared_ptr<QueuedLines> limit);
    // The line ends of the connection's device family, where a take is cut (before the
    // connection starts); CR and LF until set.
    void setLineEnds(std::function<bool(char)> endsLine);

    // Device thread: queues data made of `lines` whole lines. Waits only while the row holds
    // its limit of lines; false when stopWaiting() turned true first (the data are then
    // dropped, and the log says how many lines).
    bool handOff(std::string_view data, long lines, std::string_view location, std::string_view connectionName,
                 const std::function<bool()>& stopWaiting);

    // Poll: when data waits, copies the oldest block's data (at most capacity - 1 bytes,
    // cut behind its last line end when there is one, so that a take holds whole lines; the
    // rest stays for the next take) into dest
    // with a terminator, its location and connection name into the strings when given, and
    // returns the count; 0 when nothing waits.
    int take(char* dest, int capacity, std::string* location = nullptr, std::string* connectionName = nullptr);

    // Appends to the last block without waiting or counting lines (a listener that collects
    // packets).
    void append(std::string_view data);

    // True while data waits.
    bool full() const { return bytes_.load(std::memory_order_acquire) != 0; }
    // Lines waiting.
    long lines() const;
    // Wakes a device thread waiting for room (its row is being stopped).
    void wake();
    // Drops what is waiting (the log says how many lines).
    void clear();

private:
    struct Block {
        std::string data;
        size_t taken = 0;
        long lines = 0;
        std::string location;
        std::string connectionName;
    };

    mutable std::mutex mutex_;
    std::deque<Block> blocks_;
    long lines_ = 0;
    std::atomic<size_t> bytes_{0};
    std::shared_ptr<QueuedLines> limit_;
    std::function<bool(char)> endsLine_ = [](char c) { return c == '\r' || c == '\n'; };
};
