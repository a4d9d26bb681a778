#pragma once
// PBThread: push buttons wired to a serial port's modem lines (CTS, DSR, RING, carrier
// detect). Each counted press becomes a 5-byte record with the internal clock's time:
// 0xA0 + event (or line number), then hours, minutes, seconds and hundredths in BCD.

#include "timing/device_thread.h"

#include <atomic>
#include <memory>

class ModemLines;
class PushRecords;

inline constexpr int kPushButtonPollMs = 2;
inline constexpr int kPushDebounceHundredths = 15;

class PBThread : public DeviceThread {
public:
    // eventNumber: the push-button event (0: each line is its own event). newSwitch: count only
    // lines that come on, RING included; otherwise any change of CTS, DSR or carrier detect.
    PBThread(std::shared_ptr<ModemLines> lines, std::shared_ptr<PushRecords> records, int eventNumber, bool newSwitch);

    ~PBThread() override;
    void stop() { stopping_ = true; }

    // The record of a press on line 1..4 at the time, for event k (0: the line's number).
    static void makeRecord(unsigned char record[5], int k, int line, int hundredths);

protected:
    int Run() override;

private:
    std::shared_ptr<ModemLines> lines_;
    std::shared_ptr<PushRecords> records_;
    int eventNumber_;
    bool newSwitch_;
    std::atomic<bool> stopping_{false};
    int lastPress_[4] = {0, 0, 0, 0};
};
