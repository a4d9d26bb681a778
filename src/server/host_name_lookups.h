#pragma once
// The host names of the server's clients, looked up on a thread of their own so that no
// look-up holds the accept loop or a log-on: a connection is named by its address until its
// name comes. At most kMostQueued addresses wait for a look-up (more are not looked up), one
// look-up runs at a time, and names found are kept for a while, so that a workstation that
// connects again is named at once.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class HostNameLookups {
public:
    // The look-up: a host name of the dotted address, empty when it has none.
    using LookUp = std::function<std::string(const std::string& address)>;
    // Told each name found, on the look-up thread.
    using Found = std::function<void(const std::string& address, const std::string& name)>;
    static constexpr size_t kMostQueued = 64;

    HostNameLookups(LookUp lookUp, Found found);
    // Tells no name from here on; a look-up still running is left to end by itself.
    ~HostNameLookups();
    HostNameLookups(const HostNameLookups&) = delete;
    HostNameLookups& operator=(const HostNameLookups&) = delete;

    // What a recent look-up of the address found (empty: no name); nullopt when none was made
    // lately.
    std::optional<std::string> kept(const std::string& address);
    // Queues a look-up of the address, unless it waits for one already or too many wait.
    void lookUp(const std::string& address);

private:
    struct State;
    static void work(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};
