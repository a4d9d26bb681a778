// The store operations of bib, time and FinishLynx reads, the repeat filter of serial chip
// lines, and the modes that type a runner's bib or fill the data-entry screen.

#include "core/internal_clock.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "core/settings.h"
#include "racedb/event_results.h"
#include "racedb/record_store.h"
#include "timing/chip_converter.h"
#include "timing/chip_read_routing.h"
#include "timing/device_log.h"
#include "timing/device_ui.h"
#include "timing/place_reads.h"
#include "timing/race_events.h"
#include "timing/runner_keys.h"
#include "timing/serial_io.h"
#include "timing/stored_reads.h"

#include <mutex>

namespace {

// Guards the two values below, which all rows share: a chip read on one row can be a repeat of
// another's.
std::mutex repeatMutex;
std::string lastChipText;
int64_t windowStart = 0;

}  // namespace

std::string SerialIO::readSource() { return chipDecoder.source.empty() ? describe() : chipDecoder.source; }

// Returns 1 when the event is not found and 0 once the read is handed on; a null bib counts as
// empty text.
int SerialIO::get_bib(const char* bib, int eventNumber, bool select) {
    if (!eventByNumber(eventNumber, select)) return 1;
    storePlaceRead(placeRead(HeldRead::Kind::Bib, bib ? bib : "", 0, eventNumber, select, readSource()),
                   chipDecoder.held);
    return 0;
}

int SerialIO::proc_time(int time, int eventNumber, bool select) {
    EventResults* e = eventByNumber(eventNumber, select);
    if (!e) return 1;
    // A failed store is only logged: the result 1 is kept for an event that is not found.
    if (storeDeviceRead(*e, ResultsStore::ReadKind::TimeOnly, 0, time) == ResultsStore::ReadStore::Failed)
        DEVICE_LOG(LOG_ERROR, QV_HERE, "Failed to setTime " + std::to_string(time));
    return 0;
}

bool SerialIO::lynx(const char* bib, int time, int eventNumber) {
    if (!eventByNumber(eventNumber, false)) return false;
    storePlaceRead(placeRead(HeldRead::Kind::Lynx, bib ? bib : "", time, eventNumber, false, readSource()),
                   chipDecoder.held);
    return true;
}

// True for a repeat, whose text is left as it came; a new text is cut or converted in place for
// the caller.
bool isRepeatedChipReadAt(std::string& text, long long nowSeconds) {
    {
        std::lock_guard lock(repeatMutex);
        // The filter remembers 31 characters of a text.
        std::string kept = text.substr(0, 31);
        // The ten seconds run from windowStart, not from the last read. With a window begun at
        // 100, a chip first read at 109 is a repeat at 110, but at 111 it passes and begins a new
        // window.
        if (nowSeconds - windowStart <= 10 && kept == lastChipText) return true;
        if (nowSeconds - windowStart > 10) windowStart = nowSeconds;
        lastChipText = kept;
    }
    // A long text keeps its first 7 characters. A shorter one is converted from characters 3 to 6
    // and those from the 8th on: "AB1234X567" gives "1234567". The min keeps substr from throwing
    // on a text under two characters, and a failed conversion leaves the text alone.
    if (text.size() >= 26) {
        text.resize(7);
    } else if (chipConverterLoaded()) {
        std::string input = text.substr(std::min<size_t>(2, text.size()), 4);
        if (text.size() > 7) input += text.substr(7);
        if (auto converted = convertChipCode(input)) text = *converted;
    }
    return false;
}

bool is_repeated_chip_read(std::string& text) { return isRepeatedChipReadAt(text, takenTickMs() / 1000); }

// After this the same chip counts as new at once, even inside the ten seconds.
void resetRepeatFilter() {
    std::lock_guard lock(repeatMutex);
    lastChipText.clear();
    windowStart = 0;
}

void typeSearchKey(int index) {
    if (index < 0) return;
    DeviceUi& ui = deviceUi();
    if (!ui.focusWindowExists()) return;
    for (char c : recordBibKey(index)) ui.typeChar(c);
    ui.sendEnter();
}

void type_chip_bib(const std::string& chip) {
    // The typing cannot wait for an answer: a missing chip is told in a notice.
    if (Settings.showMissingChips && Settings.chipFields != 0 && chipFieldsRecord(chip) == -1)
        NOTICE(LOG_WARNING, QV_HERE, "Can't find this Chip: %s.", chip.c_str());
    int record = find_chip_in_chip_fields(chip);
    if (record > 0) typeSearchKey(record);
}

void stuff_search_field(const std::string& text, bool save, bool prefix) {
    static bool running = false;
    DeviceUi& ui = deviceUi();
    // A call that arrives while another is still in its pauses below is dropped, so two reads
    // never mix in one record. No return lies between setting the flag and clearing it.
    if (running || !ui.dataEntryOpen()) return;
    int target = 0;
    if (recordStore().fieldAfterSearchField(target) != RecordStatus::Ok) return;
    running = true;
    std::string value = prefix ? std::string(1, Settings.jChipInitial) + text : text;
    // The record is saved only if the field took the value, with a pause on either side of the
    // save.
    if (ui.setDataEntryField(target, value) && save) {
        letWindowsRun(300);
        ui.saveDataEntryRecord();
        letWindowsRun(300);
    }
    running = false;
}
