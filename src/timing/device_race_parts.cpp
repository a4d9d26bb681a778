#include "timing/device_race_parts.h"

#include "timing/chip_formats.h"
#include "timing/device_rows.h"
#include "timing/race_events.h"
#include "timing/read_replay.h"
#include "timing/serial_io.h"
#include "timing/stored_reads.h"
#include "timing/waiting_reads.h"

#include <vector>

void DeviceRaceParts::loadLocationMapping(Master&) {
    loadEventsMapping([this](const std::string& asked) { return keepMappingFileAtOpen(asked); });
}

std::optional<bool> DeviceRaceParts::keepMappingFileAtOpen(const std::string&) { return std::nullopt; }

void DeviceRaceParts::startDevices(Master&) { startSavedDeviceRows(); }

bool DeviceRaceParts::putBackReads(const std::vector<std::string>& records) {
    putBackJournalledReads(records);
    return true;
}

ReadsKept DeviceRaceParts::storeReadsAgain(EventResults& into, const EventResults& event,
                                           const std::vector<std::string>& records) {
    return ::storeReadsAgain(into, event, records);
}

std::vector<JournalledRead> DeviceRaceParts::journalledReads(const EventResults& event,
                                                             const std::vector<std::string>& records) {
    return ::journalledReads(event, records);
}

int DeviceRaceParts::readsWaiting() { return static_cast<int>(waitingReadRecords().size()); }

Dictionary* DeviceRaceParts::locationMapping() { return eventsMapping(); }

std::shared_ptr<ui::AnswerSlot> DeviceRaceParts::mappingQuestion() { return eventsMappingQuestion(); }

bool DeviceRaceParts::parseChipLine(const std::string& line, EventResults* event) {
    return SerialIO::champchip({.text = line, .from = {.event = event, .eventNumber = eventNumberOf(event)}});
}
