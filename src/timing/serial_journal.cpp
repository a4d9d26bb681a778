// The read journal's side of a device row: every block taken for the poll is appended to the
// race's read journal before it is parsed (with the clocks of that moment, as it will be when
// put back), and the bytes after the last finished read are kept, so that a fresh journal
// (after a save) still holds the start of a read that is only partly in.

#include "timing/device_table.h"
#include "racedb/read_journal.h"
#include "timing/chip_read_routing.h"
#include "timing/journal_block.h"
#include "timing/serial_io.h"
#include "timing/stored_reads.h"

#include <mutex>

namespace {

JournalBlock blockOf(const SerialIO& row, std::string_view data, const TakenInstant& instant) {
    JournalBlock b;
    b.row = row.row;
    b.device = row.device;
    b.port = row.port;
    b.event = row.event;
    b.chipMode = row.chipMode;
    b.isTcp = row.isTcp != 0;
    b.eventFromTimer = row.eventFromTimer != 0;
    b.adjustDay = row.adjustDay != 0;
    const LineState state = row.lineState();
    b.psionMode = state.psionMode;
    b.readEvent = state.readEvent;
    b.clockOffset = row.clockOffset;
    b.hashRecordValue = state.hashRecordValue;
    b.championChipSequence = row.chipDecoder.lastChampionChipSequence;
    b.chipReadMode = chipReadMode.load();
    b.instant = instant;
    b.data.assign(data);
    return b;
}

}  // namespace

bool SerialIO::journalled() const { return family().journalled(); }

void SerialIO::processTaken(const TakenRead& taken) {
    // A snapshot of the results (a save that could not write them) is taken before the block
    // is journalled or after it is stored, never between.
    std::lock_guard hold(journalledBlockMutex());
    const TakenInstant instant = takenInstantNow();
    if (journalled()) {
        JournalBlock block =
            blockOf(*this, std::string_view(readBuffer.get(), static_cast<size_t>(taken.count)), instant);
        block.location = taken.location;
        block.connectionName = taken.connectionName;
        // A read that cannot be journalled is still stored; the journal has logged why.
        (void)journalReadBlock(encodeJournalBlock(block));
    }
    // Put back after a crash, the block is parsed with these clocks again.
    ClocksAsTaken clocks(instant);
    // What its reads became is noted after them in one write, before the lock is let go.
    StoredReadNotes notes;
    processBlock(taken.count, taken);
}

bool SerialIO::atRest() const { return !decoder_ || decoder_->resting(); }

void SerialIO::keepUnfinished(const char* data, int count, int restAt) {
    if (!journalled()) return;
    if (restAt >= 0) unfinished_.assign(data + restAt, static_cast<size_t>(count - restAt));
    else unfinished_.append(data, static_cast<size_t>(count));
    // No read is longer: a decoder that never rests is fed noise.
    constexpr size_t kLongest = kReadBufferSize - 1;
    if (unfinished_.size() > kLongest) unfinished_.erase(0, unfinished_.size() - kLongest);
}

std::optional<std::string> SerialIO::unfinishedJournalBlock() const {
    if (unfinished_.empty() || !journalled()) return std::nullopt;
    return encodeJournalBlock(blockOf(*this, unfinished_, takenInstantNow()));
}
