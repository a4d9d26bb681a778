/*
 * Drives a serial line through termios: raw bytes, eight data bits, no parity, one stop bit, no
 * flow control. Opening first closes the old line, and the new descriptor goes into the atomic fd_
 * only once it is fully set up, so other methods find either a ready line or -1. Each transfer
 * loads fd_ once and works on that value. Reads return at once, while writes may wait up to a time
 * limit.
 */
#include "timing/serial_port.h"

#include "core/registry.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// B0 marks a speed that is not in the list, and openPath refuses it: 57600, for example, makes the
// open fail.
speed_t speedOf(int baud) {
    switch (baud) {
    case 150: return B150;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 115200: return B115200;
    default: return B0;
    }
}

constexpr int kWriteTimeoutMs = 1000;

}  // namespace

SerialPort::~SerialPort() { close(); }

// A non-empty registry value wins; otherwise port 1 becomes /dev/ttyUSB0, as the device names
// count from 0.
std::string SerialPort::devicePath(int port) {
    std::string path;
    std::string name = "Serial port " + std::to_string(port);
    if (openRegKey()) {
        readRegString(name.c_str(), path);
        closeRegKey();
    }
    if (path.empty()) path = "/dev/ttyUSB" + std::to_string(port - 1);
    return path;
}

bool SerialPort::open(int port, int baud, bool rtsOn) { return openPath(devicePath(port), baud, rtsOn); }

bool SerialPort::openPath(const std::string& path, int baud, bool rtsOn) {
    // Done before any check, so a failed open leaves the port closed, not on its former line.
    close();
    speed_t speed = speedOf(baud);
    if (speed == B0) return false;
    // O_NONBLOCK keeps the open from waiting for a carrier and lets reads return at once; O_NOCTTY
    // keeps the line from becoming the controlling terminal.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    termios tio{};
    // TIOCEXCL makes later opens of the same device fail for ordinary processes.
    if (!::isatty(fd) || ::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        ::close(fd);
        return false;
    }
    // Lines a pseudo-terminal does not have are left alone.
    int rts = TIOCM_RTS;
    ::ioctl(fd, rtsOn ? TIOCMBIS : TIOCMBIC, &rts);
    fd_ = fd;
    return true;
}

void SerialPort::close() {
    // The exchange hands the descriptor to one caller only, so two closes cannot both close it.
    int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
}

int SerialPort::read(char* buffer, int n) {
    const int fd = fd_.load();
    if (fd < 0 || n <= 0) return 0;
    ssize_t r;
    do {
        r = ::read(fd, buffer, static_cast<size_t>(n));
    } while (r < 0 && errno == EINTR);
    // No data, end of file and an error all come back as 0.
    return r > 0 ? static_cast<int>(r) : 0;
}

int SerialPort::write(const char* data, int n) {
    const int fd = fd_.load();
    if (fd < 0) return 0;
    int written = 0;
    // One deadline covers the whole write, not each piece: after 300 ms, a full output buffer is
    // waited on for at most 700 more. The result may therefore be less than n.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
    while (written < n) {
        ssize_t r = ::write(fd, data + written, static_cast<size_t>(n - written));
        if (r > 0) {
            written += static_cast<int>(r);
            continue;
        }
        if (r < 0 && errno != EAGAIN && errno != EINTR) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
    }
    return written;
}

// Reads the modem status lines, not data. On failure the caller's value is left unchanged.
bool SerialPort::read(unsigned& lines) {
    int status = 0;
    const int fd = fd_.load();
    if (fd < 0 || ::ioctl(fd, TIOCMGET, &status) != 0) return false;
    lines = 0;
    if (status & TIOCM_CTS) lines |= kModemCts;
    if (status & TIOCM_DSR) lines |= kModemDsr;
    if (status & TIOCM_RNG) lines |= kModemRing;
    if (status & TIOCM_CAR) lines |= kModemRlsd;
    return true;
}
