#pragma once
// DeviceTransport: how a device row's bytes reach the program, and its answers the device,
// whatever the device family: a serial port, the push buttons on a serial port's modem lines,
// a listener with the connections its devices open, one outbound connection, or the Winning
// Time box's packet listener with its command connection. The transport's threads hand data
// over; the poll takes it (take). Made as the row opens it (SerialIO::cominit, by its family,
// device_family.h) and stopped with it: its destructor ends its threads and closes it.

#include <memory>
#include <mutex>
#include <string>

class ListenThread;
class ListenWTThread;
class PBThread;
class PushRecords;
class SerialPort;
class TCPThread;
class WComm;

inline constexpr int kReadBufferSize = 10000;  // the row's buffer, the most one take brings

// What a take brought: count bytes in the row's buffer, and for TCP rows the delivering
// connection's location and connection name.
struct TakenRead {
    int count = 0;
    std::string location;
    std::string connectionName;
    TCPThread* connection = nullptr;  // valid until the next connection check
};

class DeviceTransport {
public:
    virtual ~DeviceTransport() = default;
    // Takes what waits into dest (capacity bytes, one kept for a terminator), terminated.
    virtual void take(TakenRead& taken, char* dest, int capacity) = 0;
    // True when a second take may give more at once: the transport queues lines per connection.
    virtual bool queuesLines() const { return false; }
    // Writes to the device; false when not all of it went (a TCP row writes nothing here).
    virtual bool write(const char* data, int n);
    // The serial line, for a file sent to the device; null for TCP rows.
    virtual std::shared_ptr<SerialPort> serialLine() const { return nullptr; }
    // The listener of a row whose devices connect in, and the outbound connection of a row
    // that connects out; null for other transports.
    virtual ListenThread* listener() const { return nullptr; }
    virtual TCPThread* outbound() const { return nullptr; }
};

// A serial port at the row's baud rate; stripParity clears the high bit of every byte taken.
class SerialLine : public DeviceTransport {
public:
    // The port is open (SerialPort::open) before the transport is made.
    SerialLine(std::shared_ptr<SerialPort> port, bool stripParity);
    ~SerialLine() override;
    void take(TakenRead& taken, char* dest, int capacity) override;
    bool write(const char* data, int n) override;
    std::shared_ptr<SerialPort> serialLine() const override { return port_; }

protected:
    std::shared_ptr<SerialPort> port_;
    bool stripParity_;
};

// The records of a push-button row: the push-button thread appends, the poll takes them.
class PushRecords {
public:
    // Appends one 5-byte record unless the row's buffer could not take it.
    void append(const unsigned char record[5]);
    // Moves what is waiting into dest (capacity bytes, one kept for a terminator); the count.
    int take(char* dest, int capacity);
    int count();

private:
    std::mutex mutex_;
    std::string records_;
};

// Push buttons on a serial port's modem lines: the push-button thread turns presses into
// records (push_button_thread.h), taken by the poll. The thread ends before the port closes.
class PushButtons : public SerialLine {
public:
    // Starts the thread over the open port; k is the push-button event (0: each line its own).
    PushButtons(std::shared_ptr<SerialPort> port, int k, bool newSwitch);
    // Over a thread already made (tests drive the modem lines themselves).
    PushButtons(std::unique_ptr<PBThread> thread, std::shared_ptr<PushRecords> records);
    ~PushButtons() override;
    void take(TakenRead& taken, char* dest, int capacity) override;

private:
    std::shared_ptr<PushRecords> records_;
    std::unique_ptr<PBThread> thread_;
};

// The listening socket of a row whose devices connect in, and the connections it accepted:
// the poll takes one connection's lines at a time, round robin.
class ConnectionListener : public DeviceTransport {
public:
    // Starts the listener.
    explicit ConnectionListener(std::unique_ptr<ListenThread> listener);
    ~ConnectionListener() override;
    void take(TakenRead& taken, char* dest, int capacity) override;
    bool queuesLines() const override { return true; }
    ListenThread* listener() const override { return listener_.get(); }

private:
    std::unique_ptr<ListenThread> listener_;
    int nextConnection_ = 0;
};

// One connection the row opened to its device (started).
class OutboundConnection : public DeviceTransport {
public:
    explicit OutboundConnection(std::shared_ptr<TCPThread> connection);
    ~OutboundConnection() override;
    void take(TakenRead& taken, char* dest, int capacity) override;
    bool queuesLines() const override { return true; }
    TCPThread* outbound() const override { return connection_.get(); }

private:
    std::shared_ptr<TCPThread> connection_;
};

// The Winning Time box on TCP: the box connects once per packet (the listener collects
// them), told where to by its command connection on port 20001, which is told "socketOFF"
// as the row stops.
class WinningTimeListener : public DeviceTransport {
public:
    // Starts the listener; the command connection has told the box where to send.
    WinningTimeListener(std::unique_ptr<WComm> command, std::unique_ptr<ListenWTThread> listener);
    ~WinningTimeListener() override;
    void take(TakenRead& taken, char* dest, int capacity) override;

private:
    std::unique_ptr<WComm> command_;
    std::unique_ptr<ListenWTThread> listener_;
};
