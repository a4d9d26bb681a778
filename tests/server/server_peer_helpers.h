#pragma once
// The real peers of the server tests: tests/server/qv_client.py run as a child process that
// plays client workstations (and a timing device) against the server on a loopback port,
// and a raw connection for the exchanges a test makes itself.

#include "core/protocol/role_record.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qvtest {

struct PeerRun {
    // The script's exit status; -1 when it had to be killed at the deadline.
    int status = -1;
    std::string output;
};

// Runs a scenario of qv_client.py with the port, the version text and the race folder, then
// the extra arguments. whileRunning is called about every 20 ms with the output so far (it
// plays the UI thread's part: device polls, closing the race).
PeerRun runClientScenario(const std::string& scenario, int port, const std::string& raceFolder,
                          const std::vector<std::string>& extra = {},
                          const std::function<void(const std::string& output)>& whileRunning = {},
                          std::chrono::seconds deadline = std::chrono::seconds(120));

// A raw connection to the server for the exchanges the tests make themselves; its receives
// time out after 10 s.
struct RawClient {
    int fd = -1;
    // from: the local address to connect from (a loopback address of its own), or null.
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

// Logs on with the name and password: the database name, or what the server said instead.
std::string logOn(RawClient& c, const std::string& name, const std::string& password);

// A role with access (or not) to every area, the create, edit and delete rights (or not) in
// every area, and the administrator's right (or not).
protocol::RoleRecord roleWith(const char* name, bool access, bool edit, bool administer);

// The first IPv4 address of this machine that is not a loopback address; empty when none.
std::string otherLocalAddress();

}  // namespace qvtest
