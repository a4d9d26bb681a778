#pragma once
// A small IPv4 TCP client socket for the mail and file-transfer clients. The socket is
// non-blocking from the start; every wait is bounded by a time-out in milliseconds.
// Writes never raise SIGPIPE.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class WaitResult { Ready, TimedOut, Failed };

// Waits until the socket is readable and/or writable (an error or hang-up counts as ready).
WaitResult waitForSocket(int fd, bool readable, bool writable, int timeoutMs);

// The IPv4 address of a dotted text or a host name; false when it cannot be found.
bool resolveIPv4(const std::string& host, in_addr& out);

// Blocks SIGPIPE on the calling thread for the life of the object, and drops a SIGPIPE that
// a write raised meanwhile. For writes that cannot pass MSG_NOSIGNAL (TLS libraries).
class SigpipeGuard {
public:
    SigpipeGuard();
    ~SigpipeGuard();
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    bool wasPending_ = false;
    bool blocked_ = false;
};

class TcpSocket {
public:
    enum class Status {
        Ok,
        NoSocket,      // no socket could be created
        HostNotFound,  // the name gives no IPv4 address
        Failed,        // connect, send or recv failed (or the connection was refused)
        TimedOut,
        WaitFailed,    // poll itself failed
        Closed,        // the peer closed the connection
    };

    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Connects to host:port, waiting at most timeoutMs for the connection. Any open
    // connection is closed first.
    Status connect(const std::string& host, uint16_t port, int timeoutMs);
    Status connect(const in_addr& address, uint16_t port, int timeoutMs);

    // Sends all bytes, waiting at most timeoutMs for each chance to write.
    Status sendAll(std::string_view bytes, int timeoutMs);
    // Waits at most timeoutMs for data, then reads what is there (at most size bytes).
    Status receiveSome(char* buffer, size_t size, size_t& received, int timeoutMs);

    // Ends both directions; a thread blocked in a wait on this socket returns. Safe to call
    // from another thread while the owner waits (the descriptor stays open until close()).
    void shutdownBoth();
    // Ends the sending direction only (the peer reads the end of the data).
    void shutdownSend();
    void close();

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The peer's dotted IPv4 address, or empty.
    std::string peerAddress() const;

private:
    int fd_ = -1;
};

}  // namespace platform
