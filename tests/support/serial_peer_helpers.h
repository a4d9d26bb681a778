#pragma once
// A pseudo-terminal pair that plays a serial timing device: the program opens the slave as
// serial port n (through the "Serial port n" setting); the test writes the device's bytes on
// the master and reads what the program sends.

#include <chrono>
#include <string>
#include <string_view>

namespace qvtest {

class SerialPeer {
public:
    SerialPeer();
    ~SerialPeer();
    SerialPeer(const SerialPeer&) = delete;
    SerialPeer& operator=(const SerialPeer&) = delete;

    const std::string& slavePath() const { return slave_; }
    // Points the setting "Serial port <port>" at the slave.
    void useAsPort(int port) const;

    void send(std::string_view bytes);
    // What the program wrote within the time.
    std::string receiveFor(std::chrono::milliseconds time);
    // Receives until the text holds `wanted` or the deadline passes.
    std::string receiveUntil(std::string_view wanted, std::chrono::milliseconds deadline = std::chrono::seconds(5));

private:
    // One read of what has arrived before the end; false when nothing came.
    bool readSome(std::string& into, std::chrono::steady_clock::time_point end);

    int master_ = -1;
    std::string slave_;
};

}  // namespace qvtest
