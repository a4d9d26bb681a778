#pragma once
// Connections the server has accepted that have not sent a byte yet. They wait here without a
// thread of their own until their first byte comes (the server then gives them one), their
// peer closes them, or the log-on time-out passes: a machine that holds connections silent,
// or opens and closes them by the thousand, costs the server a descriptor each, never a
// thread, and a workstation that speaks at once is served at once. Another machine keeps at
// most `perAddress` of them (its oldest closed first), all machines together at most `most`
// (the oldest of the machine that keeps the most closed first). The accept thread's alone.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

class WaitingConnections {
public:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        int fd = -1;
        std::string address;  // dotted
        Clock::time_point since;
    };

    WaitingConnections(size_t most, size_t perAddress, std::chrono::milliseconds timeOut);
    // Closes every connection still waiting.
    ~WaitingConnections();
    WaitingConnections(const WaitingConnections&) = delete;
    WaitingConnections& operator=(const WaitingConnections&) = delete;

    // A connection accepted from the dotted address; its descriptor is owned from here.
    void add(int fd, const std::string& address);
    // Waits at most `wait` for the listening socket or a waiting connection. Those that sent
    // their first byte are taken out into `spoke`; those whose peer closed them or whose time
    // ran out are closed. True when the listening socket has a connection to accept (or an
    // error to meet).
    bool wait(int listener, std::chrono::milliseconds wait, std::vector<Connection>& spoke);
    // Connections closed to keep to the limits since the last call.
    size_t takeClosedForRoom();
    size_t size() const { return waiting_.size(); }

private:
    void close(size_t index);
    // The index of the oldest connection of the address; of the address that keeps the most
    // when the address is empty.
    size_t oldestOf(const std::string& address) const;

    const size_t most_;
    const size_t perAddress_;
    const std::chrono::milliseconds timeOut_;
    std::vector<Connection> waiting_;  // in the order they came
    size_t closedForRoom_ = 0;
};
