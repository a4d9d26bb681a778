#include "server/connection_socket.h"

#include "platform/tls_socket_bio.h"

#include <algorithm>
#include <cerrno>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Waits until the socket can be read (or written); false at the end of the wait or on an error.
bool waitSocket(int fd, bool write, int ms) {
    pollfd p{fd, static_cast<short>(write ? POLLOUT : POLLIN), 0};
    int r;
    do {
        r = ::poll(&p, 1, ms);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

// TLS waits for the socket: for more of a record, or for room to send (a non-blocking
// socket's "try again" may also come as a system error).
bool wantsMore(int sslError, int error) {
    return sslError == SSL_ERROR_WANT_READ || sslError == SSL_ERROR_WANT_WRITE ||
           (sslError == SSL_ERROR_SYSCALL && (error == EAGAIN || error == EWOULDBLOCK));
}

}  // namespace

ConnectionSocket::ConnectionSocket(int fd) : fd_(fd) {
    // A reply goes out in several writes (its TLS records, a whole store's two arrays): none
    // waits for the workstation to acknowledge the one before (up to 40 ms each).
    const int one = 1;
    if (fd_ >= 0) ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

ConnectionSocket::~ConnectionSocket() { close(); }

int ConnectionSocket::fd() const {
    std::lock_guard lock(mutex_);
    return fd_;
}

void ConnectionSocket::interrupt() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void ConnectionSocket::stopReceiving() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RD);
}

void ConnectionSocket::close() {
    std::lock_guard lock(mutex_);
    // A TLS session ends with its closing alert: the workstation reads the end of the
    // connection after a last answer ("NAK|...", "ERROR: ...") as the server's, not as a cut.
    // The socket does not block, so the alert goes out now or never.
    if (ssl_ && !tlsBroken_) {
        (void)SSL_shutdown(ssl_);
        ERR_clear_error();
    }
    if (ssl_) SSL_free(ssl_);
    ssl_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool ConnectionSocket::pending() const { return ssl_ && SSL_has_pending(ssl_) == 1; }

std::chrono::steady_clock::time_point ConnectionSocket::pieceEnd(Deadline deadline) const {
    const auto end = std::chrono::steady_clock::now() + pieceWait_;
    return deadline && *deadline < end ? *deadline : end;
}

bool ConnectionSocket::waitUntil(bool write, std::chrono::steady_clock::time_point end) {
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now);
        pollfd p{fd(), static_cast<short>(write ? POLLOUT : POLLIN), 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r > 0) return true;
        if (r < 0 && errno != EINTR) return false;
    }
    // The peer kept a record (or the bytes sent) waiting past the end: it is cut off, and every
    // later receive or send fails at once.
    slowPeer_ = true;
    interrupt();
    errno = ETIMEDOUT;
    return false;
}

ssize_t ConnectionSocket::readSome(char* buffer, size_t n, Deadline deadline) {
    if (!ssl_) return ::recv(fd(), buffer, n, 0);
    // The rest of a record is waited for as a whole, not byte by byte.
    const auto end = pieceEnd(deadline);
    for (;;) {
        size_t got = 0;
        if (SSL_read_ex(ssl_, buffer, n, &got) == 1) return static_cast<ssize_t>(got);
        const int e = SSL_get_error(ssl_, 0);
        const int error = errno;
        ERR_clear_error();
        if (e == SSL_ERROR_ZERO_RETURN) return 0;
        if (e == SSL_ERROR_SYSCALL && error == 0) {
            tlsBroken_ = true;
            return 0;
        }
        if (wantsMore(e, error)) {
            if (waitUntil(e == SSL_ERROR_WANT_WRITE, end)) continue;
            tlsBroken_ = true;
            if (slowPeer_) return -1;
        }
        tlsBroken_ = true;
        errno = e == SSL_ERROR_SYSCALL ? error : EPROTO;
        return -1;
    }
}

ssize_t ConnectionSocket::writeSome(const char* bytes, size_t n) {
    // The peer takes what is sent within the wait, or the connection ends.
    const auto end = pieceEnd(std::nullopt);
    if (!ssl_) {
        for (;;) {
            const ssize_t r = ::send(fd(), bytes, n, MSG_NOSIGNAL);
            if (r >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return r;
            if (!waitUntil(true, end)) return -1;
        }
    }
    for (;;) {
        size_t written = 0;
        if (SSL_write_ex(ssl_, bytes, n, &written) == 1) return static_cast<ssize_t>(written);
        const int e = SSL_get_error(ssl_, 0);
        const int error = errno;
        ERR_clear_error();
        if (wantsMore(e, error)) {
            if (waitUntil(e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_SYSCALL, end)) continue;
            tlsBroken_ = true;
            if (slowPeer_) return -1;
        }
        tlsBroken_ = true;
        errno = e == SSL_ERROR_SYSCALL ? error : EPROTO;
        return -1;
    }
}

std::optional<unsigned char> ConnectionSocket::peekFirstByte(Deadline deadline) {
    if (waitReadable(deadline) != Result::Ok) return std::nullopt;
    unsigned char byte = 0;
    ssize_t r;
    do {
        r = ::recv(fd(), &byte, 1, MSG_PEEK);
    } while (r < 0 && errno == EINTR);
    if (r != 1) return std::nullopt;
    return byte;
}

bool ConnectionSocket::startTls(ssl_ctx_st* context, Deadline deadline) {
    const int fd = this->fd();
    if (fd < 0 || !context) return false;
    // Its sends, the alerts a read may answer with among them, never raise SIGPIPE.
    SSL* ssl = SSL_new(context);
    BIO* bio = ssl ? platform::newTlsSocketBio(fd) : nullptr;
    if (!bio) {
        ERR_clear_error();
        if (ssl) SSL_free(ssl);
        lastError_ = EPROTO;
        return false;
    }
    SSL_set_bio(ssl, bio, bio);
    // A record comes in one read, not its header and then its body; what is read ahead
    // counts as pending.
    SSL_set_read_ahead(ssl, 1);
    // The socket does not block: the handshake waits for each step within the deadline.
    const auto end = deadline.value_or(std::chrono::steady_clock::now() + std::chrono::seconds(10));
    for (;;) {
        const int r = SSL_accept(ssl);
        if (r == 1) break;
        const int e = SSL_get_error(ssl, r);
        ERR_clear_error();
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if ((e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE) || left.count() <= 0 ||
            !waitSocket(fd, e == SSL_ERROR_WANT_WRITE, static_cast<int>(left.count()))) {
            SSL_free(ssl);
            lastError_ = EPROTO;
            return false;
        }
    }
    std::lock_guard lock(mutex_);
    ssl_ = ssl;
    return true;
}

ConnectionSocket::Result ConnectionSocket::waitReadable(Deadline deadline) {
    const int fd = this->fd();
    if (fd < 0) return Result::Closed;
    if (pending()) return Result::Ok;
    for (;;) {
        int timeout = -1;
        if (deadline) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return Result::TimedOut;
            timeout = static_cast<int>(std::min<long long>(left.count(), 60000));
        }
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, timeout);
        if (r > 0) return Result::Ok;
        if (r < 0 && errno != EINTR) {
            lastError_ = errno;
            return Result::Failed;
        }
    }
}

ConnectionSocket::Result ConnectionSocket::receiveOnce(std::string& out, size_t limit, Deadline deadline) {
    out.clear();
    Result ready = waitReadable(deadline);
    if (ready != Result::Ok) return ready;
    out.resize(limit);
    ssize_t r;
    do {
        r = readSome(out.data(), limit, deadline);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        lastError_ = errno;
        out.clear();
        return slowPeer_ ? Result::TimedOut : Result::Failed;
    }
    out.resize(static_cast<size_t>(r));
    return r == 0 ? Result::Closed : Result::Ok;
}

ConnectionSocket::Result ConnectionSocket::receiveExact(char* buffer, size_t n, Deadline deadline) {
    size_t got = 0;
    while (got < n) {
        Result ready = waitReadable(deadline);
        if (ready != Result::Ok) return ready;
        ssize_t r = readSome(buffer + got, n - got, deadline);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            lastError_ = errno;
            return slowPeer_ ? Result::TimedOut : Result::Failed;
        }
        if (r == 0) return Result::Closed;
        got += static_cast<size_t>(r);
    }
    return Result::Ok;
}

bool ConnectionSocket::sendAll(std::string_view bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t r = writeSome(bytes.data() + sent, bytes.size() - sent);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            lastError_ = errno;
            return false;
        }
        sent += static_cast<size_t>(r);
    }
    return true;
}

bool ConnectionSocket::readable(int waitMs) {
    if (pending()) return true;
    pollfd p{fd(), POLLIN, 0};
    if (p.fd < 0) return false;
    int r;
    do {
        r = ::poll(&p, 1, waitMs);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

bool ConnectionSocket::peerGone() const {
    pollfd p{fd(), POLLRDHUP, 0};
    if (p.fd < 0) return true;
    int r;
    do {
        r = ::poll(&p, 1, 0);
    } while (r < 0 && errno == EINTR);
    return r > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool ConnectionSocket::drainUntilQuiet(int quietMs, int maxMs, size_t& dropped) {
    dropped = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    char buffer[4096];
    while (readable(quietMs)) {
        ssize_t r = readSome(buffer, sizeof buffer, std::nullopt);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        dropped += static_cast<size_t>(r);
        if (std::chrono::steady_clock::now() > end) return false;
    }
    return true;
}
