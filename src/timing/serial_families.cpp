// The longer steps of the serial families: the Winning Time box probe, the NK 2000 XC's
// start-up and the Summit library's poll. What goes wrong, and
// what the device answers, is told in notices: a row may start while the main loop runs.

#include "timing/serial_families.h"

#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/time_text.h"
#include "core/ui_host.h"
#include "racedb/race_parts.h"
#include "timing/device_log.h"
#include "timing/device_numbers.h"
#include "timing/device_table.h"
#include "timing/device_ui.h"
#include "timing/serial_io.h"
#include "timing/summit_library.h"
#include "timing/winning_time.h"

#include <cstdio>
#include <string>
#include <vector>

// Polls box 0 and then box 1, giving each a wait before its one read, so an answer is taken as
// coming from the box just polled. Boxes that answer are appended to wtBoxes in that order; the
// list is not cleared here, so the caller must start with wtBoxCount at 0.
void probeWinningTimeBoxes(SerialIO& row) {
    row.chipMode = kChipModeWinningTimeSerial;
    for (int box = 0; box < 2; ++box) {
        row.wt_poll(box);
        letWindowsRun(1000);
        int count = 0;
        const char* answer = row.read(count);
        // Only a one-byte or five-byte answer is looked at, and both are logged. The box counts as
        // found only when the last byte is kEOT, so another answer of the right length leaves just
        // its notice.
        if (count == 1 || count == 5) {
            std::string bytes;
            char hex[3];
            for (int i = 0; i < count; ++i) {
                hexByteText(static_cast<unsigned char>(answer[i]), hex);
                bytes += hex;
            }
            NOTICE(LOG_INFO, QV_HERE, "From WT Box %s:(%d bytes): %s", wtBoxIdText(box),
                   count, bytes.c_str());
            if (static_cast<unsigned char>(answer[count - 1]) == kEOT && row.wtBoxCount < kWtBoxIdCount)
                row.wtBoxes[row.wtBoxCount++] = box;
        }
    }
    if (row.wtBoxCount > 0) {
        NOTICE(LOG_INFO, QV_HERE, "Found %d Winning Time Boxes", row.wtBoxCount);
    } else {
        // Box 0 is entered although nothing answered, so the list holds at least one box when the
        // probe ends.
        row.wtBoxes[row.wtBoxCount++] = 0;
        NOTICE(LOG_WARNING, QV_HERE, "Didn't find any WT boxes but will poll for one anyway");
    }
    row.wt_resend();
}

void startNk2000(SerialIO& row) {
    row.write_string("UUUUUUUUUU");
    if (raceParts().showsTransferWait()) {
        ui::uiHost().openWaitDialog("Please wait.");
        ui::uiHost().setWaitLine(2, "Transferring from NK 2000");
    }
    // Told last, so the decoder expects the transfer only once the request is written. The
    // TransferDone read it returns later makes storeReads close the dialog, under the same
    // showsTransferWait condition.
    row.decoder().transferAsked();
}

// Drains the library before storing, so one storeReads call gets the records in the order they
// came. Records of a kind other than b, p or s are taken out and dropped.
void pollSummit(SerialIO& row) {
    SummitRecord record;
    std::vector<DeviceRead> reads;
    while (summitNextRecord(record)) {
        // The row's own event wins over the record's: row event 2 with record event 5 stores in 2,
        // row event 0 stores in 5.
        const int to = row.event != 0 ? row.event : record.event;
        DeviceRead r;
        r.time = parseTimeText(record.time, true);
        r.event = to;
        if (record.kind == 'b' || record.kind == 'p') {
            DeviceRead b;
            b.kind = DeviceRead::Kind::Bib;
            b.text = record.bib;
            b.event = to;
            // With both flags set, storeReads tries the select event first and falls back to the
            // plain one. The bib is queued before its time, and the time carries the same flags so
            // that both follow the same rule.
            b.select = b.orEvent = true;
            reads.push_back(std::move(b));
            r.select = r.orEvent = true;
            reads.push_back(std::move(r));
        } else if (record.kind == 's') {
            reads.push_back(std::move(r));
        }
    }
    row.storeReads(reads);
}
