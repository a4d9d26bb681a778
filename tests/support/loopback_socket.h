#pragma once
// Loopback TCP ports and connections for tests and benchmarks that talk to a listener of
// this program. Header only.

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace qvtest {

// The address of 127.0.0.1:port.
inline sockaddr_in loopbackAddress(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A port on 127.0.0.1 that is free right now, below the kernel's range of ephemeral ports:
// a port from that range can be taken as the local port of any outgoing connection (of this
// program or of a test program running beside it) before the test listens on it.
inline int freeTcpPort() {
    int low = 32768;
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        int a = 0, b = 0;
        if (std::fscanf(f, "%d %d", &a, &b) == 2 && a > 2048) low = a;
        std::fclose(f);
    }
    static std::atomic<unsigned> draw{static_cast<unsigned>(::getpid()) * 7919u + static_cast<unsigned>(::time(nullptr))};
    const int first = 1024 + (low - 1024) / 4;  // leave the well-known and low registered ports alone
    for (int attempt = 0; attempt < 200; ++attempt) {
        unsigned x = draw.fetch_add(0x9E3779B9u) * 2654435761u;
        const int port = first + static_cast<int>(x % static_cast<unsigned>(low - first));
        int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopbackAddress(port);
        const bool free = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        if (free) return port;
    }
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopbackAddress(0);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    return ntohs(a.sin_port);
}

// One attempt at a connection to 127.0.0.1:port, whose receives time out after 10 s; -1 when
// nothing listens.
inline int connectLoopback(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopbackAddress(port);
    timeval timeout{10, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// A listener on 127.0.0.1 that never accepts: connections complete in its backlog and then
// hear nothing. On the port given, or on a free one (port 0).
class SilentPeer {
public:
    explicit SilentPeer(int port = 0) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = loopbackAddress(port);
        socklen_t n = sizeof a;
        listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 16) == 0 &&
                     ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0;
        port_ = listening_ ? ntohs(a.sin_port) : 0;
    }
    ~SilentPeer() { close(); }
    SilentPeer(const SilentPeer&) = delete;
    SilentPeer& operator=(const SilentPeer&) = delete;
    bool listening() const { return listening_; }
    int port() const { return port_; }
    // Whether a connection waits in the backlog.
    bool reached() const {
        pollfd p{fd_, POLLIN, 0};
        return fd_ >= 0 && ::poll(&p, 1, 0) == 1;
    }
    // Its waiting connections are reset.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
    int port_ = 0;
    bool listening_ = false;
};

// The first IPv4 address of this machine that is not a loopback address; empty when none.
inline std::string otherLocalAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    std::string found;
    for (ifaddrs* i = list; i && found.empty(); i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
        if (std::string(text).rfind("127.", 0) != 0) found = text;
    }
    ::freeifaddrs(list);
    return found;
}

}  // namespace qvtest
