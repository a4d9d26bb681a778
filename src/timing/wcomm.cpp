#include "timing/wcomm.h"

#include "core/app_globals.h"
#include "core/debug_log.h"
#include "core/function_name.h"
#include "core/race_paths.h"
#include "core/status_text.h"
#include "timing/device_log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

namespace {

thread_local int tlsSocketError = 0;

void noteSocketError() { tlsSocketError = winsockErrorOf(errno); }

void pauseOneSecond() { std::this_thread::sleep_for(std::chrono::seconds(1)); }

std::string num(long long n) { return std::to_string(n); }

}  // namespace

int winsockErrorOf(int e) {
    switch (e) {
    case 0: return 0;
    case EINTR: return WSA_EINTR;
    case EBADF: return WSA_ENOTSOCK;
    case EACCES:
    case EPERM: return WSA_EACCES;
    case EFAULT: return WSA_EFAULT;
    case EINVAL: return WSA_EINVAL;
    case EMFILE:
    case ENFILE: return WSA_EMFILE;
    case EAGAIN: return WSA_EWOULDBLOCK;
    case ENOTSOCK: return WSA_ENOTSOCK;
    case EADDRINUSE: return WSA_EADDRINUSE;
    case EADDRNOTAVAIL: return WSA_EADDRNOTAVAIL;
    case ENETDOWN: return WSA_ENETDOWN;
    case ENETUNREACH: return WSA_ENETUNREACH;
    case ECONNABORTED: return WSA_ECONNABORTED;
    case ECONNRESET:
    case EPIPE: return WSA_ECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSA_ENOBUFS;
    case EISCONN: return WSA_EISCONN;
    case ENOTCONN: return WSA_ENOTCONN;
    case ESHUTDOWN: return WSA_ESHUTDOWN;
    case ETIMEDOUT: return WSA_ETIMEDOUT;
    case ECONNREFUSED: return WSA_ECONNREFUSED;
    case EHOSTUNREACH: return WSA_EHOSTUNREACH;
    default: return 10000 + e;
    }
}

int lastSocketError() { return tlsSocketError; }

WComm::WComm() {
    const bool made = socket_.open();
    const int error = errno;
    DebugLog("WComm socket:%d", socket_.fd());
    if (!made) {
        tlsSocketError = winsockErrorOf(error);
        DEVICE_LOG(LOG_ERROR, QV_HERE, "socket failed with error code " + num(tlsSocketError));
        return;
    }
    DEVICE_LOG(LOG_DEBUG, QV_HERE, "Socket created " + num(socket_.fd()));
    socketOpen_ = true;
}

WComm::WComm(int acceptedSocket) : socket_(acceptedSocket) { socketOpen_ = acceptedSocket >= 0; }

WComm::~WComm() = default;

void WComm::closeLeftOver(const char* method) {
    const int s = socket_.fd();
    if (s < 0) return;
    DEVICE_LOG(LOG_WARNING, method, "The socket is already created #" + num(s));
    if (!socket_.close()) {
        noteSocketError();
        DEVICE_LOG(LOG_WARNING, method, "Failed to closesocket error code " + num(tlsSocketError));
    }
}

int WComm::createSocket() {
    logMethodStart(QV_HERE, __LINE__);
    if (socketOpen_) return 0;
    closeLeftOver(QV_HERE);
    connected_ = false;
    if (!socket_.open()) {
        noteSocketError();
        DEVICE_LOG(LOG_ERROR, QV_HERE, "Failed to create socket error " + num(tlsSocketError));
        return kErrNoSocket;
    }
    DEVICE_LOG(LOG_DEBUG, QV_HERE, "Socket created " + num(socket_.fd()));
    connected_ = true;
    socketOpen_ = true;
    return 0;
}

int WComm::startServer(int port, int, int backlog) {
    isServer_ = true;
    int result = 0;
    if (socket_.bind(static_cast<uint16_t>(port)) != platform::TcpSocket::Status::Ok) {
        noteSocketError();
        int code = tlsSocketError;
        DEVICE_LOG(LOG_ERROR, QV_HERE, "bind failed with error code " + num(code));
        result = code == WSA_EADDRINUSE ? kErrAddressInUse : kErrBindFailed;
    } else if (socket_.listen(backlog) != platform::TcpSocket::Status::Ok) {
        noteSocketError();
        DEVICE_LOG(LOG_ERROR, QV_HERE, "listen failed with error code " + num(tlsSocketError));
        result = kErrListenFailed;
    }
    if (result != 0) {
        if (!socket_.close()) {
            noteSocketError();
            DEVICE_LOG(LOG_WARNING, QV_HERE, "Failed to closesocket error code " + num(tlsSocketError));
        }
        socketOpen_ = false;
        return result;
    }
    DEVICE_LOG(LOG_INFO, QV_HERE,
               "Server is listening on port " + num(port) + ". Socket " + num(socket_.fd()));
    return 0;
}

int WComm::waitForClient(std::string& name, int timeoutMs, PeerName peerName) {
    // A bounded wait is repeated by its caller: only an open-ended one is logged.
    if (timeoutMs < 0)
        DEVICE_LOG(LOG_INFO, QV_HERE, "Waiting for client to connect on socket " + num(socket_.fd()));
    platform::TcpSocket connection;
    const platform::TcpSocket::Status status = socket_.accept(connection, timeoutMs);
    if (status == platform::TcpSocket::Status::TimedOut) return kAcceptTimedOut;
    if (status != platform::TcpSocket::Status::Ok) {
        noteSocketError();
        lastError_ = tlsSocketError;
        DEVICE_LOG(LOG_ERROR, QV_HERE, "accept failed with error code " + num(lastError_));
        return -1;
    }
    std::string dotted = connection.peerAddress();
    if (dotted.empty()) {
        name.clear();
        return -1;
    }
    peerAddress_ = dotted;
    name = peerName == PeerName::LookedUp ? connection.peerName() : dotted;
    connected_ = true;
    return connection.release();
}

bool WComm::connectServer(const std::string& host, int port) {
    serverHost_ = host;
    serverPort_ = port;
    return reconnectServer();
}

bool WComm::reconnectServer() {
    setStatusText("Attempt to connect to %s, port %d", serverHost_.c_str(), serverPort_);
    in_addr address{};
    bool connected = false;
    if (!platform::resolveIPv4(serverHost_, address)) {
        // A name that does not resolve has no address to connect to.
        tlsSocketError = WSA_EADDRNOTAVAIL;
    } else if (socket_.connect(address, static_cast<uint16_t>(serverPort_), -1) == platform::TcpSocket::Status::Ok) {
        connected = true;
    } else {
        noteSocketError();
        // A failed attempt leaves no socket.
        socketOpen_ = false;
    }
    if (connected) {
        socketOpen_ = true;
        setStatusText("Connected to %s, port %d", serverHost_.c_str(), serverPort_);
        connected_ = true;
        return false;
    }
    GetError("reconnectServer");
    pauseOneSecond();
    connected_ = false;
    return true;
}

int WComm::sendBinary(const char* data, int n) {
    if (!data || n <= 0) return 0;
    if (socket_.sendAll(std::string_view(data, static_cast<size_t>(n)), -1) != platform::TcpSocket::Status::Ok) {
        noteSocketError();
        GetError("sendBinary");
        return -1;
    }
    if (deviceLogOn(LOG_DEBUG))
        logWrite(LOG_DEBUG, QV_HERE, __LINE__,
                 "Sent " + num(n) + " bytes of data: " + std::string(data, static_cast<size_t>(n)));
    return n;
}

int WComm::recvBinary(char* buffer, int n) {
    int got = 0;
    while (got < n) {
        size_t received = 0;
        auto status = socket_.receiveSome(buffer + got, static_cast<size_t>(std::min(1024, n - got)), received, -1);
        if (status == platform::TcpSocket::Status::Closed) {
            // The peer closed before the bytes arrived.
            connected_ = false;
            return -1;
        }
        if (status != platform::TcpSocket::Status::Ok) {
            noteSocketError();
            GetError("recvBinary");
            return -1;
        }
        got += static_cast<int>(received);
        if (deviceLogOn(LOG_DEBUG))
            logWrite(LOG_DEBUG, QV_HERE, __LINE__,
                     "Received " + num(static_cast<long long>(received)) + " bytes data" +
                         std::string(buffer, static_cast<size_t>(got)));
    }
    return got;
}

int WComm::recvData(char* buffer, int size, int timeoutMs) {
    size_t received = 0;
    auto status = socket_.receiveSome(buffer, static_cast<size_t>(std::max(size, 0)), received, timeoutMs);
    if (status == platform::TcpSocket::Status::TimedOut) {
        buffer[0] = '\0';
        return kReceiveTimedOut;
    }
    if (status == platform::TcpSocket::Status::Closed) {
        closeConnection();
        connected_ = false;
        return 0;
    }
    if (status != platform::TcpSocket::Status::Ok) {
        noteSocketError();
        GetError("recvData");
        return -1;
    }
    buffer[received] = '\0';
    return static_cast<int>(received);
}

void WComm::sendAndReceive(std::string& reply, const std::string& text) {
    sendData(text);
    receiveText(reply);
}

void WComm::receiveText(std::string& reply) {
    char buffer[129];
    int n = recvData(buffer, 128);
    reply.assign(n > 0 ? buffer : "", n > 0 ? static_cast<size_t>(n) : 0);
}

void WComm::sendFileWithSize(const std::string& name) {
    std::string path = raceFolder + name;
    DebugLog("Try to send: %s", path.c_str());
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        path = homePath + name;
        DebugLog("Couldn't find it. Try %s", path.c_str());
        f = std::fopen(path.c_str(), "rb");
    }
    if (!f) {
        path = name;
        DebugLog("Couldn't find it. Try %s", path.c_str());
        f = std::fopen(path.c_str(), "rb");
    }
    uint32_t size = 0;
    std::vector<char> bytes;
    if (!f) {
        DebugLog("File %s doesn't exist. Send back 0", name.c_str());
    } else {
        std::fseek(f, 0, SEEK_END);
        long length = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        if (length <= 0) {
            DebugLog("File %s is zero length. Send back 0", name.c_str());
        } else {
            DebugLog("File size: %d", static_cast<int>(length));
            bytes.resize(static_cast<size_t>(length));
            if (std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size()) {
                size = static_cast<uint32_t>(length);
            } else {
                DebugLog("Had problem. Tell client we don't have file");
                bytes.clear();
            }
        }
        std::fclose(f);
    }
    unsigned char header[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                               static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    sendBinary(reinterpret_cast<const char*>(header), 4);
    if (size) sendBinary(bytes.data(), static_cast<int>(size));
}

int WComm::closeConnection() {
    if (!socketOpen_.exchange(false) || !socket_.isOpen()) return 0;
    // A listening socket's shutdown only wakes a blocked accept; it is not an error when it fails.
    if (!socket_.shutdownBoth() && !isServer_ && errno != ENOTCONN) {
        noteSocketError();
        DEVICE_LOG(LOG_WARNING, QV_HERE, "Failed to shutdown error code " + num(tlsSocketError));
    }
    if (!socket_.close()) {
        noteSocketError();
        DEVICE_LOG(LOG_WARNING, QV_HERE, "Failed to closesocket error code " + num(tlsSocketError));
        return tlsSocketError;
    }
    return 0;
}

void WComm::interrupt() { socket_.shutdownBoth(); }

bool WComm::GetError(const char* operation) {
    int code = tlsSocketError;
    if (code == 0) return false;
    tlsSocketError = 0;
    DEVICE_LOG(LOG_ERROR, QV_HERE,
               std::string(operation) + " failed with error code " + num(code) + " socket " + num(socket_.fd()));
    bool close = false;
    switch (code) {
    case WSA_ENOTSOCK:
        DebugLog("%s:No sock", operation);
        connected_ = false;
        close = true;
        break;
    case WSA_ECONNABORTED:
        DebugLog("%s:Connection aborted", operation);
        connected_ = false;
        close = true;
        break;
    case WSA_ECONNRESET:
        DebugLog("%s:Connection reset", operation);
        connected_ = false;
        close = true;
        break;
    case WSA_EISCONN: DebugLog("%s:Already connected", operation); break;
    case WSA_ENOTCONN:
        DebugLog("%s:Not connected", operation);
        connected_ = false;
        close = true;
        break;
    case WSA_ETIMEDOUT: DebugLog("%s:Timed out", operation); break;
    case WSA_ECONNREFUSED:
        DebugLog("%s: Connection refused", operation);
        close = true;
        break;
    default: DebugLog("%s:Receive error: %d", operation, code); break;
    }
    if (close) {
        pauseOneSecond();
        closeConnection();
    }
    return true;
}

bool WComm::isConnectionLost() {
    switch (lastError_) {
    case WSA_EINTR:
    case WSA_ECONNABORTED:
    case WSA_ECONNRESET:
    case WSA_NOTINITIALISED: socketOpen_ = false; return true;
    default: return false;
    }
}
