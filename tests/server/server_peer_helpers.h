#pragma once
// The real peers of the server tests: tests/server/qv_client.py run as a child process that
// plays client workstations (and a timing device) against the server on a loopback port,
// and a raw connection for the exchanges a test makes itself (support/raw_client.h).

#include "core/protocol/role_record.h"
#include "support/raw_client.h"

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

// Logs on with the name and password: the database name, or what the server said instead.
std::string logOn(RawClient& c, const std::string& name, const std::string& password);

// A role with access (or not) to every area, the create, edit and delete rights (or not) in
// every area, and the administrator's right (or not).
protocol::RoleRecord roleWith(const char* name, bool access, bool edit, bool administer);

// The first IPv4 address of this machine that is not a loopback address; empty when none.
std::string otherLocalAddress();

}  // namespace qvtest
