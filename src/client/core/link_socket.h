#pragma once
// The client's end of its connection to the server: a non-blocking TCP socket, spoken plain or
// over TLS, where every connect, send and receive has a deadline. The TLS session checks the
// server by its certificate's fingerprint (pinned by the caller), not by a certificate
// authority: the server makes its own certificate.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

struct addrinfo;
struct ssl_st;
struct ssl_ctx_st;

class LinkSocket {
public:
    using Deadline = std::chrono::steady_clock::time_point;
    enum class Status { Ok, Closed, Failed, TimedOut };

    // Looks a host name up as getaddrinfo does (a list freed with freeaddrinfo); getaddrinfo
    // itself when empty.
    using AddressLookup =
        std::function<int(const char* host, const char* service, const addrinfo* hints, addrinfo** found)>;

    LinkSocket();
    ~LinkSocket();
    LinkSocket(const LinkSocket&) = delete;
    LinkSocket& operator=(const LinkSocket&) = delete;

    // Resolves the address and connects to the first of its addresses that answers. The name
    // is looked up on a thread of its own: the wait for it ends at the deadline or at
    // cancel(), and a lookup given up ends in the background with its result dropped.
    [[nodiscard]] Status connectTo(const std::string& address, int port, Deadline deadline,
                                   const AddressLookup& lookup = {});
    // Starts TLS (1.2 or later) over the connection. The server's certificate (DER) is kept.
    [[nodiscard]] Status startTls(Deadline deadline);
    // The SHA-256 fingerprint of the server's certificate; empty without TLS.
    const std::string& serverFingerprint() const { return fingerprint_; }
    bool tls() const { return ssl_ != nullptr; }

    // Sends every byte.
    [[nodiscard]] Status sendAll(std::string_view bytes, Deadline deadline);
    // One receive of 1 to n bytes, appended to `out`.
    [[nodiscard]] Status receiveSome(std::string& out, size_t n, Deadline deadline);
    // Exactly n bytes, appended to `out`.
    [[nodiscard]] Status receiveExact(std::string& out, size_t n, Deadline deadline);

    // True when the server has shut the connection or it broke (a reset, or keep-alive probes
    // unanswered); nothing is read.
    bool peerGone() const;

    // Ends both directions at once: a send or receive another thread waits in fails; the
    // socket stays to be closed.
    void shutdown();
    // From any thread: every wait of the socket, now and later, ends at once as failed (a
    // connection attempt given up).
    void cancel();
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // What went wrong last, for the log.
    const std::string& lastError() const { return error_; }

private:
    // Waits until the socket is readable (or writable); Ok, TimedOut or Failed.
    Status wait(bool forWrite, Deadline deadline);
    // Waits until fd has one of the events; Ok, TimedOut, or Failed (also when cancelled).
    Status waitFor(int fd, short events, Deadline deadline);
    Status fail(const std::string& why);
    // The addresses of the name, or a failure (with found left null).
    Status resolve(const std::string& address, const std::string& service, Deadline deadline,
                   const AddressLookup& lookup, addrinfo*& found);

    int fd_ = -1;
    // Readable once cancelled.
    int cancelFd_ = -1;
    ssl_ctx_st* context_ = nullptr;
    ssl_st* ssl_ = nullptr;
    std::string fingerprint_;
    std::string error_;
};
