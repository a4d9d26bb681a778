#include "timing/read_replay.h"

#include "timing/device_table.h"
#include "core/event_log.h"
#include "timing/chip_read_routing.h"
#include "timing/device_ui.h"
#include "timing/journal_block.h"
#include "timing/location_events.h"
#include "timing/serial_io.h"
#include "timing/waiting_reads.h"

#include <map>
#include <memory>
#include <tuple>

namespace {

using RowKey = std::tuple<int, int, bool, int>;  // line, device, TCP, port

bool replayable(int device) {
    return device >= 0 && device <= kHighestDeviceCode && device != DEV_SUMMIT && device != DEV_KEYBOARD &&
           device != DEV_CHATSWORTH;
}

void putBack(SerialIO& row, const JournalBlock& block) {
    row.event = block.event;
    row.chipMode = block.chipMode;
    row.eventFromTimer = block.eventFromTimer;
    row.adjustDay = block.adjustDay;
    row.clockOffset = block.clockOffset;
    row.setLineState(LineState{block.psionMode, block.readEvent, block.hashRecordValue});
    row.chipDecoder.lastChampionChipSequence = block.championChipSequence;
    chipReadMode = block.chipReadMode;
    ClocksAsTaken clocks(block.instant);
    TakenRead taken;
    taken.location = block.location;
    taken.connectionName = block.connectionName;
    const std::string& data = block.data;
    for (size_t at = 0; at < data.size();) {
        const size_t n = std::min(data.size() - at, static_cast<size_t>(kReadBufferSize - 1));
        taken.count = static_cast<int>(n);
        row.processBytes(data.data() + at, taken.count, taken);
        at += n;
    }
}

}  // namespace

void putBackJournalledReads(const std::vector<std::string>& records) {
    QuietDeviceUi quiet;
    const int mode = chipReadMode.load();
    std::map<RowKey, std::unique_ptr<SerialIO>> standIns;
    int damaged = 0;
    for (const std::string& record : records) {
        if (std::optional<JournalWaitingRead> waiting = decodeWaitingRead(record)) {
            putBackWaitingRead(std::move(*waiting));
            continue;
        }
        std::optional<JournalBlock> block = decodeJournalBlock(record);
        if (!block || !replayable(block->device)) {
            ++damaged;
            continue;
        }
        std::unique_ptr<SerialIO>& row = standIns[{block->row, block->device, block->isTcp, block->port}];
        if (!row) {
            row = std::make_unique<SerialIO>();
            row->row = block->row;
            row->device = block->device;
            row->isTcp = block->isTcp;
            row->port = block->port;
        }
        putBack(*row, *block);
    }
    chipReadMode = mode;
    // The filter of repeated lines saw the old reads' clocks.
    resetRepeatFilter();
    if (damaged)
        logWrite(LOG_ERROR, __func__, __LINE__,
                 std::to_string(damaged) + " blocks of the read journal could not be put back");
}
