/*
 * Moves bytes over one non-blocking socket and turns each would-block into a bounded poll.
 * connectTo() resolves and connects, startTls() may then wrap that socket, and the send and
 * receive methods pick the TLS or the plain path by whether ssl_ is set. Their waits end up in
 * waitFor(), which polls the wanted descriptor together with cancelFd_ and works out the time left
 * on each turn, so one deadline spans a whole call. fail() leaves the reason in error_. close()
 * drops the connection but does not undo a cancellation.
 */
#include "client/core/link_socket.h"

#include "core/protocol/certificate_fingerprint.h"
#include "platform/tls_socket_bio.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <thread>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The time left as a poll timeout, held between 0 and 60000 ms. With 90 s left it gives 60000 and
// waitFor() polls again for the rest; 0.4 ms is cut to 0. A past deadline also gives 0, since a
// negative timeout would make poll wait without end.
int millisecondsUntil(LinkSocket::Deadline deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60000));
}

// Reports the oldest queued OpenSSL error and drops the rest: entries left in the thread's queue
// could make SSL_get_error misjudge a later call. An empty queue gives the general text.
std::string tlsErrorText() {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "TLS error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// One name lookup, shared by the connect that waits for it and the thread that does it; the
// last of the two to let go frees what was found and not taken.
struct NameLookup {
    std::mutex mutex;
    int rc = 0;
    addrinfo* found = nullptr;
    // Readable once the lookup is done.
    int doneFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // A list is still here only if resolve() gave up before taking it; taking it leaves null.
    ~NameLookup() {
        if (found) ::freeaddrinfo(found);
        if (doneFd >= 0) ::close(doneFd);
    }
};

}  // namespace

LinkSocket::LinkSocket() : cancelFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LinkSocket::~LinkSocket() {
    close();
    if (cancelFd_ >= 0) ::close(cancelFd_);
}

void LinkSocket::cancel() {
    if (cancelFd_ < 0) return;
    // Nothing reads the counter back, so the descriptor stays readable and later waits fail too,
    // even after close() and a new connectTo().
    const uint64_t one = 1;
    // A counter that cannot overflow from one write: the write does not fail.
    [[maybe_unused]] const ssize_t written = ::write(cancelFd_, &one, sizeof one);
}

// May be called repeatedly, since each handle is reset once released; connectTo() and the
// destructor both rely on that. The TLS session goes before the descriptor it works on.
void LinkSocket::close() {
    if (ssl_) {
        SSL_free(ssl_);
        ssl_ = nullptr;
    }
    if (context_) {
        SSL_CTX_free(context_);
        context_ = nullptr;
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void LinkSocket::shutdown() {
    // The descriptor stays open, so its number cannot be reused for another file while a second
    // thread still polls it.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

LinkSocket::Status LinkSocket::fail(const std::string& why) {
    error_ = why;
    return Status::Failed;
}

LinkSocket::Status LinkSocket::wait(bool forWrite, Deadline deadline) {
    return waitFor(fd_, static_cast<short>(forWrite ? POLLOUT : POLLIN), deadline);
}

LinkSocket::Status LinkSocket::waitFor(int fd, short events, Deadline deadline) {
    for (;;) {
        const int timeout = millisecondsUntil(deadline);
        pollfd p[2] = {{fd, events, 0}, {cancelFd_, POLLIN, 0}};
        int r = ::poll(p, cancelFd_ >= 0 ? 2 : 1, timeout);
        // Tested first, so a cancellation wins over a ready socket. Without a cancelFd_ only one
        // entry is polled and p[1].revents keeps its initial 0.
        if (r > 0 && (p[1].revents & POLLIN)) return fail("cancelled");
        // An error or hang-up also ends the wait as Ok; the socket call that follows reports what
        // happened.
        if (r > 0) return Status::Ok;
        if (r == 0) {
            // Otherwise only the 60 s slice ran out, or poll woke slightly early, and the loop
            // goes on with the time left.
            if (timeout == 0 || std::chrono::steady_clock::now() >= deadline) {
                error_ = "no answer in time";
                return Status::TimedOut;
            }
            continue;
        }
        if (errno != EINTR) return fail(std::strerror(errno));
    }
}

LinkSocket::Status LinkSocket::resolve(const std::string& address, const std::string& service, Deadline deadline,
                                       const AddressLookup& lookup, addrinfo*& found) {
    found = nullptr;
    auto pending = std::make_shared<NameLookup>();
    if (pending->doneFd < 0) return fail("cannot wait for the address of " + address);
    try {
        // getaddrinfo cannot be interrupted, so the thread is detached. It holds copies and a
        // share of pending, nothing of this LinkSocket, and can therefore outlive both the call
        // and the object.
        std::thread([pending, address, service, lookup] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* list = nullptr;
            const int rc = lookup ? lookup(address.c_str(), service.c_str(), &hints, &list)
                                  : ::getaddrinfo(address.c_str(), service.c_str(), &hints, &list);
            // The result is stored before doneFd becomes readable, and the waiter takes the same
            // mutex before it looks.
            std::lock_guard lock(pending->mutex);
            pending->rc = rc;
            pending->found = rc == 0 ? list : nullptr;
            if (rc != 0 && list) ::freeaddrinfo(list);
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(pending->doneFd, &one, sizeof one);
        }).detach();
    } catch (const std::system_error&) {
        return fail("cannot look up " + address);
    }
    if (Status s = waitFor(pending->doneFd, POLLIN, deadline); s != Status::Ok) {
        // Only a time-out gets this text; a cancelled wait keeps its own.
        if (s == Status::TimedOut) error_ = "no address of " + address + " in time";
        return s;
    }
    std::lock_guard lock(pending->mutex);
    if (pending->rc != 0) return fail("cannot resolve " + address + ": " + gai_strerror(pending->rc));
    // The list now belongs to the caller, which must free it; the null left behind keeps
    // ~NameLookup from freeing it again.
    found = std::exchange(pending->found, nullptr);
    return found ? Status::Ok : fail("no address of " + address);
}

LinkSocket::Status LinkSocket::connectTo(const std::string& address, int port, Deadline deadline,
                                         const AddressLookup& lookup) {
    close();
    addrinfo* found = nullptr;
    if (Status s = resolve(address, std::to_string(port), deadline, lookup, found); s != Status::Ok) return s;
    // The outcome if no address yields a socket, as the loop skips those without setting a status.
    Status status = fail("no address of " + address);
    for (addrinfo* a = found; a; a = a->ai_next) {
        fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd_ < 0) continue;
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A server whose host went away is found by the keep-alive probes of the connection
        // within a few seconds of silence, even while a listing run computes for longer.
        const int idle = 1, interval = 1, probes = 2;
        ::setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
        ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
        ::setsockopt(fd_, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
        if (::connect(fd_, a->ai_addr, a->ai_addrlen) == 0) {
            status = Status::Ok;
            break;
        }
        if (errno == EINPROGRESS) {
            status = wait(true, deadline);
            if (status == Status::Ok) {
                // Writable only means that the attempt has ended; SO_ERROR tells how. A refused
                // port shows up here as ECONNREFUSED.
                int error = 0;
                socklen_t length = sizeof error;
                ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
                if (error == 0) break;
                status = fail(std::strerror(error));
            }
        } else {
            status = fail(std::strerror(errno));
        }
        ::close(fd_);
        fd_ = -1;
        // The addresses share one deadline, so after a time-out no time is left for the next.
        // Other failures move on to it.
        if (status == Status::TimedOut) break;
    }
    ::freeaddrinfo(found);
    return status;
}

LinkSocket::Status LinkSocket::startTls(Deadline deadline) {
    if (fd_ < 0) return fail("not connected");
    context_ = SSL_CTX_new(TLS_client_method());
    if (!context_) return fail(tlsErrorText());
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    // The server's certificate is its own: it is checked by its pinned fingerprint.
    SSL_CTX_set_verify(context_, SSL_VERIFY_NONE, nullptr);
    ssl_ = SSL_new(context_);
    if (!ssl_) return fail(tlsErrorText());
    // Its sends, the alerts a read may answer with among them, never raise SIGPIPE.
    BIO* bio = platform::newTlsSocketBio(fd_);
    if (!bio) return fail(tlsErrorText());
    // One BIO serves both directions. SSL_set_bio takes over its single reference, so SSL_free
    // releases it and it must not be freed here.
    SSL_set_bio(ssl_, bio, bio);
    // A record comes in one read, not its header and then its body.
    SSL_set_read_ahead(ssl_, 1);
    for (;;) {
        int r = SSL_connect(ssl_);
        if (r == 1) break;
        int e = SSL_get_error(ssl_, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            // A handshake step may need either direction, so the wait follows what OpenSSL asked
            // for.
            if (Status s = wait(e == SSL_ERROR_WANT_WRITE, deadline); s != Status::Ok) return s;
            continue;
        }
        return fail("TLS handshake failed: " + tlsErrorText());
    }
    X509* certificate = SSL_get1_peer_certificate(ssl_);
    if (!certificate) return fail("the server showed no certificate");
    // Left null so that i2d_X509 allocates the buffer, which is then released with OPENSSL_free.
    unsigned char* der = nullptr;
    int length = i2d_X509(certificate, &der);
    X509_free(certificate);
    if (length <= 0) return fail("the server's certificate cannot be read");
    fingerprint_ = protocol::certificateFingerprint(std::string_view(reinterpret_cast<char*>(der), length));
    OPENSSL_free(der);
    return Status::Ok;
}

LinkSocket::Status LinkSocket::sendAll(std::string_view bytes, Deadline deadline) {
    if (fd_ < 0) return fail("not connected");
    size_t sent = 0;
    while (sent < bytes.size()) {
        if (ssl_) {
            size_t written = 0;
            int r = SSL_write_ex(ssl_, bytes.data() + sent, bytes.size() - sent, &written);
            if (r == 1) {
                sent += written;
                continue;
            }
            int e = SSL_get_error(ssl_, r);
            if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
                // sent has not moved, so the retry passes the same pointer and length, as OpenSSL
                // requires after an unfinished write.
                if (Status s = wait(e == SSL_ERROR_WANT_WRITE, deadline); s != Status::Ok) return s;
                continue;
            }
            if (e == SSL_ERROR_ZERO_RETURN) return Status::Closed;
            return fail("send failed: " + tlsErrorText());
        }
        // MSG_NOSIGNAL makes a broken connection an EPIPE error instead of a SIGPIPE. The kernel
        // may take only part: if 600 of 1000 bytes go, the next send starts at offset 600.
        ssize_t r = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (r > 0) {
            sent += static_cast<size_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (Status s = wait(true, deadline); s != Status::Ok) return s;
            continue;
        }
        return fail(std::string("send failed: ") + std::strerror(errno));
    }
    return Status::Ok;
}

LinkSocket::Status LinkSocket::receiveSome(std::string& out, size_t n, Deadline deadline) {
    if (fd_ < 0) return fail("not connected");
    if (n == 0) return Status::Ok;
    const size_t before = out.size();
    // Room for the most that can come, trimmed afterwards. With 10 bytes in out and n = 100 it
    // grows to 110; if 30 arrive it shrinks to 40, and on failure it goes back to 10.
    out.resize(before + n);
    // What the session read ahead is taken at once; otherwise the socket is waited for first,
    // since a reply is mostly not there yet when its receive begins.
    bool ready = ssl_ && SSL_has_pending(ssl_) == 1;
    for (;;) {
        if (ssl_) {
            if (!ready) {
                if (Status s = wait(false, deadline); s != Status::Ok) {
                    out.resize(before);
                    return s;
                }
            }
            // Good for one read only: a WANT_READ, as after part of a record, then goes through
            // the wait above instead of spinning.
            ready = false;
            size_t got = 0;
            int r = SSL_read_ex(ssl_, out.data() + before, n, &got);
            if (r == 1) {
                out.resize(before + got);
                return Status::Ok;
            }
            int e = SSL_get_error(ssl_, r);
            if (e == SSL_ERROR_WANT_READ) continue;
            if (e == SSL_ERROR_WANT_WRITE) {
                if (Status s = wait(true, deadline); s != Status::Ok) {
                    out.resize(before);
                    return s;
                }
                // The read was held up by a write, so it is repeated at once; waiting for incoming
                // bytes first could stall, as none need be due.
                ready = true;
                continue;
            }
            out.resize(before);
            // A closing alert gives ZERO_RETURN; a connection that ends without one can show as
            // SYSCALL with nothing queued. Peeking leaves a queued error for tlsErrorText() below.
            if (e == SSL_ERROR_ZERO_RETURN || (e == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)) {
                error_ = "the server closed the connection";
                return Status::Closed;
            }
            return fail("receive failed: " + tlsErrorText());
        }
        ssize_t r = ::recv(fd_, out.data() + before, n, 0);
        if (r > 0) {
            out.resize(before + static_cast<size_t>(r));
            return Status::Ok;
        }
        if (r == 0) {
            out.resize(before);
            error_ = "the server closed the connection";
            return Status::Closed;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Unlike the TLS path, the plain one tries recv first and waits only when nothing is
            // there.
            if (Status s = wait(false, deadline); s != Status::Ok) {
                out.resize(before);
                return s;
            }
            continue;
        }
        out.resize(before);
        return fail(std::string("receive failed: ") + std::strerror(errno));
    }
}

LinkSocket::Status LinkSocket::receiveExact(std::string& out, size_t n, Deadline deadline) {
    // Counts what out already holds: with 10 bytes in and n = 100 the target is 110, and if 30
    // arrive the next receive asks for 70. No byte past the target is taken from the connection.
    // On failure the bytes received so far stay in out.
    const size_t target = out.size() + n;
    while (out.size() < target) {
        if (Status s = receiveSome(out, target - out.size(), deadline); s != Status::Ok) return s;
    }
    return Status::Ok;
}

bool LinkSocket::peerGone() const {
    if (fd_ < 0) return true;
    // Only POLLRDHUP has to be requested; poll reports the other three flags unasked. It is also
    // set when the server has closed its sending side while unread bytes remain.
    pollfd p{fd_, POLLRDHUP, 0};
    // A failed poll says nothing about the server, which then counts as still there.
    if (::poll(&p, 1, 0) < 0) return false;
    if (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return true;
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error != 0;
}
