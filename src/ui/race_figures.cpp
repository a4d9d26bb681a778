#include "ui/race_figures.h"

#include "online/sync_status.h"
#include "timing/device_table.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "racedb/record_store.h"
#include "timing/device_rows.h"
#include "timing/listen_thread.h"

#include <algorithm>

namespace {

// "3  J-Chip  TCP port 10000", "1  RFID  192.168.1.50:10000", "2  Time Machine  COM 4, 9600 baud",
// "4  J-Chip  TCP port 10001  not listening: port in use".
std::string deviceLine(const SerialIO& row) {
    const char* name = deviceNameOfCode(row.device);
    std::string line = std::to_string(row.row + 1) + "  ";
    line += name ? name : row.device == kPushButtonDevice ? "Push button" : "Device " + std::to_string(row.device);
    line += "  ";
    if (!row.isTcp) line += "COM " + std::to_string(row.port) + ", " + std::to_string(row.baud) + " baud";
    else if (row.hostAddress.empty()) line += "TCP port " + std::to_string(row.port);
    else line += row.hostAddress + ":" + std::to_string(row.port);
    // A listener that gave up says so: the row is listed, but no device reaches it.
    if (const ListenThread* listener = row.listener())
        if (const std::string why = listener->notListening(); !why.empty()) line += "  not listening: " + why;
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
    // Every event with finishers, the one with most (the main finish) first; then the other
    // events without any, in their order; a select event without finishers is left out.
    std::vector<RaceFigures::Event> finished, waiting;
    for (EventResults* e : raceEvents().all()) {
        const std::optional<ResultsStore::TimeWaits> waits = e->timeWaits();
        RaceFigures::Event figure{e->name, e->getN_bibs(), waits ? waits->timed : e->getN_times(),
                                  waits ? waits->places : 0};
        if (figure.finishers > 0) finished.push_back(std::move(figure));
        else if (!e->select) waiting.push_back(std::move(figure));
    }
    std::stable_sort(finished.begin(), finished.end(),
                     [](const RaceFigures::Event& a, const RaceFigures::Event& b) { return a.finishers > b.finishers; });
    figures.events = std::move(finished);
    figures.events.insert(figures.events.end(), waiting.begin(), waiting.end());
    const DeviceRowList& rows = deviceRows();
    for (int i = 0; i < rows.size(); ++i)
        if (const SerialIO* row = rows.at(i)) figures.devices.push_back(deviceLine(*row));
    figures.online = syncStatusLines();
    return figures;
}
