// The poll of a device row: takes what its transport collected, hands the bytes to the
// decoder of its device family and stores what the decoder returns.

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/internal_clock.h"
#include "core/message_boxes.h"
#include "core/time_text.h"
#include "core/ui_host.h"
#include "racedb/race_parts.h"
#include "timing/chip_read_routing.h"
#include "timing/chip_status.h"
#include "timing/device_log.h"
#include "timing/device_numbers.h"
#include "timing/device_rows.h"
#include "timing/device_table.h"
#include "timing/device_ui.h"
#include "timing/serial_io.h"
#include "timing/tcp_thread.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Shows at most the first 80 bytes of a block and sleeps 30 ms after each one shown, so a full 80
// hold the calling thread for at least 2.4 seconds. Hidden bytes are skipped without the sleep.
void showDebugBytes(const char* data, int count, const DeviceFamily& family) {
    DeviceUi& ui = deviceUi();
    if (!ui.serialDebugOpen()) return;
    int shown = std::min(count, 80);
    for (int i = 0; i < shown; ++i) {
        unsigned char byte = static_cast<unsigned char>(data[i]);
        if (family.debugBytes() == DeviceFamily::DebugBytes::Text) {
            if (family.hiddenInDebug(byte)) continue;
            ui.serialDebugChar(byte == 0 ? '\x01' : static_cast<char>(byte));
        } else {
            char hex[3];
            if (family.debugBytes() == DeviceFamily::DebugBytes::Hex) hexByteText(byte, hex);
            else hexByteTextSwapped(byte, hex);
            ui.serialDebugChar(hex[0]);
            ui.serialDebugChar(hex[1]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

}  // namespace

// A true answer restarts the second, so asking uses up the turn and callers on one row share the
// pace. With the last turn at tick 5000, tick 5999 still gives false and 6000 gives true.
bool SerialIO::commandDue() {
    int64_t now = tickCountMs();
    if (now - lastCommandTick_ <= 999) return false;
    lastCommandTick_ = now;
    return true;
}

// Sends one decoded chip line on by its route: through champchip with or without the row, into the
// search field, or as typed keys. negativeTime is shared by the reads of one storeReads call,
// which looks at it after the last of them.
void SerialIO::storeChipText(const DeviceRead& read, unsigned char& negativeTime) {
    using Route = DeviceRead::Route;
    std::string filtered;
    if (read.filtered) {
        filtered = read.text;
        // The repeat check sees the whole text; only afterwards is it cut to 255 characters, one
        // less than kLineBufferSize.
        if (is_repeated_chip_read(filtered)) return;
        if (filtered.size() > kLineBufferSize - 1) filtered.resize(kLineBufferSize - 1);
    }
    const std::string& text = read.filtered ? filtered : read.text;
    // A copy, because champchip gets a pointer through which the location can be changed, while
    // the decoded read is const.
    std::string location = read.location;
    std::string* where = read.located ? &location : nullptr;
    const char* connectionName = read.located ? read.connectionName.c_str() : nullptr;
    switch (read.route) {
    case Route::Row:
        champchip({.text = text,
                   .from = {.eventNumber = read.event, .row = this, .location = where, .connectionId = connectionName}});
        break;
    // No row is passed, yet the line still counts in this row's decoder state, given explicitly.
    // Without it the state shared by reads without a row would be used. Only a located read can
    // report a negative time.
    case Route::Rowless:
        champchip({.text = text,
                   .from = {.eventNumber = read.event,
                            .location = where,
                            .connectionId = connectionName,
                            .negativeTime = read.located ? &negativeTime : nullptr},
                   .state = &chipDecoder});
        break;
    case Route::DataEntry:
    case Route::DataEntrySaved: stuff_search_field(text, read.route == Route::DataEntrySaved, false); break;
    case Route::Keyboard: type_chip_bib(text); break;
    }
}

// Counts the read as a side effect when it answers true, so it must be asked once per read.
bool SerialIO::heldBack(const DeviceRead& r) {
    // Only the running rows hold theirs; the stand-ins that put reads back store them.
    if (!deviceReadsHeld() || !journalled() || deviceRows().findByLine(row) != this) return false;
    using Kind = DeviceRead::Kind;
    using Route = DeviceRead::Route;
    // Only what would be stored as a result is held. Replies, keys, cards, row events and chip
    // text for data entry or the keyboard go on as usual, so the device still gets its answers.
    const bool read = r.kind == Kind::Time || r.kind == Kind::Bib || r.kind == Kind::Lynx ||
                      (r.kind == Kind::ChipText && (r.route == Route::Row || r.route == Route::Rowless));
    if (read) noteHeldRead();
    return read;
}

// Walks the reads strictly in the decoder's order, which matters because a bib and its time arrive
// as separate reads and a reply may stand between stored ones.
void SerialIO::storeReads(const std::vector<DeviceRead>& reads, TCPThread* connection) {
    unsigned char negativeTime = 0;
    for (const DeviceRead& r : reads) {
        // Held: the journal keeps the block the read came in.
        if (heldBack(r)) continue;
        switch (r.kind) {
        case DeviceRead::Kind::Time:
            // A result of 1 means the read was not stored for want of the select event; with
            // orEvent set it is tried once more as a plain read of the same event number. Without
            // orEvent it is left at that.
            if (proc_time(r.time, r.event, r.select) == 1 && r.orEvent) proc_time(r.time, r.event, false);
            break;
        case DeviceRead::Kind::Bib:
            if (get_bib(r.text.c_str(), r.event, r.select) == 1 && r.orEvent) get_bib(r.text.c_str(), r.event, false);
            break;
        case DeviceRead::Kind::Lynx: lynx(r.text.c_str(), r.time, r.event); break;
        case DeviceRead::Kind::ChipText: storeChipText(r, negativeTime); break;
        case DeviceRead::Kind::Reply: write_bytes(r.text.data(), static_cast<int>(r.text.size())); break;
        case DeviceRead::Kind::TransferDone:
            if (raceParts().showsTransferWait()) ui::uiHost().closeWaitDialog();
            break;
        // Takes effect from the next block: the reads of this one were decoded with the old event
        // and carry their own numbers.
        case DeviceRead::Kind::RowEvent: event = r.event; break;
        case DeviceRead::Kind::ChipStatus: setChipStatusValue2(r.time); break;
        case DeviceRead::Kind::Card: family().card(*this, r.text.c_str()); break;
        case DeviceRead::Kind::Key: {
            DeviceUi& ui = deviceUi();
            if (!ui.focusWindowExists() || r.text.empty()) break;
            if (r.text[0] == '\r' || r.text[0] == '\n') ui.sendEnter();
            else ui.typeChar(r.text[0]);
            break;
        }
        }
    }
    // Shown once per connection, however many blocks hold such times. Reads that came without a
    // TCP connection give no warning here.
    if (negativeTime && connection && !connection->negativeTimeShown) {
        connection->negativeTimeShown = true;
        NOTICE(LOG_WARNING, QV_HERE,
               "Received an invalid time. This can happen when Quoravel receives a date earlier than 1970 or later "
               "than 2038.\n Please check data being sent to Quoravel.");
    }
}

// Before a decoder exists, the answer is the state it would start in: the row's psionMode and
// zeros. Asking does not create one, whereas setLineState does.
LineState SerialIO::lineState() const { return decoder_ ? decoder_->lineState() : LineState{psionMode, 0, 0}; }

void SerialIO::setLineState(const LineState& state) { decoder().setLineState(state); }

// Returns false both when the transport does not queue lines and when nothing waits, so a caller
// can repeat it until false. Unlike pollTransport it does not run the family's idle step.
bool SerialIO::pollMore() {
    // Rows whose connections queue their lines; a serial port or a packet listener gives
    // what it has in one take.
    if (!transport || !transport->queuesLines()) return false;
    TakenRead taken;
    read(taken);
    if (taken.count == 0) return false;
    processTaken(taken);
    return true;
}

bool SerialIO::poll() { return family().poll(*this); }

bool SerialIO::pollTransport() {
    TakenRead taken;
    read(taken);
    if (taken.count == 0) {
        // The idle step is for rows that are not TCP, and only when no data waited, so it does not
        // come between a block and its parsing. The result stays false, since no data was
        // processed.
        if (!isTcp) family().idle(*this);
        return false;
    }
    processTaken(taken);
    return true;
}

// Goes straight to processBlock, so these bytes are not appended to the journal and the journal
// lock is not taken, unlike in processTaken. The count is clamped to leave room for the closing
// NUL: a negative count becomes 0, and a longer block loses its tail.
void SerialIO::processBytes(const char* data, int count, const TakenRead& taken) {
    count = std::clamp(count, 0, readBufferSize - 1);
    std::memcpy(readBuffer.get(), data, static_cast<size_t>(count));
    readBuffer[count] = '\0';
    processBlock(count, taken);
}

// Runs one block from readBuffer through decoding, storing and the keeping of its unfinished tail,
// in that order. The block must already be in readBuffer, with count telling its length.
void SerialIO::processBlock(int count, const TakenRead& taken) {
    char* data = readBuffer.get();
    // Picking the decoder names the row for the questions about its reads.
    DeviceDecoder& rowDecoder = decoder();
    showDebugBytes(data, count, family());
    // Such a block has been shown in the debug window but is dropped whole: it is neither decoded
    // nor added to the unfinished bytes.
    if (count > kBlockLimit) return;

    const DecoderRow settings{device, event, chipMode, port, eventFromTimer != 0, taken.location, taken.connectionName};
    // The list is a member and storeReads walks it, so nothing called while storing may parse
    // another block on this row.
    decodedReads_.clear();
    // restAt is the offset where the decoder last held no partial read. With 20 bytes and restAt
    // 15, the last 5 are kept as unfinished; with a negative restAt the whole block is added to
    // those kept before.
    const int restAt = rowDecoder.decode(settings, data, count, decodedReads_);
    storeReads(decodedReads_, taken.connection);
    keepUnfinished(data, count, restAt);
}

// Makes a new decoder when the device code or the TCP flag has changed since the last one. The old
// one goes with any partial read it held, and references to it become invalid, so callers should
// ask again rather than keep one.
DeviceDecoder& SerialIO::decoder() {
    if (!decoder_ || decoderDevice_ != device || decoderTcp_ != (isTcp != 0)) {
        decoder_ = makeDeviceDecoder(device, isTcp != 0);
        decoderDevice_ = device;
        decoderTcp_ = isTcp != 0;
        // A new decoder starts in the row's configured Psion mode; a mode reached by the previous
        // decoder is not carried over.
        if (psionMode) decoder_->setLineState(LineState{psionMode, 0, 0});
        // Questions about the row's reads name it, also where the reads go on without it.
        chipDecoder.source = describe();
    }
    return *decoder_;
}
