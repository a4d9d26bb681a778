#pragma once
// The program's IPv4 TCP socket: connections out (mail, file transfer, listing destinations,
// timing devices), listening sockets and the connections they accept (timing devices).
// WComm, the timing devices' face with Windows Sockets codes, is built on it.
//
// The socket is non-blocking from the start; every wait is bounded by a time-out in
// milliseconds, -1 waiting until something happens (or another thread shuts the socket
// down). Writes never raise SIGPIPE. A call that fails with Status::Failed or
// Status::WaitFailed leaves the system's reason in errno.
//
// Threads: one thread owns the socket and closes it; others may send on it and shut it down
// (shutdownBoth) to end a wait. A close and another thread's shutdown are kept apart, so that
// a shutdown never reaches a descriptor that was closed and given out again.

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

enum class WaitResult { Ready, TimedOut, Failed };

// Waits until the socket is readable and/or writable (an error or hang-up counts as ready).
WaitResult waitForSocket(int fd, bool readable, bool writable, int timeoutMs);

// The IPv4 address of a dotted text or a host name; false when it cannot be found.
bool resolveIPv4(const std::string& host, in_addr& out);
// The host name of a dotted IPv4 address (a reverse look-up, as long as the system's resolver
// takes); empty when it has none.
std::string hostNameOf(const std::string& dottedAddress);

// Has the system find a connection's peer that went without a word (a machine switched off,
// its cable pulled, a switch restarting): keep-alive probes once nothing came for half of
// `within`, and at most `within` for what was sent to be acknowledged. A wait on the socket
// then wakes and a receive or send fails (ETIMEDOUT) about `within` after the peer was last
// heard, whether the connection was idle or had bytes on their way; a peer whose machine
// answers is never cut, however long its program stays silent. False when the system refused
// an option.
[[nodiscard]] bool findLostPeerWithin(int fd, std::chrono::seconds within);

class TcpSocket {
public:
    enum class Status {
        Ok,
        NoSocket,      // no socket could be created
        HostNotFound,  // the name gives no IPv4 address
        Failed,        // connect, send or recv failed (or the connection was refused)
        TimedOut,
        WaitFailed,  // poll itself failed
        Closed,      // the peer closed the connection
    };

    TcpSocket() = default;
    // Takes over a socket descriptor (one that accept gave out); it is made non-blocking.
    explicit TcpSocket(int fd);
    ~TcpSocket();
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Connects to host:port, waiting at most timeoutMs for the connection. Any open
    // connection is closed first; after a failure no socket is open.
    Status connect(const std::string& host, uint16_t port, int timeoutMs);
    Status connect(const in_addr& address, uint16_t port, int timeoutMs);

    // A new socket, not connected (any open one is closed first). False when none can be made.
    bool open();
    // Binds the open socket to the port on every local address (an address still in TIME_WAIT
    // may be used again).
    Status bind(uint16_t port);
    Status listen(int backlog);
    // Waits at most timeoutMs for a connection to the listening socket and accepts it into
    // `accepted`. A shut-down listening socket fails.
    Status accept(TcpSocket& accepted, int timeoutMs);
    // Hands the descriptor over without closing it; -1 when none is open.
    int release();

    // Sends all bytes, waiting at most timeoutMs for each chance to write.
    Status sendAll(std::string_view bytes, int timeoutMs);
    // Waits at most timeoutMs for data, then reads what is there (at most size bytes).
    Status receiveSome(char* buffer, size_t size, size_t& received, int timeoutMs);

    // Ends both directions; a thread blocked in a wait on this socket returns. Safe to call
    // from another thread while the owner waits (the descriptor stays open until close()).
    // False when there is no socket or the shutdown failed.
    bool shutdownBoth();
    // Ends the sending direction only (the peer reads the end of the data).
    void shutdownSend();
    // False when the close failed (the descriptor is given up all the same).
    bool close();

    bool isOpen() const { return fd_.load() >= 0; }
    int fd() const { return fd_.load(); }
    // The peer's dotted IPv4 address, or empty.
    std::string peerAddress() const;
    // The peer's host name, or its dotted address when it has none; empty when unknown.
    std::string peerName() const;

private:
    std::atomic<int> fd_{-1};
    std::mutex closeMutex_;
};

}  // namespace platform
