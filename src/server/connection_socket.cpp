#include "server/connection_socket.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

ConnectionSocket::ConnectionSocket(int fd) : fd_(fd) {}

ConnectionSocket::~ConnectionSocket() { close(); }

int ConnectionSocket::fd() const {
    std::lock_guard lock(mutex_);
    return fd_;
}

void ConnectionSocket::interrupt() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void ConnectionSocket::close() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

ConnectionSocket::Result ConnectionSocket::waitReadable(Deadline deadline) {
    const int fd = this->fd();
    if (fd < 0) return Result::Closed;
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
        r = ::recv(fd(), out.data(), limit, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
        lastError_ = errno;
        out.clear();
        return Result::Failed;
    }
    out.resize(static_cast<size_t>(r));
    return r == 0 ? Result::Closed : Result::Ok;
}

ConnectionSocket::Result ConnectionSocket::receiveExact(char* buffer, size_t n, Deadline deadline) {
    size_t got = 0;
    while (got < n) {
        Result ready = waitReadable(deadline);
        if (ready != Result::Ok) return ready;
        ssize_t r = ::recv(fd(), buffer + got, n - got, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            lastError_ = errno;
            return Result::Failed;
        }
        if (r == 0) return Result::Closed;
        got += static_cast<size_t>(r);
    }
    return Result::Ok;
}

bool ConnectionSocket::sendAll(std::string_view bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t r = ::send(fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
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
    pollfd p{fd(), POLLIN, 0};
    if (p.fd < 0) return false;
    int r;
    do {
        r = ::poll(&p, 1, waitMs);
    } while (r < 0 && errno == EINTR);
    return r > 0;
}

bool ConnectionSocket::drainUntilQuiet(int quietMs, int maxMs, size_t& dropped) {
    dropped = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
    char buffer[4096];
    while (readable(quietMs)) {
        ssize_t r = ::recv(fd(), buffer, sizeof buffer, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        dropped += static_cast<size_t>(r);
        if (std::chrono::steady_clock::now() > end) return false;
    }
    return true;
}
