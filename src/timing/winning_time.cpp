#include "timing/winning_time.h"

#include "timing/device_numbers.h"
#include "timing/device_ui.h"
#include "timing/serial_io.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr char kBoxIds[kWtBoxIdCount][3] = {
    "A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "B0", "B1", "B2", "B3", "B4", "B5", "B6",
    "B7", "B8", "B9", "C0", "C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "D0", "D1", "D2",
};
constexpr char kWeekdayDigits[] = "7123456";

}  // namespace

const char* wtBoxIdText(int index) { return kBoxIds[index >= 0 && index < kWtBoxIdCount ? index : 0]; }

std::string wtResendText(const char* boxId) {
    char text[32];
    std::snprintf(text, sizeof text, "%2s%02d%s", boxId, 1, "!");
    return text;
}

std::string wtSetClockText(const char* boxId, int weekday, int day, int month, int year, int hour, int minute,
                           int second) {
    char text[48];
    std::snprintf(text, sizeof text, "%2s14T%c%02d%02d%02d%02d%02d%02d", boxId, kWeekdayDigits[weekday % 7], day, month,
                  year % 100, hour, minute, second);
    return text;
}

std::string wtFrame(const std::string& text) {
    std::string frame;
    frame += static_cast<char>(kSTX);
    frame += text;
    frame += static_cast<char>(kETX);
    frame += static_cast<char>(SerialIO::wt_checksum(frame.c_str() + 1));
    return frame;
}

void formatWtChipRecord(const unsigned char* r, char* out) {
    std::snprintf(out, kWtChipTextLength + 1, "\"%c%c????%02d:%02d:%02d.%1d%02X%02X %02X%02X%02X%02X%02X%02X%02X%02X\"",
                  r[4], r[5], r[0] % 100, r[1] % 100, r[2] % 100, r[3] % 10, r[6], r[7], r[8], r[9], r[10], r[11],
                  r[12], r[13], r[14], r[15]);
}

unsigned char SerialIO::wt_checksum(const char* frameText) {
    // Every byte after the STX up to and including the ETX.
    unsigned char sum = 0;
    for (const char* p = frameText; *p; ++p) {
        sum ^= static_cast<unsigned char>(*p);
        if (static_cast<unsigned char>(*p) == kETX) break;
    }
    return sum;
}

int SerialIO::wt_boxIndex(const char* id) {
    if (std::strncmp(id, "A2", 2) == 0) return 1;
    return 0;
}

std::string wtControlFrame(int boxIndex, unsigned char code) {
    const char* id = wtBoxIdText(boxIndex);
    return {static_cast<char>(kSOH), id[0], id[1], static_cast<char>(code)};
}

void SerialIO::wt_ack(int boxIndex) {
    std::string frame = wtControlFrame(boxIndex, kACK);
    write_bytes(frame.data(), static_cast<int>(frame.size()));
}

void SerialIO::wt_nak(int boxIndex) {
    std::string frame = wtControlFrame(boxIndex, kNAK);
    write_bytes(frame.data(), static_cast<int>(frame.size()));
}

void SerialIO::wt_poll(int boxIndex) {
    std::string frame = wtControlFrame(boxIndex, kENQ);
    write_bytes(frame.data(), static_cast<int>(frame.size()));
}

void SerialIO::wt_resend() {
    for (int i = 0; i < wtBoxCount; ++i) {
        std::string frame = wtFrame(wtResendText(wtBoxIdText(wtBoxes[i])));
        write_bytes(frame.data(), static_cast<int>(frame.size()));
    }
}

void SerialIO::wt_set_clock() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string frame =
        wtFrame(wtSetClockText(wtBoxIdText(wtBoxCount > 0 ? wtBoxes[0] : 0), local.tm_wday, local.tm_mday,
                               local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec));
    write_bytes(frame.data(), static_cast<int>(frame.size()));
    letWindowsRun(500);
    int count = 0;
    read(count);
}
