#include "timing/read_replay.h"

#include "core/function_name.h"
#include "timing/device_table.h"
#include "core/event_log.h"
#include "racedb/journal_recovery.h"
#include "racedb/places_edit_journal.h"
#include "racedb/read_limits.h"
#include "timing/chip_read_routing.h"
#include "timing/device_ui.h"
#include "timing/journal_block.h"
#include "timing/location_events.h"
#include "timing/sent_reads.h"
#include "timing/serial_io.h"
#include "timing/stored_reads.h"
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

void putBackBlock(SerialIO& row, const JournalBlock& block) {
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

struct JournalReplay::StandIns {
    std::map<RowKey, std::unique_ptr<SerialIO>> rows;
};

JournalReplay::JournalReplay() : standIns_(std::make_unique<StandIns>()) {}

JournalReplay::~JournalReplay() {
    // The filter of repeated lines saw the old reads' clocks.
    resetRepeatFilter();
    if (damaged_)
        logWrite(LOG_ERROR, QV_HERE, __LINE__,
                 std::to_string(damaged_) + " blocks of the read journal could not be put back");
}

void JournalReplay::putBack(const std::string& record) {
    // What the record gives is noted in the journal already; a runner deleted since is put
    // back as he stood.
    ReadsNotNoted notNoted;
    const ReadsPutBack asStored;
    nextPutBackBlock();
    if (std::optional<JournalWaitingRead> waiting = decodeWaitingRead(record)) {
        QuietDeviceUi quiet;
        putBackWaitingRead(std::move(*waiting));
        return;
    }
    if (std::optional<JournalSentRead> sent = decodeSentRead(record)) {
        putBackSentRead(*sent);
        return;
    }
    if (std::optional<SentReadAnswers> ids = decodeSentReadIds(record)) {
        putBackSentReadIds(*ids);
        return;
    }
    // A change the timer made: made again where the places stand as it found them.
    if (!record.empty() && record[0] == kPlacesEditRecord) {
        if (!putBackPlacesChange(record)) ++damaged_;
        return;
    }
    // What a block gave: the block itself is put back.
    if (decodeStoredRead(record)) return;
    std::optional<JournalBlock> block = decodeJournalBlock(record);
    if (!block || !replayable(block->device)) {
        ++damaged_;
        return;
    }
    std::unique_ptr<SerialIO>& row = standIns_->rows[{block->row, block->device, block->isTcp, block->port}];
    if (!row) {
        row = std::make_unique<SerialIO>();
        row->row = block->row;
        row->device = block->device;
        row->isTcp = block->isTcp;
        row->port = block->port;
    }
    QuietDeviceUi quiet;
    const int mode = chipReadMode.load();
    putBackBlock(*row, *block);
    chipReadMode = mode;
}

void putBackJournalledReads(const std::vector<std::string>& records) {
    JournalReplay replay;
    for (const std::string& record : records) replay.putBack(record);
}
