/*
 * Plays the device's end of a TCP connection over loopback, with each wait for input bounded by
 * poll(). A connection comes from connectTo(), or from listenOn() followed by acceptOne(); either
 * way it lands in fd_, which sending and receiving share. Received bytes gather in pending_, and
 * the receive methods hand them out from there, so what arrived behind a wanted text stays for the
 * next call.
 */
#include "support/device_peer_helpers.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qvtest {

std::string openBibRead(int bib, int hundredths) {
    // Counted in hundredths of a second since midnight: 1234 gives 3601234, which prints as
    // 10:00:12.34.
    const int t = 3600000 + hundredths;
    char line[64];
    std::snprintf(line, sizeof line, "QVBI,%d,%02d:%02d:%02d.%02d\r\n", bib, t / 360000, t / 6000 % 60, t / 100 % 60,
                  t % 100);
    return line;
}

// Overwrites the global Settings and puts nothing back: a test that must leave them as they were
// makes a SavedDeviceRows first.
int listenOnFirstDeviceRow() {
    const int port = freeTcpPort();
    Settings.autoEnableTimer = true;
    DeviceRowSettings& line = Settings.deviceRows[0];
    line.device = 40;
    line.port = port;
    line.tcp = 1;
    line.lanes = "2";
    return port;
}

DevicePeer::~DevicePeer() {
    // close() ends the connection alone, so the listening socket is closed separately.
    close();
    if (listenFd_ >= 0) ::close(listenFd_);
}

bool DevicePeer::connectTo(int port, std::chrono::milliseconds deadline) {
    close();
    auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        // Each try takes a new socket, since one whose connect failed is not portably usable for
        // another.
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopbackAddress(port);
        if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            fd_ = s;
            return true;
        }
        ::close(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool DevicePeer::listenOn(int port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = loopbackAddress(port);
    return ::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listenFd_, 5) == 0;
}

bool DevicePeer::acceptOne(std::chrono::milliseconds deadline) {
    pollfd p{listenFd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(deadline.count())) != 1) return false;
    // Dropped only once a new connection is waiting: after a timeout the old one and its unread
    // bytes are still there.
    close();
    fd_ = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    return fd_ >= 0;
}

bool DevicePeer::send(std::string_view bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // The kernel may take part of the bytes, hence the loop; without MSG_NOSIGNAL a closed
        // connection would end the test program with SIGPIPE.
        ssize_t r = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (r <= 0) return false;
        sent += static_cast<size_t>(r);
    }
    return true;
}

bool DevicePeer::readSome(std::chrono::steady_clock::time_point end) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // A negative timeout would make poll() wait without end.
    if (left.count() <= 0 || fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
    char buffer[4096];
    ssize_t r = ::recv(fd_, buffer, sizeof buffer, 0);
    if (r <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(r));
    return true;
}

std::string DevicePeer::receiveUntil(std::string_view wanted, std::chrono::milliseconds deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    // Looks in pending_ before reading, so text left from an earlier call is found without
    // waiting.
    while (pending_.find(wanted) == std::string::npos && readSome(end)) {}
    std::string text;
    size_t at = pending_.find(wanted);
    if (at == std::string::npos) {
        text.swap(pending_);
    } else {
        // With "A;B" pending and ";" wanted, returns "A;" and keeps "B".
        text = pending_.substr(0, at + wanted.size());
        pending_.erase(0, at + wanted.size());
    }
    return text;
}

std::string DevicePeer::receiveFor(std::chrono::milliseconds time) {
    auto end = std::chrono::steady_clock::now() + time;
    while (readSome(end)) {}
    std::string text;
    text.swap(pending_);
    return text;
}

bool DevicePeer::waitForClose(std::chrono::milliseconds deadline) {
    auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || fd_ < 0) return fd_ < 0;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
        char buffer[4096];
        ssize_t r = ::recv(fd_, buffer, sizeof buffer, 0);
        // An error such as a reset counts as closed too; fd_ stays set, so connected() is still
        // true afterwards.
        if (r <= 0) return true;
        pending_.append(buffer, static_cast<size_t>(r));
    }
}

void DevicePeer::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Bytes of one connection must not be read as the next one's.
    pending_.clear();
}

}  // namespace qvtest
