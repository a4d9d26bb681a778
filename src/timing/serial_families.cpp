// The longer steps of the serial families: the Winning Time box probe, the Chatsworth card
// reader's and the NK 2000 XC's start-up, and the Summit library's poll. What goes wrong, and
// what the device answers, is told in notices: a row may start while the main loop runs.

#include "timing/serial_families.h"

#include "core/line_reader.h"
#include "core/message_boxes.h"
#include "core/time_text.h"
#include "core/ui_host.h"
#include "platform/file_access.h"
#include "racedb/race_files.h"
#include "racedb/record_store.h"
#include "timing/device_log.h"
#include "timing/device_numbers.h"
#include "timing/device_table.h"
#include "timing/device_ui.h"
#include "timing/serial_io.h"
#include "timing/summit_library.h"
#include "timing/winning_time.h"

#include <cstdio>
#include <string>
#include <strings.h>
#include <vector>

void probeWinningTimeBoxes(SerialIO& row) {
    row.chipMode = kChipModeWinningTimeSerial;
    for (int box = 0; box < 2; ++box) {
        row.wt_poll(box);
        letWindowsRun(1000);
        int count = 0;
        const char* answer = row.read(count);
        if (count == 1 || count == 5) {
            std::string bytes;
            char hex[3];
            for (int i = 0; i < count; ++i) {
                hexByteText(static_cast<unsigned char>(answer[i]), hex);
                bytes += hex;
            }
            NOTICE(LOG_INFO, "probeWinningTimeBoxes", "From WT Box %s:(%d bytes): %s", wtBoxIdText(box),
                   count, bytes.c_str());
            if (static_cast<unsigned char>(answer[count - 1]) == kEOT && row.wtBoxCount < kWtBoxIdCount)
                row.wtBoxes[row.wtBoxCount++] = box;
        }
    }
    if (row.wtBoxCount > 0) {
        NOTICE(LOG_INFO, "probeWinningTimeBoxes", "Found %d Winning Time Boxes", row.wtBoxCount);
    } else {
        row.wtBoxes[row.wtBoxCount++] = 0;
        NOTICE(LOG_WARNING, "probeWinningTimeBoxes", "Didn't find any WT boxes but will poll for one anyway");
    }
    row.wt_resend();
}

void startChatsworth(SerialIO& row) {
    row.chatsworthHasLp2367 = 0;
    row.chatsworthHasF10 = 0;
    static constexpr unsigned char kStart[12] = {0x12, 0x52, 0x37, 0x37, 0x37, 0x34,
                                                 0x12, 0x48, 0x37, 0x37, 0x12, 0x45};
    row.write_bytes(reinterpret_cast<const char*>(kStart), sizeof kStart);
    letWindowsRun(1000);
    int count = 0;
    row.read(count);
    if (count == 0) NOTICE(LOG_WARNING, "startChatsworth", "Chatsworth not responding");

    // A race file: a workstation fetches it from the server when it has no copy.
    const std::string path = raceFiles().openForReading("CHATSWOR.FLD");
    FILE* file = path.empty() ? nullptr : platform::openFile(path, "r");
    if (!file) {
        NOTICE(LOG_WARNING, "startChatsworth", "Can't find file CHATSWOR.FLD");
        return;
    }
    row.chatsworthFieldMap.fill(-1);
    size_t next = 0;
    std::string line;
    RecordStore& store = recordStore();
    while (readLine(line, 80, file)) {
        if (strcasecmp(line.c_str(), "LP2367") == 0) {
            row.chatsworthHasLp2367 = 1;
        } else if (strcasecmp(line.c_str(), "F10") == 0) {
            row.chatsworthHasF10 = 1;
        } else if (next < row.chatsworthFieldMap.size()) {
            int entryNumber = -1;
            row.chatsworthFieldMap[next++] = store.fieldNumber(line, entryNumber) == RecordStatus::Ok ? entryNumber : -1;
        }
    }
    std::fclose(file);
}

void startNk2000(SerialIO& row) {
    row.write_string("UUUUUUUUUU");
    ui::uiHost().openWaitDialog("Please wait.");
    ui::uiHost().setWaitLine(2, "Transferring from NK 2000");
    row.decoder().transferAsked();
}

void pollSummit(SerialIO& row) {
    SummitRecord record;
    std::vector<DeviceRead> reads;
    while (summitNextRecord(record)) {
        const int to = row.event != 0 ? row.event : record.event;
        DeviceRead r;
        r.time = parseTimeText(record.time, true);
        r.event = to;
        if (record.kind == 'b' || record.kind == 'p') {
            DeviceRead b;
            b.kind = DeviceRead::Kind::Bib;
            b.text = record.bib;
            b.event = to;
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
