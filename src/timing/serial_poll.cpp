// The poll of a device row: takes what its transport collected and hands the bytes to the
// byte decoders or to the line assembly and the line formats of the device code.

#include "core/event_log.h"
#include "core/internal_clock.h"
#include "core/message_boxes.h"
#include "core/time_text.h"
#include "core/ui_host.h"
#include "timing/chip_read_routing.h"
#include "timing/device_log.h"
#include "timing/device_numbers.h"
#include "core/device_table.h"
#include "timing/device_ui.h"
#include "timing/listen_thread.h"
#include "timing/serial_io.h"
#include "timing/summit_library.h"
#include "timing/tcp_thread.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

void showDebugBytes(const char* data, int count, int device) {
    DeviceUi& ui = deviceUi();
    if (!ui.serialDebugOpen()) return;
    int shown = std::min(count, 80);
    for (int i = 0; i < shown; ++i) {
        unsigned char byte = static_cast<unsigned char>(data[i]);
        char hex[3];
        switch (device) {
        case DEV_PUSH_BUTTON:
        case DEV_TIMETECH:
        case DEV_TIMETECH_X:
        case DEV_TIMETECH_SELECT:
        case DEV_WINNING_TIME:
            hexByteText(byte, hex);
            ui.serialDebugChar(hex[0]);
            ui.serialDebugChar(hex[1]);
            break;
        case DEV_ULTRAK:
            hexByteTextSwapped(byte, hex);
            ui.serialDebugChar(hex[0]);
            ui.serialDebugChar(hex[1]);
            break;
        default:
            if (device == DEV_BLUEBOX && (byte == 2 || byte == 3)) continue;
            ui.serialDebugChar(byte == 0 ? '\x01' : static_cast<char>(byte));
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

}  // namespace

bool SerialIO::commandDue() {
    int64_t now = tickCountMs();
    if (now - lastCommandTick_ <= 999) return false;
    lastCommandTick_ = now;
    return true;
}

void SerialIO::storeReads(const std::vector<DeviceRead>& reads) {
    for (const DeviceRead& r : reads) {
        switch (r.kind) {
        case DeviceRead::Kind::Time: proc_time(r.time, r.event, r.select); break;
        case DeviceRead::Kind::Bib:
            if (get_bib(r.text.c_str(), r.event, r.select) == 1 && r.orEvent) get_bib(r.text.c_str(), r.event, false);
            break;
        case DeviceRead::Kind::ChipText: {
            std::string text = r.text;
            champchip(text.data(), nullptr, r.event, this, nullptr, nullptr, nullptr);
            break;
        }
        case DeviceRead::Kind::Reply: write_bytes(r.text.data(), static_cast<int>(r.text.size())); break;
        case DeviceRead::Kind::TransferDone: ui::uiHost().closeWaitDialog(); break;
        }
    }
}

void SerialIO::selectThenEventBib(const char* bib) {
    if (get_bib(bib, readEvent, true) == 1) get_bib(bib, readEvent, false);
}

void SerialIO::selectThenEventTime(int time) {
    if (proc_time(time, readEvent, true) == 1) proc_time(time, readEvent, false);
}

void SerialIO::tailTime() {
    int time = timePartsToHundredths(hours, minutes, seconds, fraction, device);
    if (time == kUnreadableTime) return;
    rowOverride();
    proc_time(time, readEvent, false);
}

void SerialIO::pollSummit() {
    SummitRecord record;
    while (summitNextRecord(record)) {
        readEvent = event != 0 ? event : record.event;
        int time = parseTimeText(record.time, true);
        if (record.kind == 'b' || record.kind == 'p') {
            selectThenEventBib(record.bib.c_str());
            selectThenEventTime(time);
        } else if (record.kind == 's') {
            proc_time(time, readEvent, false);
        }
    }
}

bool SerialIO::pollMore() {
    // Rows whose connections queue their lines; a serial port or a packet listener gives
    // what it has in one take.
    if (!isTcp || listenWtThread || (!listenThread && !tcpThread)) return false;
    TakenRead taken;
    read(taken);
    if (taken.count == 0) return false;
    processTaken(taken);
    return true;
}

bool SerialIO::poll() {
    if (device == DEV_SUMMIT) {
        pollSummit();
        return false;
    }
    TakenRead taken;
    read(taken);
    if (taken.count == 0) {
        if ((device == DEV_CHAMPIONCHIP || device == DEV_MYLAPS_BIBTAG || device == DEV_MYLAPS_PROCHIP ||
             device == DEV_JCHIP) &&
            chipMode == kChipModeBlocksOfNine && !isTcp && commandDue())
            send_chip_command("9");
        else if (device == DEV_WINNING_TIME && !isTcp && commandDue())
            for (int i = 0; i < wtBoxCount; ++i) wt_poll(wtBoxes[i]);
        return false;
    }
    processTaken(taken);
    return true;
}

void SerialIO::processBytes(const char* data, int count, const TakenRead& taken) {
    count = std::clamp(count, 0, readBufferSize - 1);
    std::memcpy(readBuffer.get(), data, static_cast<size_t>(count));
    readBuffer[count] = '\0';
    processBlock(count, taken);
}

void SerialIO::processBlock(int count, const TakenRead& taken) {
    char* data = readBuffer.get();
    // Questions about its reads name the row, also where the reads go on without it.
    if (chipDecoder.source.empty()) chipDecoder.source = describe();
    if (device == DEV_PSION && psionMode == 'B') {
        if (event != 0) readEvent = event;
        if (readEvent < 1) readEvent = 1;
    }
    showDebugBytes(data, count, device);
    if (count > kBlockLimit) return;

    keepUnfinished(data, count, decoder().feed(*this, data, count, taken));
}

DeviceDecoder& SerialIO::decoder() {
    if (!decoder_ || decoderDevice_ != device || decoderTcp_ != (isTcp != 0)) {
        decoder_ = makeDeviceDecoder(device, isTcp != 0);
        decoderDevice_ = device;
        decoderTcp_ = isTcp != 0;
    }
    return *decoder_;
}

void SerialIO::chronoTrackBlock(char* data, int count, const TakenRead& taken) {
    std::string location = taken.location;
    unsigned char negative = 0;
    char* end = data + count;
    for (char* line = data; line < end;) {
        char* stop = line;
        while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
        *stop = '\0';
        if (stop > line)
            champchip(line, nullptr, 0, nullptr, &location, taken.connectionName.c_str(), &negative, &chipDecoder);
        line = stop + 1;
    }
    if (negative && taken.connection && !taken.connection->negativeTimeShown) {
        taken.connection->negativeTimeShown = true;
        NOTICE(LOG_WARNING, "SerialIO::chronoTrackBlock",
               "Received an invalid time. This can happen when Quoravel receives a date earlier than 1970 or later "
               "than 2038.\n Please check data being sent to Quoravel.");
    }
}

void SerialIO::blueBoxFrame(char* text, int length) {
    // Line ends inside the frame's text separate reads.
    char* end = text + length;
    for (char* start = text; start < end;) {
        char* stop = start;
        while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
        *stop = '\0';
        if (stop > start) champchip(start, nullptr, event, this, nullptr, nullptr, nullptr);
        start = stop + 1;
    }
}

bool SerialIO::endsLine(unsigned char byte) const {
    return byte == '\r' || (byte == '\n' && (device == DEV_PSION || device == DEV_RFID)) ||
           (byte == '@' && chipMode == kChipModeTcp &&
            (device == DEV_CHAMPIONCHIP || device == DEV_MYLAPS_BIBTAG || device == DEV_MACSHA ||
             device == DEV_MYLAPS_PROCHIP || device == DEV_IPICO));
}

void SerialIO::lineDropped() const {
    DEVICE_LOG(LOG_WARNING, "SerialIO::assembleLine",
               "A line longer than " + std::to_string(kLineLimit) + " characters was dropped. Device " +
                   std::to_string(device) + " port " + std::to_string(port));
}
