#include "timing/listen_thread.h"

#include "core/debug_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/status_text.h"
#include "timing/device_log.h"
#include "timing/device_table.h"

#include <chrono>
#include <thread>
#include <utility>

ListenThread::ListenThread(int port, int device, int event, std::shared_ptr<QueuedLines> queuedLines, int row)
    : row_(row), port_(port), device_(device), event_(event), queuedLines_(std::move(queuedLines)) {}

ListenThread::~ListenThread() {
    StopTheThread();
    joinThread();
}

int ListenThread::openListeningSocket() {
    if (port_ < 1024 || port_ > 65535) return kErrBadListenPort;
    // Said as a device row's, not to be taken for the multi-user server's port.
    setStatusText("Listening for timing devices on TCP port %d", port_);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (!running_) return 0;
    int result = createSocket();
    if (result == 0) result = startServer(port_, 0);
    return result;
}

int ListenThread::Run() {
    int result = 0;
    while (running_) {
        result = openListeningSocket();
        if (!running_) break;
        if (result != 0) {
            handleIniServerErrors(result);
            continue;
        }
        startAttempts_ = 0;
        TCPThread::StartTheReceivingLoop();
        result = receivingLoop();
    }
    disconnect(true);
    DEVICE_LOG(LOG_INFO, QV_HERE,
               "Thread exit return code " + std::to_string(result) + ". Details port " + std::to_string(port_) +
                   " client " + std::to_string(device_));
    return result;
}

int ListenThread::receivingLoop() {
    for (;;) {
        std::string peerName;
        int socket = waitForClient(peerName);
        if (socket < 0) {
            DEVICE_LOG(LOG_WARNING, QV_HERE, "Socket error. Stopping the loop.");
            // The listening socket is opened afresh by the main loop.
            closeConnection();
            return kErrAcceptFailed;
        }
        if (!running_) {
            WComm(socket).closeConnection();
            return 0;
        }
        setStatusText("Timing device connected from %s (TCP port %d)", peerName.c_str(), port_);
        DebugLog("Connected. Socket %d. addr %s", socket, peerName.c_str());
        DEVICE_LOG(LOG_INFO, QV_HERE,
                   "Connection on port " + std::to_string(port_) + " from " + peerName + " (" + peerAddress() +
                       "). Socket " + std::to_string(socket));
        auto connection = std::make_shared<TCPThread>(socket, device_, event_);
        connection->setHostAddress(peerName);
        if (queuedLines_) connection->shareQueueLimit(queuedLines_);
        std::lock_guard lock(connectionsLock);
        connections.push_back(connection);
        DEVICE_LOG(LOG_INFO, QV_HERE,
                   "Starting the thread <ListenThread::Run start tcpthread> on socket " + std::to_string(socket));
        connection->Start();
    }
}

void ListenThread::handleIniServerErrors(int code) {
    ++startAttempts_;
    const std::string port = std::to_string(port_);
    // What the notice says, and the status screen's few words.
    std::string message, reason;
    if (startAttempts_ > 10) {
        message = "Failed to start the server on port #" + port;
        reason = "could not start";
    } else if (code == kErrSocketsStartup) {
        message = "User quota exceeded. Too many open ports";
        reason = "too many open ports";
    } else if (code == kErrBadListenPort) {
        message = "Wrong port number#" + port + ", use 1024-65535.";
        reason = "wrong port number";
    } else if (code == kErrAddressInUse) {
        message = "TCP port " + port + " is already in use.";
        reason = "port in use";
    }
    if (message.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return;
    }
    // The row and its device are named: several rows may listen for one family.
    if (row_ >= 0) {
        const char* name = deviceNameOfCode(device_);
        message = "Row " + std::to_string(row_ + 1) + " (" + (name ? name : "device " + std::to_string(device_)) +
                  ") does not listen: " + message;
    }
    DEVICE_LOG(LOG_ERROR, QV_HERE, message + " Stopping the thread.");
    {
        std::lock_guard lock(stateLock_);
        notListening_ = reason;
    }
    running_ = false;
    ui::uiHost().showNotice("External Timers", message);
}

std::string ListenThread::notListening() const {
    std::lock_guard lock(stateLock_);
    return notListening_;
}

int ListenThread::StopTheThread() {
    running_ = false;
    DEVICE_LOG(LOG_INFO, QV_HERE, "Stopping the ListenThread port " + std::to_string(port_));
    interrupt();
    return 0;
}

void ListenThread::checkThreads() {
    std::vector<std::shared_ptr<TCPThread>> ended;
    {
        std::lock_guard lock(connectionsLock);
        const size_t toLook = connections.size() / 5 + 1;
        size_t looked = 0;
        for (size_t i = 0; i < connections.size() && looked < toLook; ++looked) {
            auto& connection = connections[i];
            // An ended connection stays listed until the poll has taken its lines.
            if (connection->isRunning() || connection->slot().full()) {
                ++i;
                continue;
            }
            int closed = connection->closeConnection();
            if (closed != 0)
                DEVICE_LOG(LOG_ERROR, QV_HERE, "Disconnect failed code " + std::to_string(closed));
            if (connection->GetStatus() != DeviceThread::Finished)
                DEVICE_LOG(LOG_ERROR, QV_HERE,
                           "Detected an unexpected thread status '" + connection->GetStatusAsString() +
                               "' at location " + std::to_string(i));
            ended.push_back(std::move(connection));
            connections.erase(connections.begin() + static_cast<long>(i));
        }
    }
    // Freed outside the lock; they have ended.
    ended.clear();
}

int ListenThread::disconnect(bool closeListener) {
    int result = 0;
    if (closeListener) {
        result = closeConnection();
        if (result != 0)
            DEVICE_LOG(LOG_INFO, QV_HERE,
                       "Disconnect on listen failed code " + std::to_string(result));
    }
    std::vector<std::shared_ptr<TCPThread>> stopping;
    {
        std::lock_guard lock(connectionsLock);
        stopping.swap(connections);
        DEVICE_LOG(LOG_DEBUG, QV_HERE,
                   "Array size after clear " + std::to_string(connections.size()));
    }
    if (!stopping.empty()) {
        DEVICE_LOG(LOG_INFO, QV_HERE,
                   "Stopping the connections of port " + std::to_string(port_) + ". Threads count " +
                       std::to_string(stopping.size()));
        for (auto& connection : stopping) connection->requestStop();
        for (auto& connection : stopping)
            if (!connection->waitForEnd(2000))
                DEVICE_LOG(LOG_ERROR, QV_HERE, "Waiting for a connection thread to end");
        // Dropping the last reference joins each thread.
        stopping.clear();
    }
    return result;
}
