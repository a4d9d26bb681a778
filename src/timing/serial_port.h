#pragma once
// A serial port of a device row: port n is the device named by the setting "Serial port n"
// (a text value of the program's key; default /dev/ttyUSB<n-1>), opened exclusively, raw,
// 8 data bits, no parity, one stop bit. Reads return at once with what has arrived.

#include <atomic>
#include <string>

// Modem status lines of a port (the push-button lines).
enum ModemLine : unsigned {
    kModemCts = 1u << 0,
    kModemDsr = 1u << 1,
    kModemRing = 1u << 2,
    kModemRlsd = 1u << 3,  // carrier detect
};

// Reads the modem status lines; the push-button thread polls it.
class ModemLines {
public:
    virtual ~ModemLines() = default;
    // False when the lines cannot be read (the port is closed or has none).
    virtual bool read(unsigned& lines) = 0;
};

class SerialPort : public ModemLines {
public:
    SerialPort() = default;
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // The device path of port n.
    static std::string devicePath(int port);

    // Opens port n at the rate (one of the supported rates); rtsOn raises RTS, otherwise it
    // is dropped. False when the device cannot be opened, is in use or refuses the settings.
    bool open(int port, int baud, bool rtsOn);
    bool openPath(const std::string& path, int baud, bool rtsOn);
    void close();
    bool isOpen() const { return fd_.load() >= 0; }

    // What has arrived, at most n bytes; 0 when nothing has (or on an error).
    int read(char* buffer, int n);
    // Writes all bytes (waiting at most a second for the line); the count written.
    int write(const char* data, int n);

    bool read(unsigned& lines) override;

private:
    // Other threads (push buttons, file senders) use the port while the poll may close it.
    std::atomic<int> fd_{-1};
};
