#pragma once
// ListenWTThread: the listener of a Winning Time box on TCP. The box connects once per packet
// and sends it; each packet, with a carriage return added, is appended to the slot until the
// poll takes what has collected.

#include "timing/device_thread.h"
#include "timing/pending_read.h"
#include "timing/wcomm.h"

#include <atomic>

class ListenWTThread : public DeviceThread, public WComm {
public:
    ListenWTThread(int port, int device, int event);
    ~ListenWTThread() override;

    // Wakes the accept; the thread ends and closes the listening socket.
    void stop();
    PendingRead& slot() { return slot_; }

protected:
    int Run() override;

private:
    int port_;
    int device_;
    int event_;
    std::atomic<bool> stopping_{false};
    PendingRead slot_;
};
