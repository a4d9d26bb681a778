#pragma once
// TCPThread: one TCP timing-device connection, accepted by a row's listener or opened
// outbound by the row. Its Runner has the device family speak its protocol over it (the
// family's runConnection, device_family.h; the protocols are in protocols/, tcp_protocols.h),
// and it queues whole lines of reads for the poll in its PendingRead slot, without waiting for
// the poll unless the row's bound of waiting lines is reached. It names no protocol.
//
// A connection ends when its peer closes, a receive fails, its row stops it (requestStop)
// or the receiving switch of the process is turned off.

#include "timing/device_thread.h"
#include "timing/location_events.h"
#include "timing/pending_read.h"
#include "timing/wcomm.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

struct MyLapsConnectonInformation;

inline constexpr int kReceiveBufferSize = 4096;
inline constexpr size_t kConnectionHostLength = 48;

class TCPThread : public DeviceThread, public WComm, public std::enable_shared_from_this<TCPThread> {
public:
    // Outbound: connects at once (see isConnected()).
    TCPThread(const std::string& host, int port, int device, int event);
    // Over a socket that a listener accepted.
    TCPThread(int acceptedSocket, int device, int event);
    ~TCPThread() override;

    // The process-wide receiving switch: on at start; off ends every connection's receiving.
    static void StartTheReceivingLoop();
    static void StopTheReceivingLoop(int count);
    static bool receivingLoopsEnabled();

    // Ends this connection: its loops end, a wait on its slot ends, its socket is shut down.
    void requestStop();
    bool stopRequested() const { return stopRequested_.load(); }

    std::string GetStatusAsString() const { return statusText(GetStatus()); }
    PendingRead& slot() { return slot_; }
    // Counts the lines this connection queues in its row's bound (before Start).
    void shareQueueLimit(std::shared_ptr<QueuedLines> limit);
    // True while the peer has closed the connection and lines it sent have not all reached
    // the poll: they wait in the slot or in the socket.
    bool closedWithLinesLeft() const;
    int device() const { return device_; }
    int event() const { return event_; }

    // The address an outbound connection went to, or the peer's host name.
    void setHostAddress(const std::string& address);
    std::string hostAddress() const;
    // The location or event name the protocol gave last (shown in the connections list).
    std::string location() const;

    // The poll's note that this connection's invalid-time box was shown.
    bool negativeTimeShown = false;

protected:
    int Run() override;

private:
    int Runner();

public:
    // ---- What a family's protocol uses (protocols/) ----
    // Receiving goes on while the switch is on and nobody stopped this connection.
    bool receiving() const;
    // One receive into buffer(): the count, 0 when the peer closed, -1 on an error,
    // WComm::kReceiveTimedOut when timeoutMs (when not negative) ran out first.
    int receive(int timeoutMs = -1);
    const char* buffer() const { return buffer_; }
    // Queues the data (whole lines) for the poll; false when the connection stopped while
    // waiting for room in the row's bound.
    bool handOff(std::string_view data);
    // Hands off the whole lines of carry + data and keeps the unfinished last line for the
    // next receive; a line that fills a whole receive is dropped up to its end.
    bool handOffLines(std::string_view data);
    // The device as a location question names it: "the J-chip connection from <host>". A
    // location's event is asked for without waiting (location_events.h): the connection goes
    // on reading while the question is open.
    std::string questionDevice() const;
    void setLocation(std::string_view text);
    // The connection id the device gave (sent with each block of reads).
    void setConnectionName(std::string_view id);

private:
    // The line ends of the device family's decoder (endsLine of device_decoder.h), for the
    // connection and its queue's takes.
    void learnLineEnds();
    bool endsLine(char c) const { return lineEnds_[static_cast<unsigned char>(c)]; }

    int device_;
    int event_;
    PendingRead slot_;
    std::atomic<bool> stopRequested_{false};
    mutable std::mutex textMutex_;
    std::string hostAddress_;
    std::string location_;
    std::string connectionName_;
    std::string carry_;
    bool droppingLine_ = false;
    std::array<bool, 256> lineEnds_{};
    char buffer_[kReceiveBufferSize + 1];
};
