#include "timing/push_button_thread.h"

#include "core/internal_clock.h"
#include "timing/device_numbers.h"
#include "timing/serial_io.h"
#include "timing/serial_port.h"

#include <chrono>
#include <thread>

PBThread::PBThread(std::shared_ptr<ModemLines> lines, std::shared_ptr<PushRecords> records, int eventNumber,
                   bool newSwitch)
    : lines_(std::move(lines)), records_(std::move(records)), eventNumber_(eventNumber), newSwitch_(newSwitch) {}

PBThread::~PBThread() {
    stop();
    joinThread();
}

void PBThread::makeRecord(unsigned char record[5], int k, int line, int hundredths) {
    record[0] = static_cast<unsigned char>(0xA0 + (k != 0 ? k : line));
    int seconds = hundredths / 100;
    record[1] = toBcd(seconds / 3600 % 100);
    record[2] = toBcd(seconds / 60 % 60);
    record[3] = toBcd(seconds % 60);
    record[4] = toBcd(hundredths % 100);
}

int PBThread::Run() {
    static constexpr unsigned kLineOrder[4] = {kModemCts, kModemDsr, kModemRing, kModemRlsd};
    unsigned previous = 0;
    if (!lines_->read(previous)) return 1;
    while (!stopping_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kPushButtonPollMs));
        unsigned now = 0;
        // A port that can no longer be read (it was closed) ends the thread.
        if (!lines_->read(now)) return 0;
        unsigned changed = now ^ previous;
        previous = now;
        if (changed == 0) continue;
        for (int i = 0; i < 4; ++i) {
            unsigned line = kLineOrder[i];
            if (!(changed & line)) continue;
            if (newSwitch_) {
                if (!(now & line)) continue;
            } else if (line == kModemRing) {
                continue;
            }
            int time = elapsedHundredths();
            if (time - lastPress_[i] < kPushDebounceHundredths) continue;
            lastPress_[i] = time;
            unsigned char record[5];
            makeRecord(record, eventNumber_, i + 1, time);
            records_->append(record);
        }
    }
    return 0;
}
