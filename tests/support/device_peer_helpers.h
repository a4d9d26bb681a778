#pragma once
// Loopback peers that play timing devices in the tests: a device that connects to a
// listening row, or one that listens for a row's outbound connection. Every wait has a
// deadline so that a failing test ends.

#include "core/settings.h"
#include "support/loopback_socket.h"

#include <chrono>
#include <string>
#include <string_view>

namespace qvtest {

// The open interface's bib read ("QVBI") of the bib at 10:00:00 plus the hundredths.
std::string openBibRead(int bib, int hundredths);

// Sets the first device row to listen for a device on TCP (device 40, lanes "2") on a free
// port of its own and the rows to start with the race ("Auto enable timer"); the port.
int listenOnFirstDeviceRow();

// The device rows and "Auto enable timer" as they were when it was made, put back when it goes.
class SavedDeviceRows {
public:
    SavedDeviceRows() : rows_(Settings.deviceRows), autoEnable_(Settings.autoEnableTimer) {}
    ~SavedDeviceRows() {
        Settings.deviceRows = rows_;
        Settings.autoEnableTimer = autoEnable_;
    }
    SavedDeviceRows(const SavedDeviceRows&) = delete;
    SavedDeviceRows& operator=(const SavedDeviceRows&) = delete;

private:
    decltype(Settings.deviceRows) rows_;
    bool autoEnable_;
};

class DevicePeer {
public:
    DevicePeer() = default;
    ~DevicePeer();
    DevicePeer(const DevicePeer&) = delete;
    DevicePeer& operator=(const DevicePeer&) = delete;

    // Connects to 127.0.0.1:port, retrying until the deadline (a listener may still be opening).
    bool connectTo(int port, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Listens on 127.0.0.1:port and waits for one connection.
    bool listenOn(int port);
    bool acceptOne(std::chrono::milliseconds deadline = std::chrono::seconds(10));

    bool send(std::string_view bytes);
    // Receives until the text holds `wanted` (everything received since the last call is
    // kept); the text received, or what came before the deadline.
    std::string receiveUntil(std::string_view wanted, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Everything that arrives within the time.
    std::string receiveFor(std::chrono::milliseconds time);
    // True when the other side closed (a receive gives 0) before the deadline.
    bool waitForClose(std::chrono::milliseconds deadline = std::chrono::seconds(10));
    void close();
    bool connected() const { return fd_ >= 0; }

private:
    // One receive of what has arrived before the end into pending_; false when nothing came.
    bool readSome(std::chrono::steady_clock::time_point end);

    int fd_ = -1;
    int listenFd_ = -1;
    std::string pending_;
};

}  // namespace qvtest
