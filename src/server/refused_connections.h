#pragma once
// Connections the server refuses for one of its limits, told which limit: each on a thread of
// its own for a few seconds at most, the session opened as the workstation speaks it (TLS or
// plain text), its "Hello" read and answered with the refusal, then closed. A few are told at
// once; past that a refused connection is closed at once after a plain "NAK", so that a
// machine that floods the server costs it no more threads. The accept thread's alone, but
// for stop().

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <thread>

struct ServerShared;
class ConnectionSocket;

class RefusedConnections {
public:
    explicit RefusedConnections(ServerShared& shared);
    // Ends the connections still being told and waits for their threads.
    ~RefusedConnections();
    RefusedConnections(const RefusedConnections&) = delete;
    RefusedConnections& operator=(const RefusedConnections&) = delete;

    // Tells the connection (its socket owned from here) the reply to its "Hello".
    void refuse(int socket, const std::string& reply);
    // Ends the connections being told and waits for their threads; later ones are closed at once.
    void stop();

private:
    struct Told {
        std::unique_ptr<ConnectionSocket> socket;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void tell(Told& told, const std::string& reply);
    // Joins the threads that have ended.
    void reap();

    ServerShared& shared_;
    std::list<Told> told_;
    bool stopped_ = false;
};
