#include "platform/tcp_socket.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// Closes a descriptor without losing the errno of the failure that made the caller give it up.
void closeKeepingErrno(int fd) {
    const int error = errno;
    ::close(fd);
    errno = error;
}

}  // namespace

WaitResult waitForSocket(int fd, bool readable, bool writable, int timeoutMs) {
    pollfd p{};
    p.fd = fd;
    p.events = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
    for (;;) {
        int n = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
        if (n > 0) return WaitResult::Ready;
        if (n == 0) return WaitResult::TimedOut;
        if (errno != EINTR) return WaitResult::Failed;
    }
}

bool findLostPeerWithin(int fd, std::chrono::seconds within) {
    // The system takes at most 32767 s between probes.
    const int seconds = static_cast<int>(std::clamp<std::chrono::seconds::rep>(within.count(), 1, 32767));
    const int one = 1;
    const int idle = std::max(1, seconds / 2);
    const int interval = std::max(1, seconds / 6);
    // Probes enough to span the rest of the bound; the bound on unacknowledged bytes ends the
    // connection at the first unanswered probe past it, whatever the count.
    const int probes = std::max(1, (seconds - idle) / interval + 1);
    const unsigned int unacknowledgedMs = static_cast<unsigned int>(seconds) * 1000u;
    return ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one) == 0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0 &&
           ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledgedMs, sizeof unacknowledgedMs) == 0;
}

bool resolveIPv4(const std::string& host, in_addr& out) {
    size_t start = host.find_first_not_of(" \t");
    if (start == std::string::npos) return false;
    std::string name = host.substr(start);
    if (::inet_pton(AF_INET, name.c_str(), &out) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

TcpSocket::TcpSocket(int fd) : fd_(fd) {
    if (fd < 0) return;
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

TcpSocket::~TcpSocket() { close(); }

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : fd_(other.fd_.exchange(-1)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_.exchange(-1);
    }
    return *this;
}

TcpSocket::Status TcpSocket::connect(const std::string& host, uint16_t port, int timeoutMs) {
    close();
    in_addr address{};
    if (!resolveIPv4(host, address)) return Status::HostNotFound;
    return connect(address, port, timeoutMs);
}

TcpSocket::Status TcpSocket::connect(const in_addr& address, uint16_t port, int timeoutMs) {
    close();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Status::NoSocket;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr = address;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
        if (errno != EINPROGRESS) {
            closeKeepingErrno(fd);
            return Status::Failed;
        }
        WaitResult w = waitForSocket(fd, false, true, timeoutMs);
        int error = 0;
        socklen_t len = sizeof error;
        if (w == WaitResult::Ready && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
        if (w == WaitResult::TimedOut) error = ETIMEDOUT;
        if (w == WaitResult::Failed) error = errno;
        if (w != WaitResult::Ready || error != 0) {
            ::close(fd);
            errno = error;
            if (w == WaitResult::TimedOut) return Status::TimedOut;
            return w == WaitResult::Failed ? Status::WaitFailed : Status::Failed;
        }
    }
    fd_ = fd;
    return Status::Ok;
}

bool TcpSocket::open() {
    close();
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    fd_ = fd;
    return true;
}

TcpSocket::Status TcpSocket::bind(uint16_t port) {
    const int fd = fd_.load();
    if (fd < 0) {
        errno = EBADF;
        return Status::Failed;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? Status::Ok : Status::Failed;
}

TcpSocket::Status TcpSocket::listen(int backlog) {
    const int fd = fd_.load();
    if (fd < 0) {
        errno = EBADF;
        return Status::Failed;
    }
    return ::listen(fd, backlog) == 0 ? Status::Ok : Status::Failed;
}

TcpSocket::Status TcpSocket::accept(TcpSocket& accepted, int timeoutMs) {
    for (;;) {
        const int fd = fd_.load();
        if (fd < 0) {
            errno = EBADF;
            return Status::Failed;
        }
        WaitResult w = waitForSocket(fd, true, false, timeoutMs);
        if (w == WaitResult::TimedOut) return Status::TimedOut;
        if (w == WaitResult::Failed) return Status::WaitFailed;
        int connection = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection >= 0) {
            accepted = TcpSocket(connection);
            return Status::Ok;
        }
        // Woken for a connection that another waiter took, or by a signal: wait again.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Status::Failed;
    }
}

int TcpSocket::release() {
    std::lock_guard lock(closeMutex_);
    return fd_.exchange(-1);
}

TcpSocket::Status TcpSocket::sendAll(std::string_view bytes, int timeoutMs) {
    const int fd = fd_.load();
    if (fd < 0) {
        errno = EBADF;
        return Status::Failed;
    }
    while (!bytes.empty()) {
        WaitResult w = waitForSocket(fd, false, true, timeoutMs);
        if (w == WaitResult::TimedOut) return Status::TimedOut;
        if (w == WaitResult::Failed) return Status::WaitFailed;
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (n <= 0) return Status::Failed;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return Status::Ok;
}

TcpSocket::Status TcpSocket::receiveSome(char* buffer, size_t size, size_t& received, int timeoutMs) {
    received = 0;
    const int fd = fd_.load();
    if (fd < 0) {
        errno = EBADF;
        return Status::Failed;
    }
    for (;;) {
        WaitResult w = waitForSocket(fd, true, false, timeoutMs);
        if (w == WaitResult::TimedOut) return Status::TimedOut;
        if (w == WaitResult::Failed) return Status::WaitFailed;
        ssize_t n = ::recv(fd, buffer, size, 0);
        if (n > 0) {
            received = static_cast<size_t>(n);
            return Status::Ok;
        }
        if (n == 0) return Status::Closed;
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return Status::Failed;
    }
}

bool TcpSocket::shutdownBoth() {
    std::lock_guard lock(closeMutex_);
    const int fd = fd_.load();
    if (fd < 0) {
        errno = EBADF;
        return false;
    }
    return ::shutdown(fd, SHUT_RDWR) == 0;
}

void TcpSocket::shutdownSend() {
    std::lock_guard lock(closeMutex_);
    const int fd = fd_.load();
    if (fd >= 0) ::shutdown(fd, SHUT_WR);
}

bool TcpSocket::close() {
    std::lock_guard lock(closeMutex_);
    const int fd = fd_.exchange(-1);
    return fd < 0 || ::close(fd) == 0;
}

std::string TcpSocket::peerAddress() const {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = fd_.load();
    if (fd < 0 || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || peer.sin_family != AF_INET)
        return {};
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text)) return {};
    return text;
}

std::string TcpSocket::peerName() const {
    const std::string address = peerAddress();
    if (address.empty()) return {};
    std::string name = hostNameOf(address);
    return name.empty() ? address : name;
}

std::string hostNameOf(const std::string& dottedAddress) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    if (::inet_pton(AF_INET, dottedAddress.c_str(), &peer.sin_addr) != 1) return {};
    char host[NI_MAXHOST] = "";
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&peer), sizeof peer, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
        return {};
    return host;
}

}  // namespace platform
