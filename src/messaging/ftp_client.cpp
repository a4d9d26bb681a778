/*
 * Drives an FTP server over one control connection and opens a fresh passive data connection for
 * each upload. Commands go out through sendCommand and their answers come back through readReply,
 * which keeps surplus bytes in pending_ for its next call. The caller opens, logs in, may change
 * folder, stores files and quits, in that order and on one thread. abort is meant for a second
 * thread, so socketMutex_ guards the moments when a socket is installed, shut down or closed.
 */
#include "messaging/ftp_client.h"

#include "core/debug_log.h"
#include "core/sounds.h"
#include "platform/file_access.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int kConnectTimeoutMs = 30'000;
// A server that stops answering ends the wait after this long.
constexpr int kReplyTimeoutMs = 120'000;
constexpr size_t kReplyLimit = 65'536;
constexpr size_t kFileBlock = 65'536;

std::atomic<uint16_t> controlPort{21};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the first complete reply in text (through its final line end), or 0.
size_t completeReplyLength(const std::string& text) {
    size_t firstEnd = text.find('\n');
    if (firstEnd == std::string::npos) return 0;
    // A hyphen after the code opens a multi-line reply. In "220-Hi\r\n220 Ready\r\n" the first
    // line ends at index 7, the closing line starts at 8, and the result is 19.
    bool multiLine = text.size() >= 4 && isDigit(text[0]) && isDigit(text[1]) && isDigit(text[2]) && text[3] == '-';
    if (!multiLine) return firstEnd + 1;
    // The last line starts with the same three digits and a space.
    size_t lineStart = firstEnd + 1;
    for (;;) {
        size_t end = text.find('\n', lineStart);
        // The closing line has not fully arrived; readReply receives more and scans again from the
        // start.
        if (end == std::string::npos) return 0;
        if (text.compare(lineStart, 3, text, 0, 3) == 0 && lineStart + 3 < text.size() &&
            (text[lineStart + 3] == ' ' || text[lineStart + 3] == '\r' || text[lineStart + 3] == '\n'))
            return end + 1;
        lineStart = end + 1;
    }
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// A line break inside an argument would end the command early and make the server read the rest as
// another command, so login, cwd and put refuse such text.
bool hasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

void FtpClient::setControlPortForTesting(uint16_t port) { controlPort.store(port); }

FtpClient::~FtpClient() {
    closeSocket(data_);
    closeSocket(control_);
}

void FtpClient::closeSocket(platform::TcpSocket& socket) {
    std::lock_guard lock(socketMutex_);
    socket.close();
}

// aborted_ is set before the lock is taken and is not cleared again. A connection being set up is
// therefore either already installed and shut down here, or dropped by the check its installer
// makes under the same lock. Closing the sockets is left to closeSocket.
void FtpClient::abort() {
    aborted_ = true;
    std::lock_guard lock(socketMutex_);
    control_.shutdownBoth();
    data_.shutdownBoth();
}

bool FtpClient::sendCommand(const std::string& line) {
    return control_.sendAll(line, kReplyTimeoutMs) == platform::TcpSocket::Status::Ok;
}

// Gives the three-digit code of the next reply and leaves its text in reply_. A failed or
// timed-out receive, an oversized reply or a malformed code gives 999, which open, login, cwd,
// enterPassive and put all treat as a failure.
int FtpClient::readReply() {
    for (;;) {
        if (size_t length = completeReplyLength(pending_)) {
            reply_.assign(pending_, 0, length);
            // Bytes past this reply stay, since one receive may already carry the start of the
            // next one.
            pending_.erase(0, length);
            if (reply_.size() < 3 || !isDigit(reply_[0]) || !isDigit(reply_[1]) || !isDigit(reply_[2])) return 999;
            return (reply_[0] - '0') * 100 + (reply_[1] - '0') * 10 + (reply_[2] - '0');
        }
        char chunk[4096];
        size_t got = 0;
        if (pending_.size() > kReplyLimit ||
            control_.receiveSome(chunk, sizeof chunk, got, kReplyTimeoutMs) != platform::TcpSocket::Status::Ok) {
            reply_.clear();
            pending_.clear();
            simpleBeep();
            return 999;
        }
        pending_.append(chunk, got);
    }
}

bool FtpClient::open(const std::string& host) {
    // An open connection is left untouched, and asking for a second one counts as a failure.
    if (connected_) return true;
    size_t start = host.find_first_not_of(" \t");
    if (start == std::string::npos || aborted_) return true;
    in_addr address{};
    if (!platform::resolveIPv4(host.substr(start), address)) {
        DebugLog("gethostbyname: error code: %d\r\n", errno);
        return true;
    }
    // The connection is made on a local socket without holding the lock, so abort need not wait
    // for a slow connect. control_ receives it only after aborted_ has been checked again.
    platform::TcpSocket socket;
    platform::TcpSocket::Status status = socket.connect(address, controlPort.load(), kConnectTimeoutMs);
    if (status != platform::TcpSocket::Status::Ok) {
        if (status == platform::TcpSocket::Status::NoSocket) DebugLog("socket: error code: %d\r\n", errno);
        else DebugLog("connect: error code: %d\r\n", errno);
        return true;
    }
    {
        std::lock_guard lock(socketMutex_);
        if (aborted_) return true;
        control_ = std::move(socket);
    }
    pending_.clear();
    connected_ = 1;
    int code = readReply();
    if (code != 220) {
        DebugLog("FTP greeting: %s", reply_.c_str());
        connected_ = 0;
        closeSocket(control_);
        return true;
    }
    return false;
}

bool FtpClient::login(const std::string& user, const std::string& password) {
    if (!connected_ || hasLineBreak(user) || hasLineBreak(password)) return true;
    if (!sendCommand("USER " + user + "\r\n")) return true;
    int code = readReply();
    if (code == 230) return false;  // no password needed
    // 332 is handled like 331: the password is sent, and only 230 or 202 after it counts as signed
    // in.
    if (code != 331 && code != 332) return true;
    // When the server asks for a password and there is none, the login fails without sending PASS.
    if (password.empty()) return true;
    if (!sendCommand("PASS " + password + "\r\n")) return true;
    code = readReply();
    return code != 230 && code != 202;
}

bool FtpClient::cwd(const std::string& directory) {
    if (!connected_ || hasLineBreak(directory)) return true;
    if (!sendCommand("CWD " + directory + "\r\n")) return true;
    int code = readReply();
    return code < 200 || code > 299;
}

// Switches to binary and asks for a new passive port; put needs this before each STOR. The last
// two numbers of the 227 reply form the port: 19 and 137 give 19 * 256 + 137 = 5001. Each number
// must lie in 0..255, which keeps the port within 16 bits.
bool FtpClient::enterPassive(uint16_t& port) {
    if (!sendCommand("TYPE I\r\n") || readReply() != 200) return false;
    transferType_ = FTP_BINARY;
    DebugLog("File transfer modes set to binary.\n");
    if (!sendCommand("PASV\r\n") || readReply() != 227) return false;
    size_t open = reply_.find('(');
    int h[4], p[2];
    if (open == std::string::npos ||
        std::sscanf(reply_.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &h[0], &h[1], &h[2], &h[3], &p[0], &p[1]) != 6)
        return false;
    for (int v : {h[0], h[1], h[2], h[3], p[0], p[1]})
        if (v < 0 || v > 255) return false;
    passiveAddress_ =
        std::to_string(h[0]) + "." + std::to_string(h[1]) + "." + std::to_string(h[2]) + "." + std::to_string(h[3]);
    port = static_cast<uint16_t>(p[0] * 256 + p[1]);
    passivePort_ = std::to_string(port);
    DebugLog("Addr: %s, Port: %s\n", passiveAddress_.c_str(), passivePort_.c_str());
    return true;
}

bool FtpClient::openDataConnection(platform::TcpSocket& data) {
    uint16_t port = 0;
    if (!enterPassive(port)) return false;
    // The data connection goes to the server of the control connection, whatever address
    // the passive reply names.
    in_addr address{};
    if (!platform::resolveIPv4(control_.peerAddress(), address)) return false;
    platform::TcpSocket socket;
    if (socket.connect(address, port, kConnectTimeoutMs) != platform::TcpSocket::Status::Ok) return false;
    std::lock_guard lock(socketMutex_);
    if (aborted_) return false;
    data = std::move(socket);
    return true;
}

bool FtpClient::sendFile(FILE* file, platform::TcpSocket& data) {
    std::unique_ptr<char[]> block(new char[kFileBlock]);
    size_t n;
    while ((n = std::fread(block.get(), 1, kFileBlock, file)) > 0)
        if (data.sendAll(std::string_view(block.get(), n), kReplyTimeoutMs) != platform::TcpSocket::Status::Ok)
            return false;
    // fread gives 0 at the end of the file and on a read error alike; ferror tells them apart. An
    // empty file sends nothing and succeeds.
    return !std::ferror(file);
}

// The local file is opened first, so an unreadable path sends nothing to the server. Then come the
// data connection, STOR, the bytes and the final confirmation. Each way out after the data
// connection stands closes data_, ready for the next upload.
bool FtpClient::put(const std::string& localPath) {
    if (!connected_) {
        DebugLog("Not Connected.\n");
        return true;
    }
    if (localPath.empty()) {
        DebugLog("No file specified.");
        return true;
    }
    size_t slash = localPath.rfind('/');
    std::string remoteName = slash == std::string::npos ? localPath : localPath.substr(slash + 1);
    if (remoteName.empty() || hasLineBreak(remoteName)) return true;
    std::unique_ptr<FILE, FileCloser> file(platform::openFile(localPath, "rb"));
    if (!file) {
        DebugLog("Error: already file open");
        return true;
    }
    if (!openDataConnection(data_)) {
        DebugLog("Problem in SetupDataConnection");
        return true;
    }
    std::string stor = "STOR " + remoteName + "\r\n";
    if (!sendCommand(stor)) {
        DebugLog("Problem: %s", stor.c_str());
        closeSocket(data_);
        return true;
    }
    int code = readReply();
    if (code != 125 && code != 150) {
        DebugLog("STOR refused: %s", reply_.c_str());
        closeSocket(data_);
        return true;
    }
    bool sent = sendFile(file.get(), data_);
    // Ending the sending side marks the end of the file for the server, as the data connection
    // carries no length.
    if (sent) data_.shutdownSend();
    closeSocket(data_);
    file.reset();
    // Read even after a failed transfer: the server still answers on the control connection, and
    // that reply would otherwise be taken for the answer to the next command.
    code = readReply();
    if (!sent || (code != 226 && code != 250)) {
        DebugLog("Upload of %s not confirmed: %s", remoteName.c_str(), reply_.c_str());
        return true;
    }
    return false;
}

void FtpClient::quit() {
    if (!connected_) {
        DebugLog("Not Connected");
        return;
    }
    // The answer is read but not judged. The connection is closed either way, and clearing
    // connected_ lets open be used again unless abort was called.
    if (sendCommand("quit\r\n")) readReply();
    closeSocket(control_);
    connected_ = 0;
}
