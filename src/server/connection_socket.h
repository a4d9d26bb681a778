#pragma once
// The socket of one client connection: blocking receives with an optional deadline, whole
// sends, and a stop that another thread may call while the owner waits. The connection is
// spoken plain, or over TLS once startTls has run. The descriptor is
// closed only by the owner (close or destruction), so a stop never reaches a number that
// was given out again.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <string_view>

struct ssl_st;
struct ssl_ctx_st;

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
    // True when the peer has closed its side of the connection, or the connection failed;
    // never waits.
    bool peerGone() const;
    // Reads and drops what arrives until the socket has been quiet for quietMs; false when
    // data still flowed after maxMs or the connection ended. `dropped` counts the bytes.
    bool drainUntilQuiet(int quietMs, int maxMs, size_t& dropped);

    // The first byte the client sends, left unread (0x16 opens a TLS handshake); nullopt when
    // none came before the deadline or the connection ended.
    std::optional<unsigned char> peekFirstByte(Deadline deadline);
    // The server's side of a TLS handshake within the deadline; false (and logged by the
    // caller) when it failed. Receives and sends go through TLS from here on.
    [[nodiscard]] bool startTls(ssl_ctx_st* context, Deadline deadline);
    bool tls() const { return ssl_ != nullptr; }
    // The longest wait for the rest of a TLS record that has begun to arrive (as a whole, not
    // byte by byte), and for the peer to take bytes sent to it. A peer slower than that is
    // cut off (slowPeer).
    void setPieceWait(std::chrono::milliseconds wait) { pieceWait_ = wait; }
    bool slowPeer() const { return slowPeer_; }

    // Ends both directions: a receive or send of the owner returns. Any thread.
    void interrupt();
    // Ends the receiving direction only: a receive of the owner returns (closed), sends still
    // go out. Any thread.
    void stopReceiving();
    void close();
    int fd() const;
    // The system error of the last failure (errno), 0 when none.
    int lastError() const { return lastError_; }

private:
    // Waits until the socket is readable or the deadline passes; Ok, TimedOut or Failed.
    Result waitReadable(Deadline deadline);
    // One read or write of the connection, through TLS when it is on: the byte count, 0 when
    // the peer closed, -1 on failure (errno set; EINTR to try again). The rest of a record
    // is waited for until the piece wait or the deadline, whichever ends first.
    ssize_t readSome(char* buffer, size_t n, Deadline deadline);
    ssize_t writeSome(const char* bytes, size_t n);
    // The end of a wait for a piece of the connection's traffic.
    std::chrono::steady_clock::time_point pieceEnd(Deadline deadline) const;
    // Waits until the socket can be read (or written) before the end; false at the end (the
    // peer is then cut off as slow) or on an error.
    bool waitUntil(bool write, std::chrono::steady_clock::time_point end);
    // Bytes the session holds already: decrypted, or read ahead and not yet decrypted.
    bool pending() const;

    mutable std::mutex mutex_;
    int fd_ = -1;
    int lastError_ = 0;
    ssl_st* ssl_ = nullptr;
    std::chrono::milliseconds pieceWait_{30000};
    bool slowPeer_ = false;
    // The session failed: no closing alert is sent on it. The owner's alone.
    bool tlsBroken_ = false;
};
