#include "ui/race_figures.h"

#include "timing/device_table.h"
#include "racedb/race_events.h"
#include "racedb/record_store.h"
#include "racedb/results_store.h"
#include "timing/device_rows.h"

namespace {

// "3  J-Chip  TCP port 10000", "1  RFID  192.168.1.50:10000", "2  Time Machine  COM 4, 9600 baud".
std::string deviceLine(const SerialIO& row) {
    const char* name = deviceNameOfCode(row.device);
    std::string line = std::to_string(row.row + 1) + "  ";
    line += name ? name : row.device == kPushButtonDevice ? "Push button" : "Device " + std::to_string(row.device);
    line += "  ";
    if (!row.isTcp) line += "COM " + std::to_string(row.port) + ", " + std::to_string(row.baud) + " baud";
    else if (row.hostAddress.empty()) line += "TCP port " + std::to_string(row.port);
    else line += row.hostAddress + ":" + std::to_string(row.port);
    return line;
}

}  // namespace

RaceFigures takeRaceFigures() {
    RaceFigures figures;
    // Record 0 is the unregistered runner's, no entrant.
    int records = 0, live = 0;
    bool banditLive = false;
    if (recordStore().count(records, live) == RecordStatus::Ok) {
        if (records > 0 && recordStore().isLive(0, banditLive) != RecordStatus::Ok) banditLive = false;
        figures.entrants = live - (banditLive ? 1 : 0);
    }
    for (EventResults* e : raceEvents().all())
        if (!e->select) figures.events.push_back({e->name, e->getN_bibs(), e->getN_times()});
    const DeviceRowList& rows = deviceRows();
    for (int i = 0; i < rows.size(); ++i)
        if (const SerialIO* row = rows.at(i)) figures.devices.push_back(deviceLine(*row));
    return figures;
}
