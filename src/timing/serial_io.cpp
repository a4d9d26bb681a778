#include "timing/serial_io.h"

#include "core/app_globals.h"
#include "timing/chip_read_routing.h"
#include "timing/device_log.h"
#include "timing/device_table.h"
#include "timing/listen_thread.h"
#include "timing/listen_wt_thread.h"
#include "timing/push_button_thread.h"
#include "timing/read_arrival.h"
#include "timing/retired_threads.h"
#include "timing/summit_library.h"
#include "timing/tcp_thread.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {
constexpr int kPushRecordSize = 5;
}

void PushRecords::append(const unsigned char record[5]) {
    {
        std::lock_guard lock(mutex_);
        // The row's buffer keeps room for its terminator; presses beyond it wait for nothing.
        if (records_.size() + kPushRecordSize > static_cast<size_t>(kReadBufferSize - 1)) return;
        records_.append(reinterpret_cast<const char*>(record), kPushRecordSize);
    }
    noteReadsQueued();
}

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

SerialIO::SerialIO()
    : comHandle(std::make_shared<SerialPort>()),
      readBuffer(new char[kReadBufferSize]()) {
    chatsworthFieldMap.fill(-1);
}

SerialIO::~SerialIO() {
    // Reads waiting for the user's answer outlive the row.
    keepHeldReads(chipDecoder);
    if (device == DEV_SUMMIT) summitStopCommunicating();
    // The push-button thread reads the port's lines: it ends before the port closes.
    if (device == DEV_PUSH_BUTTON && pushButtonThread) {
        pushButtonThread->stop();
        std::shared_ptr<DeviceThread> thread(std::move(pushButtonThread));
        if (!thread->waitForEnd(1000)) retireThread(thread);
    }
    if (portOpen) {
        comHandle->close();
        portOpen = 0;
    }
    if (isTcp) {
        if (listenThread) {
            int code = listenThread->StopTheThread();
            if (code != 0)
                DEVICE_LOG(LOG_ERROR, "SerialIO::~SerialIO", "Disconnect failed code " + std::to_string(code));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } else if (listenWtThread) {
            listenWtThread->stop();
        }
        if (wtCommand) {
            wtCommand->sendData("socketOFF\r\n");
            wtCommand->closeConnection();
        }
        if (tcpThread) {
            if (device == DEV_RFID) tcpThread->sendData("S");
            tcpThread->requestStop();
        }
    }
    if (listenThread) {
        std::shared_ptr<DeviceThread> thread(std::move(listenThread));
        if (!thread->waitForEnd(1000)) {
            DEVICE_LOG(LOG_FATAL, "SerialIO::~SerialIO",
                       "The thread is running port " + std::to_string(port) + " device number " + std::to_string(row));
            retireThread(thread);
        }
    }
    if (listenWtThread) {
        std::shared_ptr<DeviceThread> thread(std::move(listenWtThread));
        if (!thread->waitForEnd(1000)) retireThread(thread);
    }
    if (tcpThread) {
        std::shared_ptr<DeviceThread> thread(std::move(tcpThread));
        if (!thread->waitForEnd(1000)) retireThread(thread);
    }
}

char* SerialIO::read(int& count, std::string* location, std::string* connectionName) {
    TakenRead taken;
    read(taken);
    count = taken.count;
    if (location) *location = taken.location;
    if (connectionName) *connectionName = taken.connectionName;
    return readBuffer.get();
}

int SerialIO::takeListenerSlot(TakenRead& taken) {
    std::lock_guard lock(listenThread->connectionsLock);
    auto& connections = listenThread->connections;
    int n = static_cast<int>(connections.size());
    // Connections are listed oldest first. One that its device closed hands over what is left
    // of it before any newer connection does, so that a device that reconnects keeps the order
    // of its reads.
    for (int i = 0; i < n; ++i)
        if (connections[static_cast<size_t>(i)] && connections[static_cast<size_t>(i)]->closedWithLinesLeft()) {
            n = i + 1;
            break;
        }
    if (n == 0) return 0;
    nextConnection = (nextConnection + 1) % n;
    for (int j = 0; j < n; ++j) {
        TCPThread* connection = connections[static_cast<size_t>((j + nextConnection) % n)].get();
        if (!connection) continue;
        int count = connection->slot().take(readBuffer.get(), readBufferSize, &taken.location, &taken.connectionName);
        if (count > 0) {
            taken.connection = connection;
            return count;
        }
    }
    return 0;
}

char* SerialIO::read(TakenRead& taken) {
    taken = TakenRead{};
    char* buffer = readBuffer.get();
    buffer[0] = '\0';
    if (device == DEV_PUSH_BUTTON && pushRecords) {
        taken.count = pushRecords->take(buffer, readBufferSize);
    } else if (isTcp && listenThread) {
        taken.count = takeListenerSlot(taken);
    } else if (isTcp && device == DEV_WINNING_TIME_TCP && listenWtThread) {
        taken.count = listenWtThread->slot().take(buffer, readBufferSize);
    } else if (isTcp && tcpThread) {
        taken.count = tcpThread->slot().take(buffer, readBufferSize, &taken.location, &taken.connectionName);
        if (taken.count > 0) taken.connection = tcpThread.get();
    } else if (!isTcp && portOpen) {
        int n = comHandle->read(buffer, readBufferSize - 1);
        if (stripParity)
            for (int i = 0; i < n; ++i) buffer[i] = static_cast<char>(buffer[i] & 0x7F);
        buffer[n] = '\0';
        taken.count = n;
    }
    return buffer;
}

std::string SerialIO::describe() const {
    const char* name = deviceNameOfCode(device);
    std::string text = row >= 0 ? "device number " + std::to_string(row + 1) : std::string("the push button");
    return text + " (" + (name ? name : "device") + (isTcp ? ", TCP port " : ", port ") + std::to_string(port) + ")";
}
