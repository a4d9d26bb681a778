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

    // Text lines, ended by the device's line ends.
    struct Lines {
        void step(SerialIO& row, unsigned char byte, const TakenRead& taken) { row.assembleLine(byte, taken); }
        bool atRest(const SerialIO& row) const { return row.lineLength == 0; }
    };
    // STX ... ETX frames of line-separated reads.
    struct BlueBox {
        void step(SerialIO& row, unsigned char byte, const TakenRead& taken) { row.blueBoxByte(byte, taken); }
        bool atRest(const SerialIO& row) const { return row.lineLength == 0; }
    };
    // TimeTech and push-button records: a header byte, then time or bib bytes.
    struct TimeTech {
        void step(SerialIO& row, unsigned char byte, const TakenRead&) { row.timeTechByte(byte); }
        bool atRest(const SerialIO& row) const { return row.lineLength == 0; }
    };
    struct KeyBoard {
        void step(SerialIO& row, unsigned char byte, const TakenRead&) { row.keyBoardByte(byte); }
        bool atRest(const SerialIO& row) const { return row.lineLength == 0; }
    };
    struct WinningTime {
        void step(SerialIO& row, unsigned char byte, const TakenRead&) { row.winningTimeByte(byte); }
        bool atRest(const SerialIO& row) const { return row.wtState == 0 && row.lineLength == 0; }
    };
    // The transfer being read is the decoder's own.
    struct Nk2000 {
        void step(SerialIO& row, unsigned char byte, const TakenRead&) { row.nkByte(transfer, byte); }
        bool atRest(const SerialIO&) const { return transfer.byteCount == 0 || transfer.byteCount >= kNkTransferBytes; }
        Nk2000Transfer transfer;
    };
    class Nk2000Decoder : public ByteWise<Nk2000> {
    public:
        void transferAsked() override {
            family().transfer = Nk2000Transfer{};
            family().transfer.asked = true;
        }
    };
    // The record being read is the decoder's own.
    struct Ultrak {
        void step(SerialIO& row, unsigned char byte, const TakenRead&) { row.ultrakByte(record, byte); }
        bool atRest(const SerialIO&) const { return record.type < 0; }
        UltrakRecord record;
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
        switch (device) {
        case DEV_BLUEBOX: return std::make_unique<ByteWise<BlueBox>>();
        case DEV_PUSH_BUTTON:
        case DEV_TIMETECH:
        case DEV_TIMETECH_X:
        case DEV_TIMETECH_SELECT: return std::make_unique<ByteWise<TimeTech>>();
        case DEV_KEYBOARD: return std::make_unique<ByteWise<KeyBoard>>();
        case DEV_WINNING_TIME: return std::make_unique<ByteWise<WinningTime>>();
        case DEV_ULTRAK: return std::make_unique<ByteWise<Ultrak>>();
        case DEV_NK2000XC: return std::make_unique<Nk2000Decoder>();
        default: return std::make_unique<ByteWise<Lines>>();
        }
    }
};

std::unique_ptr<DeviceDecoder> makeDeviceDecoder(int device, bool isTcp) {
    return DeviceDecoderFamilies::make(device, isTcp);
}
