#pragma once
// One FTP control connection (RFC 959) that logs in, changes folder and stores files.
// Every data connection is passive and every transfer binary, so files arrive byte for
// byte. An upload counts as done only when the server confirms it (226 or 250).
// Operations return true on failure, as the session expects.

#include "platform/tcp_socket.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class FtpClient {
public:
    enum TransferType { FTP_BINARY = 1, FTP_ASCII = 2 };

    FtpClient() = default;
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Connects to the host's FTP port and reads the greeting (it must be 220).
    bool open(const std::string& host);
    // USER and, unless the server signs in without one, PASS; true unless the server
    // confirmed the login.
    bool login(const std::string& user, const std::string& password);
    // CWD; true when the server refused it.
    bool cwd(const std::string& directory);
    // STOR of one file under the name after its last '/'.
    bool put(const std::string& localPath);
    // "quit" and close.
    void quit();

    // From another thread: ends every wait at once and refuses new connections.
    void abort();

    bool isConnected() const { return connected_ != 0; }
    // The last reply, as the server sent it.
    const std::string& lastReply() const { return reply_; }

    // The control port (21); tests move it to their own server.
    static void setControlPortForTesting(uint16_t port);

private:
    bool sendCommand(const std::string& line);
    int readReply();
    bool openDataConnection(platform::TcpSocket& data);
    bool enterPassive(uint16_t& port);
    void closeSocket(platform::TcpSocket& socket);
    bool sendFile(FILE* file, platform::TcpSocket& data);

    std::string reply_;    // the last reply
    std::string pending_;  // bytes received after it
    std::string passiveAddress_;
    std::string passivePort_;
    int connected_ = 0;
    bool passive_ = true;
    platform::TcpSocket control_;
    platform::TcpSocket data_;
    TransferType transferType_ = FTP_BINARY;
    std::mutex socketMutex_;
    std::atomic<bool> aborted_{false};
};
