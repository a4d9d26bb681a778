#pragma once
// Sending a text file to a device: COMThread to a row's serial port, TCPDestThread to a
// listing's TCP destination. Each line goes out with CR LF; a line "<PAUSE n>" (n above 0)
// is not sent but waits n seconds. The "Serial I/O Busy" notice is up while a file goes out;
// its Cancel stops the send.

#include "timing/device_thread.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

class SerialPort;
class WComm;

// The busy notice shared by every sender. The window side calls requestCancel for its
// Cancel button.
class SerIOBusy {
public:
    static SerIOBusy& instance();
    void show();
    void hide();
    void requestCancel() { cancelRequested_ = true; }
    bool cancelRequested() const { return cancelRequested_.load(); }

private:
    std::atomic<bool> cancelRequested_{false};
};

// The seconds of a pause line, 0 when the line is none.
int pauseSeconds(const std::string& line);

class FileSender : public DeviceThread {
public:
    explicit FileSender(const std::string& fileName);
    ~FileSender() override;

protected:
    int Run() override;
    // Sends one line with CR LF.
    virtual void sendLine(const std::string& line) = 0;
    virtual void finish() {}

private:
    FILE* file_ = nullptr;
};

class COMThread : public FileSender {
public:
    COMThread(std::shared_ptr<SerialPort> port, const std::string& fileName);
    ~COMThread() override;

protected:
    void sendLine(const std::string& line) override;

private:
    std::shared_ptr<SerialPort> port_;
};

class TCPDestThread : public FileSender {
public:
    // Takes over the destination connection; it is closed at the end of the file.
    TCPDestThread(std::unique_ptr<WComm> connection, const std::string& fileName);
    ~TCPDestThread() override;

protected:
    void sendLine(const std::string& line) override;
    void finish() override;

private:
    std::unique_ptr<WComm> connection_;
};
