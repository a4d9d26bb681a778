#pragma once
// ListenThread: the listening socket of a TCP row whose devices connect in. Every accepted
// connection gets a TCPThread of its own, listed in order of acceptance; the poll walks the
// list round robin under the list's lock, and every 50th tick checkThreads unlists
// connections that have ended.

#include "timing/device_thread.h"
#include "timing/tcp_thread.h"
#include "timing/wcomm.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ListenThread : public DeviceThread, public WComm {
public:
    // Its connections count their waiting lines in queuedLines (none: no bound); row (from 0)
    // names it in what it tells.
    ListenThread(int port, int device, int event, std::shared_ptr<QueuedLines> queuedLines = nullptr, int row = -1);
    ~ListenThread() override;

    // Tells the thread to stop and wakes its accept; it then ends its connections and closes
    // the listening socket. Only this row's connections end.
    int StopTheThread();
    // Looks at the first n / 5 + 1 connections and unlists those that no longer run and have
    // no lines left for the poll.
    void checkThreads();
    // Closes the listening socket (with closeListener) and ends and unlists every connection.
    int disconnect(bool closeListener);
    void handleIniServerErrors(int code);

    // Why the listener stopped for good without listening (its port taken, out of range, ...),
    // as the status screen says it; empty while it listens or is about to.
    std::string notListening() const;

    int port() const { return port_; }
    int device() const { return device_; }
    int event() const { return event_; }

    // The connections and the lock that guards the list.
    std::mutex connectionsLock;
    std::vector<std::shared_ptr<TCPThread>> connections;

protected:
    int Run() override;

private:
    int openListeningSocket();
    int receivingLoop();

    int row_;
    int port_;
    int device_;
    int event_;
    std::shared_ptr<QueuedLines> queuedLines_;
    std::atomic<bool> running_{true};
    uint16_t startAttempts_ = 0;
    mutable std::mutex stateLock_;
    std::string notListening_;
};
