#include "timing/tcp_thread.h"

#include "core/debug_log.h"
#include "core/function_name.h"
#include "timing/device_log.h"
#include "timing/device_table.h"
#include "timing/device_decoder.h"
#include "timing/device_family.h"
#include "timing/location_events.h"
#include "timing/poll_thread_calls.h"

#include <algorithm>

#include <poll.h>

namespace {
std::atomic<bool> receivingSwitch{true};
}

TCPThread::TCPThread(const std::string& host, int port, int device, int event) : device_(device), event_(event) {
    learnLineEnds();
    connectServer(host, port);
    setHostAddress(host);
}

TCPThread::TCPThread(int acceptedSocket, int device, int event)
    : WComm(acceptedSocket), device_(device), event_(event) {
    learnLineEnds();
}

TCPThread::~TCPThread() {
    requestStop();
    joinThread();
}

void TCPThread::StartTheReceivingLoop() {
    DEVICE_LOG(LOG_INFO, QV_HERE, "Starting the receiving threads.");
    receivingSwitch = true;
}

void TCPThread::StopTheReceivingLoop(int count) {
    DEVICE_LOG(LOG_INFO, QV_HERE,
               "Stop the receiving threads loops. Threads count " + std::to_string(count));
    receivingSwitch = false;
}

bool TCPThread::receivingLoopsEnabled() { return receivingSwitch.load(); }

void TCPThread::requestStop() {
    stopRequested_ = true;
    interrupt();
    slot_.wake();
}

void TCPThread::shareQueueLimit(std::shared_ptr<QueuedLines> limit) { slot_.shareLimit(std::move(limit)); }

bool TCPThread::closedWithLinesLeft() const {
    // The thread closes its socket only after its last hand-off. A socket number closed and
    // given out again meanwhile costs one wrong answer, which only delays newer connections.
    int socket = getSocket();
    if (socket < 0) return slot_.full();
    pollfd p{socket, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool TCPThread::receiving() const { return receivingSwitch.load() && !stopRequested_.load(); }

void TCPThread::setHostAddress(const std::string& address) {
    std::lock_guard lock(textMutex_);
    hostAddress_ = address.substr(0, kConnectionHostLength - 1);
}

std::string TCPThread::hostAddress() const {
    std::lock_guard lock(textMutex_);
    return hostAddress_;
}

std::string TCPThread::location() const {
    std::lock_guard lock(textMutex_);
    return location_;
}

void TCPThread::setLocation(std::string_view text) {
    std::lock_guard lock(textMutex_);
    location_.assign(text.substr(0, kLocationLength - 1));
}

void TCPThread::setConnectionName(std::string_view id) {
    std::lock_guard lock(textMutex_);
    connectionName_.assign(id.substr(0, kConnectionNameLength - 1));
}

int TCPThread::Run() {
    DEVICE_LOG(LOG_INFO, QV_HERE,
               "Starting the Runner on socket " + std::to_string(getSocket()) + " mode " + std::to_string(device_));
    int result = Runner();
    DEVICE_LOG(LOG_INFO, QV_HERE, "Runner return code " + std::to_string(result));
    int closed = closeConnection();
    if (closed != 0)
        DEVICE_LOG(LOG_INFO, QV_HERE, "Disconnect on runner failed code " + std::to_string(closed));
    return closed;
}

int TCPThread::Runner() {
    DebugLog("New TCPThread");
    logMethodStart(QV_HERE, __LINE__);
    DEVICE_LOG(LOG_TRACE, QV_HERE, "Starting the Run");
    setLocation({});
    connectionName_.clear();
    carry_.clear();
    droppingLine_ = false;
    makeDeviceFamily(device_)->runConnection(*this);
    return 0;
}

int TCPThread::receive(int timeoutMs) {
    if (!receiving()) return 0;
    return recvData(buffer_, kReceiveBufferSize, timeoutMs);
}

bool TCPThread::handOff(std::string_view data) {
    std::string location, name;
    {
        std::lock_guard lock(textMutex_);
        location = location_;
        name = connectionName_;
    }
    long lines = 0;
    for (char c : data) lines += endsLine(c) ? 1 : 0;
    return slot_.handOff(data, std::max(lines, 1L), location, name, [this] { return !receiving(); });
}

void TCPThread::learnLineEnds() {
    // A TCP row of a family that ends reads with '@' is in the TCP chip mode.
    for (int c = 0; c < 256; ++c)
        lineEnds_[static_cast<size_t>(c)] = ::endsLine(device_, kChipModeTcp, static_cast<unsigned char>(c));
    slot_.setLineEnds([this](char c) { return endsLine(c); });
}

bool TCPThread::handOffLines(std::string_view data) {
    if (droppingLine_) {
        // The rest of a line too long to be a read, up to its end.
        size_t end = 0;
        while (end < data.size() && !endsLine(data[end])) ++end;
        if (end == data.size()) return true;
        data.remove_prefix(end + 1);
        droppingLine_ = false;
    }
    carry_.append(data);
    size_t end = carry_.size();
    while (end > 0 && !endsLine(carry_[end - 1])) --end;
    // A tail without a line end that fills a whole receive is no read: it is dropped up to
    // its line end, so that every block handed over is whole lines.
    if (carry_.size() - end >= static_cast<size_t>(kReceiveBufferSize)) {
        DEVICE_LOG(LOG_WARNING, QV_HERE,
                   "A line longer than " + std::to_string(kReceiveBufferSize) + " characters was dropped. Device " +
                       std::to_string(device_));
        carry_.resize(end);
        droppingLine_ = true;
    }
    if (end == 0) return true;
    bool taken = handOff(std::string_view(carry_).substr(0, end));
    carry_.erase(0, end);
    return taken;
}

std::string TCPThread::questionDevice() const {
    const char* name = deviceNameOfCode(device_);
    return std::string("the ") + (name ? name : "device") + " connection from " + hostAddress();
}
