/*
 * Carries bytes between a device row and its device over serial ports, push buttons, accepted
 * connections, an outbound connection or the Winning Time listener. Except for the plain serial
 * line, each transport has a worker thread that collects data, and the poll fetches it through
 * take(), which sets the count and, for connections, the source. The destructors signal the worker
 * to stop, wait a limited time and hand a thread that is still running to retireThread(), so
 * closing a row does not wait for it without end.
 */
#include "timing/device_transport.h"

#include "core/app_globals.h"
#include "core/function_name.h"
#include "timing/device_log.h"
#include "timing/listen_thread.h"
#include "timing/listen_wt_thread.h"
#include "timing/push_button_thread.h"
#include "timing/read_arrival.h"
#include "timing/retired_threads.h"
#include "timing/serial_port.h"
#include "timing/tcp_thread.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr int kPushRecordSize = 5;
constexpr int kThreadEndMs = 1000;

// Waits a while for a transport's thread to end; one that does not is kept until it does.
void endThread(std::shared_ptr<DeviceThread> thread) {
    // When the wait succeeds, the last owner dropping the pointer destroys the thread object, and
    // its join returns quickly because the work is done.
    if (thread && !thread->waitForEnd(kThreadEndMs)) retireThread(std::move(thread));
}

}  // namespace

// With no channel to write to, only an empty write counts as complete.
bool DeviceTransport::write(const char*, int n) { return n <= 0; }

// ---- Serial line ----

SerialLine::SerialLine(std::shared_ptr<SerialPort> port, bool stripParity)
    : port_(std::move(port)), stripParity_(stripParity) {}

SerialLine::~SerialLine() { port_->close(); }

void SerialLine::take(TakenRead& taken, char* dest, int capacity) {
    // A failed read may give a negative count; it is treated as no data, so the terminator below
    // is never put in front of the buffer.
    int n = std::max(port_->read(dest, capacity - 1), 0);
    // Clears bit 7 of each byte: 0xB1 becomes 0x31, the character '1'.
    if (stripParity_)
        for (int i = 0; i < n; ++i) dest[i] = static_cast<char>(dest[i] & 0x7F);
    dest[n] = '\0';
    taken.count = n;
}

bool SerialLine::write(const char* data, int n) {
    if (n <= 0) return true;
    return port_->write(data, n) == n;
}

// ---- Push buttons ----

void PushRecords::append(const unsigned char record[5]) {
    {
        std::lock_guard lock(mutex_);
        // The row's buffer keeps room for its terminator; presses beyond it wait for nothing.
        if (records_.size() + kPushRecordSize > static_cast<size_t>(kReadBufferSize - 1)) return;
        records_.append(reinterpret_cast<const char*>(record), kPushRecordSize);
    }
    // Reached only when a record was stored, and after the lock is released, so that whoever
    // reacts to the note can take the records at once.
    noteReadsQueued();
}

// Only whole records leave the queue. With a capacity of 13, 12 bytes would fit, 12 % 5 is 2, and
// so 10 bytes, two records, are moved; the rest stays for the next take. The capacity must be at
// least 1 for the terminator.
int PushRecords::take(char* dest, int capacity) {
    std::lock_guard lock(mutex_);
    int n = static_cast<int>(std::min(records_.size(), static_cast<size_t>(capacity - 1)));
    n -= n % kPushRecordSize;
    std::memcpy(dest, records_.data(), static_cast<size_t>(n));
    dest[n] = '\0';
    records_.erase(0, static_cast<size_t>(n));
    return n;
}

int PushRecords::count() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(records_.size());
}

// The port is shared by the base class, which closes it, and the thread, which reads its lines, so
// it is copied here and not moved.
PushButtons::PushButtons(std::shared_ptr<SerialPort> port, int k, bool newSwitch)
    : SerialLine(port, false), records_(std::make_shared<PushRecords>()) {
    thread_ = std::make_unique<PBThread>(port, records_, k, newSwitch);
    DEVICE_LOG(LOG_INFO, QV_HERE, "Starting the thread <cominit start pbthread>.");
    thread_->Start();
}

// The base gets a port object of its own that is not opened here, and the thread is not started.
PushButtons::PushButtons(std::unique_ptr<PBThread> thread, std::shared_ptr<PushRecords> records)
    : SerialLine(std::make_shared<SerialPort>(), false), records_(std::move(records)), thread_(std::move(thread)) {}

PushButtons::~PushButtons() {
    // The thread reads the port's lines: it ends before the port closes.
    if (thread_) {
        thread_->stop();
        endThread(std::shared_ptr<DeviceThread>(std::move(thread_)));
    }
}

void PushButtons::take(TakenRead& taken, char* dest, int capacity) { taken.count = records_->take(dest, capacity); }

// ---- Listener ----

ConnectionListener::ConnectionListener(std::unique_ptr<ListenThread> listener) : listener_(std::move(listener)) {
    DEVICE_LOG(LOG_INFO, QV_HERE,
               "Starting the thread <cominit start listen thread>.");
    listener_->Start();
}

// Stops the listener, gives it 200 ms and then up to a second more to end. The thread is waited
// for through the DeviceThread base, and the cast back for the log is valid because the object was
// made as a ListenThread.
ConnectionListener::~ConnectionListener() {
    int code = listener_->StopTheThread();
    if (code != 0)
        DEVICE_LOG(LOG_ERROR, QV_HERE, "Disconnect failed code " + std::to_string(code));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::shared_ptr<DeviceThread> thread(std::move(listener_));
    if (!thread->waitForEnd(kThreadEndMs)) {
        DEVICE_LOG(LOG_FATAL, QV_HERE,
                   "The thread is running port " + std::to_string(static_cast<ListenThread&>(*thread).port()));
        retireThread(thread);
    }
}

// Brings data from at most one connection per call and leaves the count untouched when none has
// any. The lock is held throughout, so the list cannot change while it is being walked.
void ConnectionListener::take(TakenRead& taken, char* dest, int capacity) {
    std::lock_guard lock(listener_->connectionsLock);
    auto& connections = listener_->connections;
    int n = static_cast<int>(connections.size());
    // Connections are listed oldest first. One that its device closed hands over what is left
    // of it before any newer connection does, so that a device that reconnects keeps the order
    // of its reads.
    for (int i = 0; i < n; ++i)
        if (connections[static_cast<size_t>(i)] && connections[static_cast<size_t>(i)]->closedWithLinesLeft()) {
            // Cuts the round off after this connection: with four connections and the second
            // closed with lines left, n becomes 2, and the two newer ones wait until it is
            // emptied.
            n = i + 1;
            break;
        }
    // Also keeps the remainder below from dividing by zero.
    if (n == 0) return;
    // The start moves on by one at each call, so that a busy connection cannot starve the others.
    // With n = 3 and a previous start of 0 the order is 1, 2, 0; the remainder also brings the
    // start back into range after the list has shrunk.
    nextConnection_ = (nextConnection_ + 1) % n;
    for (int j = 0; j < n; ++j) {
        TCPThread* connection = connections[static_cast<size_t>((j + nextConnection_) % n)].get();
        if (!connection) continue;
        int count = connection->slot().take(dest, capacity, &taken.location, &taken.connectionName);
        if (count > 0) {
            taken.count = count;
            taken.connection = connection;
            return;
        }
    }
}

// ---- Outbound connection ----

OutboundConnection::OutboundConnection(std::shared_ptr<TCPThread> connection) : connection_(std::move(connection)) {
    DEVICE_LOG(LOG_INFO, QV_HERE, "Starting the thread <cominit start TCP thread>.");
    connection_->Start();
}

OutboundConnection::~OutboundConnection() {
    connection_->requestStop();
    endThread(std::move(connection_));
}

// The connection is reported only along with data, so a reader must look at the count first.
void OutboundConnection::take(TakenRead& taken, char* dest, int capacity) {
    taken.count = connection_->slot().take(dest, capacity, &taken.location, &taken.connectionName);
    if (taken.count > 0) taken.connection = connection_.get();
}

// ---- Winning Time box on TCP ----

WinningTimeListener::WinningTimeListener(std::unique_ptr<WComm> command, std::unique_ptr<ListenWTThread> listener)
    : command_(std::move(command)), listener_(std::move(listener)) {
    DEVICE_LOG(LOG_INFO, QV_HERE,
               "Starting the thread <cominit start WTT Listen Thread>.");
    listener_->Start();
}

// The listener is told to stop before the box is told to stop sending, and the wait comes last, so
// that the command connection is already closed if the thread is slow to end.
WinningTimeListener::~WinningTimeListener() {
    listener_->stop();
    command_->sendData("socketOFF\r\n");
    command_->closeConnection();
    endThread(std::shared_ptr<DeviceThread>(std::move(listener_)));
}

void WinningTimeListener::take(TakenRead& taken, char* dest, int capacity) {
    taken.count = listener_->slot().take(dest, capacity);
}
