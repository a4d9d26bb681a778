// The bytes a timing device sends, as the decoder of one device family parses them
// (QV_FUZZ_DEVICE, a TCP row when QV_FUZZ_TCP is set). The first byte chooses the row's event
// (0: "*"), its chip mode and whether the device sets the event (its high bit), the second the
// size of the blocks the data arrive in; reads go into
// the race's events Start and 5K. The decoder is fed the blocks: what it returns must not
// depend on how the bytes were split (a TCP row's blocks are whole lines, so its bytes go in
// one block), and a row stores it; the row then parses the same bytes as its poll does.

#include "fuzz_support.h"

#include "timing/device_table.h"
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
    // The chip modes that change how a chip line is taken.
    static constexpr int kModes[] = {0, 2, kChipModeTcp, CHIP_INSERT_AUTO, CHIP_TO_KEYBOARD};
    row.chipMode = kModes[(data[0] & 0x7F) / 3 % std::size(kModes)];
    row.eventFromTimer = data[0] >> 7;
    const size_t block = QV_FUZZ_TCP ? size : std::max<size_t>(1, data[1]);
    const char* bytes = reinterpret_cast<const char*>(data) + 2;
    const int count = static_cast<int>(size - 2);
    DecoderRow settings{row.device, row.event, row.chipMode, 1, row.eventFromTimer != 0, "Finish", "CONN"};
    std::unique_ptr<DeviceDecoder> decoder = makeDeviceDecoder(QV_FUZZ_DEVICE, QV_FUZZ_TCP);
    std::vector<DeviceRead> whole, split;
    (void)makeDeviceDecoder(QV_FUZZ_DEVICE, QV_FUZZ_TCP)->decode(settings, bytes, count, whole);
    for (size_t at = 0; at < size - 2; at += block) {
        const int n = static_cast<int>(std::min(block, size - 2 - at));
        const int restAt = decoder->decode(settings, bytes + at, n, split);
        if (restAt < -1 || restAt > n) std::abort();
        // The row takes the event the device set before its next block.
        for (const DeviceRead& r : split)
            if (r.kind == DeviceRead::Kind::RowEvent) settings.event = r.event;
    }
    if (whole != split) std::abort();
    row.storeReads(split);
    for (size_t at = 0; at < size - 2; at += block)
        row.processBytes(bytes + at, static_cast<int>(std::min(block, size - 2 - at)));
    return 0;
}
