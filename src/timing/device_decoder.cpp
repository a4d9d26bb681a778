#include "timing/device_decoder.h"

#include "core/device_table.h"
#include "timing/serial_io.h"

// The families. A friend of SerialIO: the byte steps are the row's, as are the fields of the
// row record that the formats read and set.
struct DeviceDecoderFamilies {
    // A family fed one byte at a time.
    template <typename Family>
    class ByteWise : public DeviceDecoder {
    public:
        int feed(SerialIO& row, char* data, int count, const TakenRead& taken) override {
            int restAt = -1;
            for (int i = 0; i < count; ++i) {
                family_.step(row, static_cast<unsigned char>(data[i]), taken);
                if (family_.atRest(row)) restAt = i + 1;
            }
            return restAt;
        }
        bool atRest(const SerialIO& row) const override { return family_.atRest(row); }

    protected:
        Family& family() { return family_; }

    private:
        Family family_;
    };

    // Text lines, ended by the device's line ends (parity stripped, other LFs dropped), each
    // parsed by the row; a line over kLineLimit characters is dropped.
    struct Lines {
        void step(SerialIO& row, unsigned char byte, const TakenRead& taken) {
            byte &= 0x7F;
            if (row.endsLine(byte)) {
                line[length] = '\0';
                length = 0;
                row.parseLine(line, taken);
                return;
            }
            if (byte == '\n') return;
            if (length < kLineLimit) {
                line[length++] = static_cast<char>(byte);
            } else {
                length = 0;
                row.lineDropped();
            }
        }
        bool atRest(const SerialIO&) const { return length == 0; }
        int length = 0;
        char line[kLineBufferSize] = {};  // the line formats may rewrite a line within it
    };
    // STX ... ETX frames of line-separated reads; a frame longer than the buffer keeps its
    // first part.
    struct BlueBox {
        void step(SerialIO& row, unsigned char byte, const TakenRead&) {
            if (byte == 2) return;
            if (byte == 3) {
                text[length] = '\0';
                const int n = length;
                length = 0;
                row.blueBoxFrame(text, n);
                return;
            }
            if (length < kLineBufferSize - 1) text[length++] = static_cast<char>(byte);
        }
        bool atRest(const SerialIO&) const { return length == 0; }
        int length = 0;
        char text[kLineBufferSize] = {};
    };
    struct KeyBoard {
        void step(SerialIO& row, unsigned char byte, const TakenRead&) { row.keyBoardByte(byte); }
        bool atRest(const SerialIO&) const { return true; }
    };

    // ChronoTrack over TCP: its connection hands over whole lines.
    class ChronoTrack : public DeviceDecoder {
    public:
        int feed(SerialIO& row, char* data, int count, const TakenRead& taken) override {
            row.chronoTrackBlock(data, count, taken);
            return count;
        }
        bool atRest(const SerialIO&) const override { return true; }
    };

    static std::unique_ptr<DeviceDecoder> make(int device, bool isTcp) {
        if (isTcp && device == DEV_CHRONOTRACK) return std::make_unique<ChronoTrack>();
        if (std::unique_ptr<ByteDecoder> bytes = makeByteDecoder(device)) return bytes;
        switch (device) {
        case DEV_BLUEBOX: return std::make_unique<ByteWise<BlueBox>>();
        case DEV_KEYBOARD: return std::make_unique<ByteWise<KeyBoard>>();
        default: return std::make_unique<ByteWise<Lines>>();
        }
    }
};

std::unique_ptr<DeviceDecoder> makeDeviceDecoder(int device, bool isTcp) {
    return DeviceDecoderFamilies::make(device, isTcp);
}

int ByteDecoder::feed(SerialIO& row, char* data, int count, const TakenRead&) {
    std::vector<DeviceRead> reads;
    const int restAt = decode(DecoderRow{row.device, row.event, row.chipMode}, data, count, reads);
    row.storeReads(reads);
    return restAt;
}
