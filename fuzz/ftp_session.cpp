// An FTP server's replies: a session logs in, changes folder and stores a file against a
// stand-in server on this machine that answers each command with the next piece of the
// input (pieces cut at 0x1E bytes; the first is the greeting). The passive reply's address is
// read; the data connection goes to the stand-in's own address, where the harness holds each
// port a piece names (an input naming a port that something else holds there is skipped), so
// the session never reaches another program.

#include "fuzz_peers.h"
#include "fuzz_support.h"

#include "messaging/ftp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// Listening sockets on the stand-in's address at every port a passive reply among the pieces
// names, read as the client reads it; false when one of them cannot be had.
bool holdPassivePorts(const std::vector<std::string>& pieces, const std::string& address, std::vector<int>& held) {
    for (const std::string& piece : pieces) {
        const size_t open = piece.find('(');
        int h[4], p[2];
        if (open == std::string::npos ||
            std::sscanf(piece.c_str() + open, "(%d,%d,%d,%d,%d,%d)", &h[0], &h[1], &h[2], &h[3], &p[0], &p[1]) != 6)
            continue;
        if (p[0] < 0 || p[0] > 255 || p[1] < 0 || p[1] > 255) continue;
        const int port = p[0] * 256 + p[1];
        if (port == 0) continue;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, address.c_str(), &where.sin_addr);
        if (fd < 0) return false;
        held.push_back(fd);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, 1) != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qvfuzz::initOnce();
    static const std::string file = [] {
        std::ofstream("results.htm", std::ios::binary) << "<html>results</html>\n";
        return std::string("results.htm");
    }();
    qvfuzz::LineStandIn& server = qvfuzz::LineStandIn::instance();
    std::vector<std::string> pieces = qvfuzz::piecesOf(qvfuzz::textOf(data, size));
    std::vector<int> held;
    const bool safe = holdPassivePorts(pieces, server.address(), held);
    if (!safe) {
        for (int fd : held) ::close(fd);
        return 0;
    }
    server.serve(std::move(pieces), qvfuzz::LineFraming::Lines, true);
    FtpClient::setControlPortForTesting(server.port());
    {
        FtpClient ftp;
        if (!ftp.open(server.address()) && !ftp.login("timer", "fuzz-password") && !ftp.cwd("results"))
            (void)ftp.put(file);
        (void)ftp.lastReply();
        ftp.quit();
    }
    server.finish();
    for (int fd : held) ::close(fd);
    return 0;
}
