#pragma once
// A raw connection to the server for the exchanges a test makes itself, byte by byte as the
// protocol has them, from a local address of the test's choosing.

#include <cstddef>
#include <string>

namespace qvtest {

// A raw connection to the server for the exchanges the tests make themselves; its receives
// time out after 10 s.
struct RawClient {
    int fd = -1;
    // from: the local address to connect from (a loopback address of its own), or null. fd is
    // -1 when the connection, or the address to come from, could not be had.
    explicit RawClient(int port, const char* address = "127.0.0.1", const char* from = nullptr);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    bool send(const std::string& bytes);
    // Sends the text and returns one receive.
    std::string request(const std::string& text);
    // One receive; empty when the connection ended or nothing came.
    std::string receive();
    // Exactly n bytes; fewer when the connection ended first.
    std::string exact(size_t n);
    // True when the server closed the connection (a receive gives 0) within the receive time-out.
    bool closedByServer();
};

}  // namespace qvtest
