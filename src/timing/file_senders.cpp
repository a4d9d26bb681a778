#include "timing/file_senders.h"

#include "core/line_reader.h"
#include "core/ui_host.h"
#include "timing/serial_port.h"
#include "timing/wcomm.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
constexpr size_t kSentLineLength = 255;  // 254 characters a line
}

SerIOBusy& SerIOBusy::instance() {
    static SerIOBusy busy;
    return busy;
}

void SerIOBusy::show() {
    cancelRequested_ = false;
    ui::uiHost().openWaitDialog("Serial I/O Busy");
}

void SerIOBusy::hide() { ui::uiHost().closeWaitDialog(); }

int pauseSeconds(const std::string& line) {
    int seconds = 0;
    if (!line.starts_with('<') || std::sscanf(line.c_str(), "<PAUSE %d>", &seconds) != 1) return 0;
    return seconds > 0 ? seconds : 0;
}

FileSender::FileSender(const std::string& fileName) {
    file_ = std::fopen(fileName.c_str(), "r");
    SerIOBusy::instance().show();
}

FileSender::~FileSender() {
    joinThread();
    if (file_) std::fclose(file_);
}

int FileSender::Run() {
    SerIOBusy& busy = SerIOBusy::instance();
    if (file_) {
        std::string line;
        while (!busy.cancelRequested() && readLine(line, kSentLineLength, file_)) {
            if (int seconds = pauseSeconds(line); seconds > 0) {
                for (int i = 0; i < seconds && !busy.cancelRequested(); ++i)
                    std::this_thread::sleep_for(std::chrono::seconds(1));
                continue;
            }
            sendLine(line);
        }
        std::fclose(file_);
        file_ = nullptr;
    }
    finish();
    busy.hide();
    return 0;
}

COMThread::COMThread(std::shared_ptr<SerialPort> port, const std::string& fileName)
    : FileSender(fileName), port_(std::move(port)) {}

COMThread::~COMThread() { joinThread(); }

void COMThread::sendLine(const std::string& line) {
    port_->write(line.data(), static_cast<int>(line.size()));
    port_->write("\r\n", 2);
}

TCPDestThread::TCPDestThread(std::unique_ptr<WComm> connection, const std::string& fileName)
    : FileSender(fileName), connection_(std::move(connection)) {}

TCPDestThread::~TCPDestThread() { joinThread(); }

void TCPDestThread::sendLine(const std::string& line) {
    if (connection_) connection_->sendData(line + "\r\n");
}

void TCPDestThread::finish() {
    if (connection_) connection_->closeConnection();
}
