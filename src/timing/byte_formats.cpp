// The byte-coded serial formats (push button and TimeTech, Ultrak, Winning Time, NK 2000 XC),
// each a decoder that owns its state and returns the reads of its records, and the Key
// Board, whose bytes are keys. A record may span several blocks.

#include "timing/device_table.h"
#include "timing/device_numbers.h"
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

DeviceRead timeRead(int time, int event, bool select) {
    DeviceRead r;
    r.time = time;
    r.event = event;
    r.select = select;
    return r;
}

DeviceRead textRead(DeviceRead::Kind kind, std::string text, int event = 0) {
    DeviceRead r;
    r.kind = kind;
    r.text = std::move(text);
    r.event = event;
    return r;
}

// The event a record names, unless the row has its own.
int eventOf(const DecoderRow& row, int recordEvent) { return row.event != 0 ? row.event : recordEvent; }

// A family fed one byte at a time: Family has step(row, byte, reads) and resting().
template <typename Family>
class ByteWise : public DeviceDecoder {
public:
    int decode(const DecoderRow& row, const char* data, int count, std::vector<DeviceRead>& reads) override {
        int restAt = -1;
        for (int i = 0; i < count; ++i) {
            family_.step(row, static_cast<unsigned char>(data[i]), reads);
            if (family_.resting()) restAt = i + 1;
        }
        return restAt;
    }
    bool resting() const override { return family_.resting(); }

protected:
    Family family_;
};

// TimeTech and push-button records: a header byte 0xA0..0xCF (the high digit the record's
// type, the low one its event), then four BCD time bytes or two or three bib bytes.
struct TimeTech {
    int length = 0;  // bytes of the record so far, 0 between records
    int event = 0;
    int type = 0;
    int parts[4] = {};
    std::string bib;

    bool resting() const { return length == 0; }

    void step(const DecoderRow& row, unsigned char byte, std::vector<DeviceRead>& reads) {
        if (byte >= 0xA0) length = 0;
        if (length == 0) {
            if (byte < 0xA0 || byte > 0xCF) return;
            event = lowNibble(byte);
            type = highNibble(byte);
            bib.clear();
            length = 1;
            return;
        }
        if (type == 10 || type == 11) {
            parts[std::min(length, 4) - 1] = bcdToInt(byte);
            if (++length <= 4) return;
            length = 0;
            if (event == 0) return;
            const int time = parts[0] * 360000 + parts[1] * 6000 + parts[2] * 100 + parts[3];
            const int to = eventOf(row, event);
            if (type == 10) {
                reads.push_back(timeRead(time, to, false));
            } else {
                reads.push_back(timeRead(time, to, true));
                if (row.device == DEV_TIMETECH) reads.push_back(timeRead(time, to, false));
            }
            return;
        }
        // A bib record: two hexadecimal digits a byte; of a third byte only the high digit.
        const bool threeBytes = event != 0 && row.device != DEV_TIMETECH_SELECT;
        bib += hexDigit(highNibble(byte));
        if (length < 3) bib += hexDigit(lowNibble(byte));
        ++length;
        if (length <= (threeBytes ? 3 : 2)) return;
        length = 0;
        DeviceRead r = textRead(DeviceRead::Kind::Bib, bib, std::max(eventOf(row, event), 1));
        r.select = true;
        r.orEvent = true;
        reads.push_back(std::move(r));
    }
};

// Ultrak records: the low digit of the first byte gives the type and so the length; type 6
// holds a time, a bib ("DDDD" for none) and an event.
struct Ultrak {
    int type = -1;  // -1 between records
    int length = 0;
    int position = 0;
    unsigned char bytes[9] = {};

    bool resting() const { return type < 0; }

    void step(const DecoderRow& row, unsigned char byte, std::vector<DeviceRead>& reads) {
        if (type < 0) {
            const int t = lowNibble(byte);
            if (t > 6) return;
            type = t;
            length = ultrakRecordLength(t);
            position = 0;
        }
        if (position < 9) bytes[position] = byte;
        if (++position < length) return;
        const int done = type;
        type = -1;
        if (done != 6) return;
        // Byte n of the record (1..9).
        auto b = [this](int n) { return bytes[n - 1]; };
        const int h = highNibble(b(3)) * 10 + lowNibble(b(4));
        const int m = highNibble(b(4)) * 10 + lowNibble(b(5));
        const int s = highNibble(b(5)) * 10 + lowNibble(b(6));
        const int t = highNibble(b(6)) * 10 + lowNibble(b(7));
        const char bib[5] = {hexDigit(highNibble(b(7))), hexDigit(lowNibble(b(8))), hexDigit(highNibble(b(8))),
                             hexDigit(lowNibble(b(9))), '\0'};
        int event = highNibble(b(9));
        if (event > 10) event = 0;
        if (event != 0) event = eventOf(row, event);
        const int time = h * 360000 + m * 6000 + s * 100 + t;
        reads.push_back(timeRead(time, event, false));
        if (std::strcmp(bib, "DDDD") != 0) {
            reads.push_back(timeRead(time, event, true));
            DeviceRead r = textRead(DeviceRead::Kind::Bib, bib, event);
            r.select = true;
            reads.push_back(std::move(r));
        }
    }
};

// Winning Time frames: SOH or STX, the box id, a two-digit length, the data ("R" then 16-byte
// chip records), ETX and a check byte (the exclusive-or of the bytes after SOH/STX up to the
// ETX). A frame whose check byte is right is stored and acknowledged, else asked again.
struct WinningTime {
    int length = 0;  // bytes of the part being read
    int state = 0;   // 0 between frames, 1 id and length, 2 data, 4 the check byte
    int dataLength = 0;
    int boxIndex = 0;
    unsigned char check = 0;
    char boxId[3] = {};
    unsigned char data[kLineBufferSize] = {};

    bool resting() const { return state == 0 && length == 0; }

    void reply(unsigned char code, std::vector<DeviceRead>& reads) const {
        reads.push_back(textRead(DeviceRead::Kind::Reply, wtControlFrame(boxIndex, code)));
    }

    void step(const DecoderRow& row, unsigned char byte, std::vector<DeviceRead>& reads) {
        if (length >= kWtResetLength) length = dataLength = state = boxIndex = 0;
        switch (state) {
        case 0:
            if (byte == kEOT) {
                length = 0;
            } else if ((byte == kSOH || byte == kSTX) && length == 0) {
                state = 1;
                length = 1;
                check = 0;
            }
            return;
        case 1:
            check ^= byte;
            switch (length) {
            case 1:
                boxId[0] = static_cast<char>(byte);
                length = 2;
                return;
            case 2:
                boxId[1] = static_cast<char>(byte);
                boxId[2] = '\0';
                boxIndex = SerialIO::wt_boxIndex(boxId);
                length = 3;
                return;
            case 3:
                if (byte == kACK || byte == kENQ || byte == kNAK) {
                    state = 0;
                    length = 0;
                    return;
                }
                dataLength = digitValue(static_cast<char>(byte)) * 10;
                length = 4;
                return;
            default:
                dataLength += digitValue(static_cast<char>(byte));
                if (dataLength < 0 || dataLength >= kLineBufferSize) dataLength = 0;
                state = 2;
                length = 0;
                return;
            }
        case 2:
            check ^= byte;
            if (length < dataLength) {
                data[length++] = byte;
                return;
            }
            // The data are read: what ends them must be the ETX of a frame of records.
            length = 0;
            if (dataLength == 0 || data[0] != 'R') {
                state = 0;
                return;
            }
            if (byte == kETX) {
                state = 4;
                return;
            }
            reply(kNAK, reads);
            state = 0;
            return;
        default:  // 4: the check byte
            state = 0;
            length = 0;
            if (byte != check) {
                reply(kNAK, reads);
                return;
            }
            for (int start = 1; start < dataLength; start += kWtChipRecordSize) {
                unsigned char record[kWtChipRecordSize] = {};
                std::memcpy(record, data + start, static_cast<size_t>(std::min(kWtChipRecordSize, dataLength - start)));
                char text[kWtChipTextLength + 1];
                formatWtChipRecord(record, text);
                reads.push_back(textRead(DeviceRead::Kind::ChipText, text, row.event));
            }
            reply(kACK, reads);
            if (row.chipMode == kChipModeWinningTimeSerial) reply(kENQ, reads);
            return;
        }
    }
};

// NK 2000 XC transfers of kNkTransferBytes bytes in groups of four: 255 starts a record (an
// event), 0 then three bytes gives one of its times. The transfer is stored at its end.
struct Nk2000 {
    int byteCount = 0;
    unsigned char group[4] = {};
    std::vector<std::vector<int>> records;
    bool asked = false;  // the row asked for it (a wait box is open until it ends)

    bool resting() const { return byteCount == 0 || byteCount >= kNkTransferBytes; }

    void step(const DecoderRow& row, unsigned char byte, std::vector<DeviceRead>& reads) {
        if (byteCount >= kNkTransferBytes) return;
        group[byteCount % 4] = byte;
        ++byteCount;
        if (byteCount % 4 == 0) {
            if (group[0] == 255) {
                records.emplace_back();
            } else if (group[0] == 0 && !records.empty()) {
                records.back().push_back((group[1] << 16) | (group[2] << 8) | group[3]);
            }
        }
        if (byteCount < kNkTransferBytes) return;
        for (size_t r = 0; r < records.size(); ++r)
            for (int time : records[r]) reads.push_back(timeRead(time, eventOf(row, static_cast<int>(r) + 1), false));
        if (asked) {
            reads.push_back(textRead(DeviceRead::Kind::TransferDone, {}));
            asked = false;
        }
    }
};

class Nk2000Decoder : public ByteWise<Nk2000> {
public:
    void transferAsked() override {
        family_ = Nk2000{};
        family_.asked = true;
    }
};

// The Key Board: every byte a key.
struct KeyBoard {
    bool resting() const { return true; }
    void step(const DecoderRow&, unsigned char byte, std::vector<DeviceRead>& reads) {
        reads.push_back(textRead(DeviceRead::Kind::Key, std::string(1, static_cast<char>(byte))));
    }
};

}  // namespace

std::unique_ptr<DeviceDecoder> makeByteCodedDecoder(int device) {
    switch (device) {
    case DEV_PUSH_BUTTON:
    case DEV_TIMETECH:
    case DEV_TIMETECH_X:
    case DEV_TIMETECH_SELECT: return std::make_unique<ByteWise<TimeTech>>();
    case DEV_ULTRAK: return std::make_unique<ByteWise<Ultrak>>();
    case DEV_WINNING_TIME: return std::make_unique<ByteWise<WinningTime>>();
    case DEV_NK2000XC: return std::make_unique<Nk2000Decoder>();
    case DEV_KEYBOARD: return std::make_unique<ByteWise<KeyBoard>>();
    default: return nullptr;
    }
}
