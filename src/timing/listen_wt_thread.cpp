/*
 * Collects the packets of a box that connects anew for each one. Run opens the listening socket,
 * then accepts, receives once, closes and appends to slot_, one connection at a time, while the
 * poll empties slot_ from its own thread. stop() ends the loop through stopping_ and the woken
 * accept, and Run closes the listening socket on its way out.
 */
#include "timing/listen_wt_thread.h"

#include "core/app_globals.h"
#include "core/debug_log.h"
#include "core/function_name.h"
#include "core/ui_host.h"
#include "timing/device_log.h"

#include <mutex>
#include <string>

namespace {
// A box sends one packet per connection; more than this in one receive is not a packet.
constexpr int kPacketLimit = 4096;
}  // namespace

ListenWTThread::ListenWTThread(int port, int device, int event) : port_(port), device_(device), event_(event) {}

// The join comes before the members go, since Run uses stopping_ and slot_ until it returns.
ListenWTThread::~ListenWTThread() {
    stop();
    joinThread();
}

void ListenWTThread::stop() {
    // Set before the interrupt, so that the woken loop finds it true and ends.
    stopping_ = true;
    interrupt();
}

int ListenWTThread::Run() {
    DebugLog("ListenWTThread Run");
    DebugLog("Listening for Winning Time chips on port %d", port_);
    if (startServer(port_, 0) != 0) {
        const std::string message = "Failed to start the server on port : " + std::to_string(port_);
        DEVICE_LOG(LOG_ERROR, QV_HERE, message);
        ui::uiHost().showNotice("External Timers", message);
        return 1;
    }
    // Two bytes beyond the limit leave room for the carriage return and the terminator after a
    // full receive.
    char packet[kPacketLimit + 2];
    while (!stopping_) {
        std::string peer;
        int socket = waitForClient(peer);
        // A client may be accepted just as stop() is called; its socket is then closed unread.
        if (socket < 0 || stopping_) {
            if (socket >= 0) WComm(socket).closeConnection();
            DebugLog("ListenWTThread terminating");
            break;
        }
        DEVICE_LOG(
            LOG_INFO, QV_HERE,
            "Winning Time connection on port " + std::to_string(port_) + " from " + peer + " (" + peerAddress() + ")");
        WComm connection(socket);
        int n = connection.recvData(packet, kPacketLimit);
        connection.closeConnection();
        // A connection that brings nothing is closed; the box's next packet still comes in.
        if (n <= 0) continue;
        packet[n] = '\r';
        packet[n + 1] = '\0';
        DebugLog("Socket: %d, WT packet: %s\n", socket, packet);
        // The length takes in the added carriage return but not the terminator: 10 bytes received
        // append 11.
        slot_.append(std::string_view(packet, static_cast<size_t>(n + 1)));
    }
    closeConnection();
    return 0;
}
