// The bytes a timing device sends, as the poll of its row parses them: line assembly and the
// line formats, or the byte-wise formats, of one device family (QV_FUZZ_DEVICE, a TCP row
// when QV_FUZZ_TCP is set). The first byte chooses the row's event (0: "*"), the second the
// size of the blocks the data arrive in; reads go into the race's events Start and 5K.
// A byte-coded family's decoder is fed the blocks itself: what it returns must not depend on
// how the bytes were split, and the row stores it.

#include "fuzz_support.h"

#include "core/device_table.h"
#include "timing/chip_formats.h"
#include "timing/chip_read_routing.h"
#include "timing/chip_status.h"
#include "timing/device_decoder.h"
#include "timing/device_ui.h"
#include "timing/serial_io.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#ifndef QV_FUZZ_TCP
#define QV_FUZZ_TCP 0
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    qvfuzz::Race race;
    if (!race.open()) return 0;
    race.addEvents();
    HeadlessDeviceUi::instance().reset();
    resetRepeatFilter();
    resetChipStatus();
    resetEventsMapping();

    SerialIO row;
    row.device = QV_FUZZ_DEVICE;
    row.isTcp = QV_FUZZ_TCP;
    row.event = data[0] % 3;
    row.readEvent = row.event;
    const size_t block = std::max<size_t>(1, data[1]);
    const char* bytes = reinterpret_cast<const char*>(data) + 2;
    const int count = static_cast<int>(size - 2);
    if (std::unique_ptr<ByteDecoder> decoder = makeByteDecoder(QV_FUZZ_DEVICE)) {
        const DecoderRow settings{row.device, row.event, row.chipMode};
        std::vector<DeviceRead> whole, split;
        (void)makeByteDecoder(QV_FUZZ_DEVICE)->decode(settings, bytes, count, whole);
        for (size_t at = 0; at < size - 2; at += block) {
            const int n = static_cast<int>(std::min(block, size - 2 - at));
            const int restAt = decoder->decode(settings, bytes + at, n, split);
            if (restAt < -1 || restAt > n) std::abort();
        }
        if (whole != split) std::abort();
        row.storeReads(split);
        return 0;
    }
    for (size_t at = 0; at < size - 2; at += block)
        row.processBytes(bytes + at, static_cast<int>(std::min(block, size - 2 - at)));
    return 0;
}
