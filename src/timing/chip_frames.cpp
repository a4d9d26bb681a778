// The chip families whose records are not single lines: BlueBox frames (STX ... ETX, the
// reads in the frame separated by line ends) and the blocks of whole lines that a ChronoTrack
// connection hands over.

#include "timing/device_table.h"
#include "timing/device_decoder.h"
#include "timing/serial_io.h"

namespace {

// The reads of a text separated by line ends: empty lines are none.
template <typename Each>
void eachLine(std::string_view text, Each each) {
    while (!text.empty()) {
        const size_t stop = text.find_first_of("\r\n");
        if (stop != 0) each(text.substr(0, stop));
        if (stop == std::string_view::npos) return;
        text.remove_prefix(stop + 1);
    }
}

DeviceRead chipRead(std::string_view text, int event) {
    DeviceRead r;
    r.kind = DeviceRead::Kind::ChipText;
    r.text.assign(text);
    r.event = event;
    return r;
}

// A frame longer than the buffer keeps its first part.
class BlueBox : public DeviceDecoder {
public:
    int decode(const DecoderRow& row, const char* data, int count, std::vector<DeviceRead>& reads) override {
        int restAt = -1;
        for (int i = 0; i < count; ++i) {
            const char byte = data[i];
            if (byte == 3) {
                eachLine(frame_, [&](std::string_view line) { reads.push_back(chipRead(line, row.event)); });
                frame_.clear();
            } else if (byte != 2 && frame_.size() < static_cast<size_t>(kLineBufferSize - 1)) {
                frame_ += byte;
            }
            if (resting()) restAt = i + 1;
        }
        return restAt;
    }
    bool resting() const override { return frame_.empty(); }

private:
    std::string frame_;
};

// ChronoTrack over TCP: each block whole lines, read as reads without a row, each with the
// location and connection name of its connection.
class ChronoTrackBlocks : public DeviceDecoder {
public:
    int decode(const DecoderRow& row, const char* data, int count, std::vector<DeviceRead>& reads) override {
        eachLine(std::string_view(data, static_cast<size_t>(count)), [&](std::string_view line) {
            DeviceRead r = chipRead(line, 0);
            r.route = DeviceRead::Route::Rowless;
            r.located = true;
            r.location = row.location;
            r.connectionName = row.connectionName;
            reads.push_back(std::move(r));
        });
        return count;
    }
    bool resting() const override { return true; }
};

}  // namespace

std::unique_ptr<DeviceDecoder> makeDeviceDecoder(int device, bool isTcp) {
    if (isTcp && device == DEV_CHRONOTRACK) return std::make_unique<ChronoTrackBlocks>();
    if (device == DEV_BLUEBOX) return std::make_unique<BlueBox>();
    if (std::unique_ptr<DeviceDecoder> bytes = makeByteCodedDecoder(device)) return bytes;
    return makeLineDecoder(device);
}
