// The byte-coded serial formats (push button and TimeTech, Ultrak, Winning Time, NK 2000 XC)
// and the two data-entry devices (Key Board, Chatsworth card reader). Each decoder is a state
// machine over the row's fields, fed one byte at a time; a record may span several blocks.

#include "core/ui_host.h"
#include "timing/device_numbers.h"
#include "core/device_table.h"
#include "timing/device_ui.h"
#include "timing/serial_io.h"
#include "timing/winning_time.h"

#include <cstring>
#include <string>

namespace {

int ultrakRecordLength(int type) {
    switch (type) {
    case 0: return 8;
    case 1: return 6;
    case 2:
    case 4:
    case 6: return 9;
    case 3: return 5;
    case 5: return 3;
    default: return 0;
    }
}

char hexDigit(int v) { return "0123456789ABCDEF"[v & 0x0F]; }

constexpr int kWtResetLength = 141;

}  // namespace

void SerialIO::timeTechByte(unsigned char byte) {
    if (byte >= 0xA0) lineLength = 0;
    char* bib = workBuffer.get();
    if (lineLength == 0) {
        if (byte < 0xA0 || byte > 0xCF) return;
        readEvent = lowNibble(byte);
        recordType = highNibble(byte);
        bib[0] = '\0';
        lineLength = 1;
        return;
    }
    if (recordType == 10 || recordType == 11) {
        int value = bcdToInt(byte);
        switch (lineLength) {
        case 1: hours = value; break;
        case 2: minutes = value; break;
        case 3: seconds = value; break;
        default: fraction = value; break;
        }
        if (++lineLength <= 4) return;
        lineLength = 0;
        if (readEvent == 0) return;
        int time = hours * 360000 + minutes * 6000 + seconds * 100 + fraction;
        rowOverride();
        if (recordType == 10) {
            proc_time(time, readEvent, false);
        } else {
            proc_time(time, readEvent, true);
            if (device == DEV_TIMETECH) proc_time(time, readEvent, false);
        }
        return;
    }
    // A bib record: two hexadecimal digits a byte; of a third byte only the high digit.
    size_t digits = std::strlen(bib);
    const bool threeBytes = readEvent != 0 && device != DEV_TIMETECH_SELECT;
    if (lineLength < 3) {
        bib[digits++] = hexDigit(highNibble(byte));
        bib[digits++] = hexDigit(lowNibble(byte));
    } else {
        bib[digits++] = hexDigit(highNibble(byte));
    }
    bib[digits] = '\0';
    ++lineLength;
    if (lineLength <= (threeBytes ? 3 : 2)) return;
    lineLength = 0;
    rowOverride();
    if (readEvent < 1) readEvent = 1;
    selectThenEventBib(bib);
}

void SerialIO::ultrakByte(UltrakRecord& r, unsigned char byte) {
    if (r.type < 0) {
        int type = lowNibble(byte);
        if (type > 6) return;
        r.type = type;
        r.length = ultrakRecordLength(type);
        r.position = 0;
    }
    if (r.position < 9) r.bytes[r.position] = byte;
    if (++r.position < r.length) return;
    const int type = r.type;
    r.type = -1;
    if (type != 6) return;
    // Byte n of the record (1..9).
    auto b = [&r](int n) { return r.bytes[n - 1]; };
    int h = highNibble(b(3)) * 10 + lowNibble(b(4));
    int m = highNibble(b(4)) * 10 + lowNibble(b(5));
    int s = highNibble(b(5)) * 10 + lowNibble(b(6));
    int t = highNibble(b(6)) * 10 + lowNibble(b(7));
    char bib[5] = {hexDigit(highNibble(b(7))), hexDigit(lowNibble(b(8))), hexDigit(highNibble(b(8))),
                   hexDigit(lowNibble(b(9))), '\0'};
    readEvent = highNibble(b(9));
    if (readEvent > 10) readEvent = 0;
    int time = h * 360000 + m * 6000 + s * 100 + t;
    if (readEvent != 0) rowOverride();
    proc_time(time, readEvent, false);
    if (std::strcmp(bib, "DDDD") != 0) {
        proc_time(time, readEvent, true);
        get_bib(bib, readEvent, true);
    }
}

void SerialIO::winningTimeByte(unsigned char byte) {
    if (lineLength >= kWtResetLength) {
        lineLength = wtLength = wtState = wtBoxIndex = 0;
    }
    char* data = lineBuffer.get();
    switch (wtState) {
    case 0:
        if (byte == kEOT) {
            lineLength = 0;
        } else if ((byte == kSOH || byte == kSTX) && lineLength == 0) {
            wtState = 1;
            lineLength = 1;
            wtCheck_ = 0;
        }
        return;
    case 1:
        wtCheck_ ^= byte;
        switch (lineLength) {
        case 1:
            wtBoxId[0] = static_cast<char>(byte);
            lineLength = 2;
            return;
        case 2:
            wtBoxId[1] = static_cast<char>(byte);
            wtBoxId[2] = '\0';
            wtBoxIndex = wt_boxIndex(wtBoxId);
            lineLength = 3;
            return;
        case 3:
            if (byte == kACK || byte == kENQ || byte == kNAK) {
                wtState = 0;
                lineLength = 0;
                return;
            }
            wtLength = digitValue(static_cast<char>(byte)) * 10;
            lineLength = 4;
            return;
        default:
            wtLength += digitValue(static_cast<char>(byte));
            if (wtLength < 0 || wtLength >= kLineBufferSize) wtLength = 0;
            wtState = 2;
            lineLength = 0;
            return;
        }
    case 2:
        wtCheck_ ^= byte;
        if (lineLength < wtLength) {
            data[lineLength++] = static_cast<char>(byte);
            return;
        }
        winningTimeData(byte);
        return;
    default:  // 4: the check byte
        wtState = 0;
        lineLength = 0;
        // A frame is stored only when its check byte is right; a bad one is asked again.
        if (byte != wtCheck_) {
            wt_nak(wtBoxIndex);
            return;
        }
        storeWinningTimeRecords();
        wt_ack(wtBoxIndex);
        if (chipMode == kChipModeWinningTimeSerial) wt_poll(wtBoxIndex);
        return;
    }
}

void SerialIO::winningTimeData(unsigned char endByte) {
    lineLength = 0;
    if (wtLength == 0 || lineBuffer[0] != 'R') {
        wtState = 0;
        return;
    }
    if (endByte == kETX) {
        wtState = 4;
        return;
    }
    wt_nak(wtBoxIndex);
    wtState = 0;
}

void SerialIO::storeWinningTimeRecords() {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(lineBuffer.get());
    for (int start = 1; start < wtLength; start += kWtChipRecordSize) {
        unsigned char record[kWtChipRecordSize] = {};
        std::memcpy(record, data + start, static_cast<size_t>(std::min(kWtChipRecordSize, wtLength - start)));
        formatWtChipRecord(record, workBuffer.get());
        champchip(workBuffer.get(), nullptr, event, this, nullptr, nullptr, nullptr);
    }
}

void SerialIO::nkByte(Nk2000Transfer& t, unsigned char byte) {
    if (t.byteCount >= kNkTransferBytes) return;
    t.group[t.byteCount % 4] = byte;
    ++t.byteCount;
    if (t.byteCount % 4 == 0) {
        if (t.group[0] == 255) {
            t.records.emplace_back();
        } else if (t.group[0] == 0 && !t.records.empty()) {
            t.records.back().push_back((t.group[1] << 16) | (t.group[2] << 8) | t.group[3]);
        }
    }
    if (t.byteCount == kNkTransferBytes) {
        for (size_t r = 0; r < t.records.size(); ++r)
            for (int time : t.records[r]) proc_time(time, event != 0 ? event : static_cast<int>(r) + 1, false);
        if (t.asked) {
            ui::uiHost().closeWaitDialog();
            t.asked = false;
        }
    }
}

void SerialIO::keyBoardByte(unsigned char byte) {
    DeviceUi& ui = deviceUi();
    if (!ui.focusWindowExists()) return;
    if (byte == '\r' || byte == '\n') ui.sendEnter();
    else ui.typeChar(static_cast<char>(byte));
}
