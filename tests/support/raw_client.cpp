/*
 * Drives one blocking IPv4 socket, with fd as the only state: the constructor connects it, the
 * other methods use it, and the destructor closes it.
 */
#include "support/raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>

namespace qvtest {

RawClient::RawClient(int port, const char* address, const char* from) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (from) {
        // The port stays 0, so the system picks a free one and only the address is fixed.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from, &local.sin_addr) != 1 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            fd = -1;
            return;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address, &a.sin_addr);
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        fd = -1;
    }
}

RawClient::~RawClient() {
    if (fd >= 0) ::close(fd);
}

bool RawClient::send(const std::string& bytes) {
    // MSG_NOSIGNAL makes a peer that has gone a false result instead of a SIGPIPE that ends the
    // process. A partial write counts as failure too.
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::string RawClient::request(const std::string& text) {
    send(text);
    return receive();
}

std::string RawClient::receive() {
    char buffer[512];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string RawClient::exact(size_t n) {
    std::string data;
    char buffer[4096];
    while (data.size() < n) {
        // Never asks for more than is missing, so later bytes stay in the socket: for n = 5000, a
        // full first read of 4096 leaves 904 to ask for.
        ssize_t r = ::recv(fd, buffer, std::min(sizeof buffer, n - data.size()), 0);
        if (r <= 0) break;
        data.append(buffer, static_cast<size_t>(r));
    }
    return data;
}

bool RawClient::closedByServer() {
    char c;
    // A time-out or error gives -1 and waiting data gives 1, so both are false; in the second case
    // the byte is consumed.
    return ::recv(fd, &c, 1, 0) == 0;
}

}  // namespace qvtest
