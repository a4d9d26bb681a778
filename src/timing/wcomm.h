#pragma once
// WComm: the timing devices' face of the platform's TCP socket (platform/tcp_socket.h), one
// socket at a time: a listening socket, a connected one, or one that a listener accepted.
// Its calls wait until they are done, as the device threads expect.
//
// Failures are returned, logged to the event log and traced to the debug log; nothing here
// shows a message box. System errors are reported as the Windows Sockets codes that the
// device texts and logs give (10054 connection reset ...).
//
// Stopping: another thread ends a blocked accept or receive with interrupt() (a shutdown of
// the socket); the owning thread then closes it.

#include "platform/tcp_socket.h"

#include <atomic>
#include <cstdint>
#include <string>

// Set-up failures.
inline constexpr int kErrAcceptFailed = -111002;
inline constexpr int kErrAddressInUse = -111004;
inline constexpr int kErrBindFailed = -111005;
inline constexpr int kErrListenFailed = -111006;
inline constexpr int kErrNoSocket = -111007;
inline constexpr int kErrSocketsStartup = -111008;
inline constexpr int kErrBadListenPort = -111009;

// Windows Sockets error codes.
enum WinsockError {
    WSA_EINTR = 10004,
    WSA_EBADF = 10009,
    WSA_EACCES = 10013,
    WSA_EFAULT = 10014,
    WSA_EINVAL = 10022,
    WSA_EMFILE = 10024,
    WSA_EWOULDBLOCK = 10035,
    WSA_ENOTSOCK = 10038,
    WSA_EADDRINUSE = 10048,
    WSA_EADDRNOTAVAIL = 10049,
    WSA_ENETDOWN = 10050,
    WSA_ENETUNREACH = 10051,
    WSA_ECONNABORTED = 10053,
    WSA_ECONNRESET = 10054,
    WSA_ENOBUFS = 10055,
    WSA_EISCONN = 10056,
    WSA_ENOTCONN = 10057,
    WSA_ESHUTDOWN = 10058,
    WSA_ETIMEDOUT = 10060,
    WSA_ECONNREFUSED = 10061,
    WSA_EHOSTUNREACH = 10065,
    WSA_NOTINITIALISED = 10093,
};

// The Windows Sockets code of a system errno value.
int winsockErrorOf(int errnoValue);
// The last socket error of the calling thread (0 when none), as a Windows Sockets code.
int lastSocketError();

class WComm {
public:
    // Creates a TCP socket.
    WComm();
    // Wraps a socket returned by an accept.
    explicit WComm(int acceptedSocket);
    // Closes a socket that is still open.
    ~WComm();
    WComm(const WComm&) = delete;
    WComm& operator=(const WComm&) = delete;

    // 0 or an error code; 0 at once when the socket is open.
    int createSocket();
    // Binds 0.0.0.0:port and listens (for devices a backlog of 50 connections); 0 or an error
    // code. After a failure the socket is closed, so that a later createSocket starts again.
    static constexpr int kDeviceBacklog = 50;
    int startServer(int port, int unused = 0, int backlog = kDeviceBacklog);
    // Blocks in accept, at most timeoutMs when it is not negative. The accepted socket (the
    // caller owns it), kAcceptTimedOut when the time ran out, or -1; name gets the peer's host
    // name (looked up before the call returns), or its dotted address when it has none or the
    // caller asks for the address.
    static constexpr int kAcceptTimedOut = -2;
    enum class PeerName { LookedUp, Address };
    int waitForClient(std::string& name, int timeoutMs = -1, PeerName peerName = PeerName::LookedUp);
    // True on failure.
    bool connectServer(const std::string& host, int port);
    bool reconnectServer();

    // Bytes sent or a negative value; sends until all n bytes are out.
    int sendBinary(const char* data, int n);
    int sendData(const std::string& text) { return sendBinary(text.data(), static_cast<int>(text.size())); }
    // Receives exactly n bytes (at most 1024 per receive); n, or -1 on an error or an early close.
    int recvBinary(char* buffer, int n);
    // One receive of at most size bytes into a buffer of size + 1: the count and a terminator,
    // 0 when the peer closed (the socket is then closed), -1 on an error, kReceiveTimedOut
    // when timeoutMs (when not negative) ran out with nothing received.
    static constexpr int kReceiveTimedOut = -2;
    int recvData(char* buffer, int size, int timeoutMs = -1);
    // sendData, then one receive of at most 128 bytes; empty on an error or close.
    void sendAndReceive(std::string& reply, const std::string& text);
    void receiveText(std::string& reply);
    // Sends a 4-byte little-endian size and the file's bytes (size 0 when it is missing,
    // empty or unreadable); looked for in the race folder, the program folder, then as given.
    void sendFileWithSize(const std::string& name);

    // 0 or a Windows Sockets error code; shuts the socket down first (both ways) so that a
    // blocked call of another thread returns.
    int closeConnection();
    // Wakes a blocked accept or receive of another thread without closing the socket.
    void interrupt();
    // True when a socket error was pending; logs it and closes the socket for lost
    // connections after a 1 s pause.
    bool GetError(const char* operation);
    // True when the last failed accept lost the connection (10004, 10053, 10054, 10093).
    bool isConnectionLost();

    int getSocket() const { return socket_.fd(); }
    bool isConnected() const { return connected_.load(); }
    const std::string& peerAddress() const { return peerAddress_; }
    int lastError() const { return lastError_; }

protected:
    std::atomic<bool> connected_{false};

private:
    void closeLeftOver(const char* method);

    platform::TcpSocket socket_;
    std::string peerAddress_;
    int serverPort_ = 0;
    std::string serverHost_;
    bool isServer_ = false;
    int lastError_ = 0;
    std::atomic<bool> socketOpen_{false};
};
