#pragma once
// The socket of one client connection: blocking receives with an optional deadline, whole
// sends, and a stop that another thread may call while the owner waits. The descriptor is
// closed only by the owner (close or destruction), so a stop never reaches a number that
// was given out again.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// True for a dotted IPv4 loopback address: a peer on this machine.
inline bool isLoopbackAddress(const std::string& dotted) { return dotted.compare(0, 4, "127.") == 0; }

class ConnectionSocket {
public:
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;
    enum class Result { Ok, Closed, Failed, TimedOut };

    explicit ConnectionSocket(int fd);
    ~ConnectionSocket();
    ConnectionSocket(const ConnectionSocket&) = delete;
    ConnectionSocket& operator=(const ConnectionSocket&) = delete;

    // One receive of at most `limit` bytes (the text received in `out`).
    Result receiveOnce(std::string& out, size_t limit, Deadline deadline = std::nullopt);
    // Exactly n bytes; Closed when the peer closed before they all came.
    Result receiveExact(char* buffer, size_t n, Deadline deadline = std::nullopt);
    // Sends every byte; false when the connection failed.
    bool sendAll(std::string_view bytes);
    // True when bytes are waiting to be read (or the peer closed) within the wait.
    bool readable(int waitMs);
    // Reads and drops what arrives until the socket has been quiet for quietMs; false when
    // data still flowed after maxMs or the connection ended. `dropped` counts the bytes.
    bool drainUntilQuiet(int quietMs, int maxMs, size_t& dropped);

    // Ends both directions: a receive or send of the owner returns. Any thread.
    void interrupt();
    void close();
    int fd() const;
    // The system error of the last failure (errno), 0 when none.
    int lastError() const { return lastError_; }

private:
    // Waits until the socket is readable or the deadline passes; Ok, TimedOut or Failed.
    Result waitReadable(Deadline deadline);

    mutable std::mutex mutex_;
    int fd_ = -1;
    int lastError_ = 0;
};
