/*
 * Plays the device on the master end of a pseudo-terminal. Both receive calls repeat readSome
 * against one fixed end time, so a trickle of bytes cannot stretch the wait.
 */
#include "support/serial_peer_helpers.h"

#include "core/registry.h"

#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace qvtest {

SerialPeer::SerialPeer() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    // ptsname returns a buffer that a later call may overwrite; the string keeps a copy.
    slave_ = ::ptsname(master_);
    // Raw mode stops the terminal from echoing bytes, holding them back until a line ends, or
    // turning a carriage return into a newline.
    termios tio{};
    ::tcgetattr(master_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master_, TCSANOW, &tio);
}

SerialPeer::~SerialPeer() {
    if (master_ >= 0) ::close(master_);
}

void SerialPeer::useAsPort(int port) const {
    openRegKey();
    writeRegString(("Serial port " + std::to_string(port)).c_str(), slave_);
    closeRegKey();
}

void SerialPeer::send(std::string_view bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t r = ::write(master_, bytes.data() + sent, bytes.size() - sent);
        if (r <= 0) break;
        sent += static_cast<size_t>(r);
    }
    ::tcdrain(master_);
}

bool SerialPeer::readSome(std::string& into, std::chrono::steady_clock::time_point end) {
    // Rounded down to whole milliseconds, so less than 1 ms left counts as time up.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
    char buffer[1024];
    ssize_t r = ::read(master_, buffer, sizeof buffer);
    if (r <= 0) return false;
    into.append(buffer, static_cast<size_t>(r));
    return true;
}

std::string SerialPeer::receiveFor(std::chrono::milliseconds time) {
    std::string text;
    auto end = std::chrono::steady_clock::now() + time;
    while (readSome(text, end)) {}
    return text;
}

std::string SerialPeer::receiveUntil(std::string_view wanted, std::chrono::milliseconds deadline) {
    std::string text;
    auto end = std::chrono::steady_clock::now() + deadline;
    // The whole text is searched each time, so a match split over two reads is found. The result
    // may run on past it.
    while (text.find(wanted) == std::string::npos && readSome(text, end)) {}
    return text;
}

}  // namespace qvtest
