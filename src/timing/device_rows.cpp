#include "timing/device_rows.h"

#include "core/function_name.h"
#include "core/settings.h"
#include "core/status_text.h"
#include "racedb/event_definitions.h"
#include "timing/chip_formats.h"
#include "timing/chip_read_routing.h"
#include "timing/chip_status.h"
#include "timing/device_log.h"
#include "timing/device_table.h"
#include "timing/listen_thread.h"
#include "timing/location_events.h"
#include "timing/poll_thread_calls.h"
#include "timing/read_arrival.h"
#include "timing/retired_threads.h"
#include "timing/runner_keys.h"
#include "timing/summit_library.h"
#include "timing/device_family.h"
#include "timing/waiting_reads.h"

#include "core/internal_clock.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <strings.h>
#include <vector>

DeviceRowList& deviceRows() {
    static DeviceRowList list;
    return list;
}

void DeviceRowList::add(std::unique_ptr<SerialIO> row) {
    if (row) rows_.push_back(std::move(row));
}

SerialIO* DeviceRowList::at(int index) const {
    return index >= 0 && index < size() ? rows_[static_cast<size_t>(index)].get() : nullptr;
}

void DeviceRowList::remove(int index) {
    if (index < 0 || index >= size()) return;
    std::unique_ptr<SerialIO> row = std::move(rows_[static_cast<size_t>(index)]);
    rows_.erase(rows_.begin() + index);
    row.reset();
}

void DeviceRowList::removeRow(SerialIO* row) {
    for (int i = 0; i < size(); ++i)
        if (rows_[static_cast<size_t>(i)].get() == row) {
            remove(i);
            return;
        }
}

void DeviceRowList::clear() {
    while (!rows_.empty()) remove(size() - 1);
}

SerialIO* DeviceRowList::findByLine(int line) const {
    for (auto& r : rows_)
        if (r->row == line) return r.get();
    return nullptr;
}

SerialIO* DeviceRowList::findByPort(int port) const {
    for (auto& r : rows_)
        if (r->port == port) return r.get();
    return nullptr;
}

bool init_ext_timer(int row, bool eventFromTimer, int port, int baud, bool isTcp, bool adjustDay, int device,
                    const std::string& eventText, std::string& error) {
    DeviceRowList& rows = deviceRows();
    if (SerialIO* running = rows.findByLine(row)) {
        std::string shown = running->event == 0 ? "*" : eventFromTimer ? "Event" : std::to_string(running->event);
        if (running->port == port && running->baud == baud && running->device == device &&
            (running->isTcp != 0) == isTcp && strcasecmp(shown.c_str(), eventText.c_str()) == 0)
            return true;
        rows.removeRow(running);
    }
    device = rowDeviceCode(device, isTcp);

    auto serial = std::make_unique<SerialIO>();
    serial->port = port;
    serial->baud = baud;
    serial->device = device;
    serial->row = row;
    serial->isTcp = isTcp;
    serial->adjustDay = adjustDay;
    if (int mode = initialChipMode(device, isTcp); mode >= 0) serial->chipMode = mode;
    serial->eventFromTimer = eventFromTimer;
    if (isEightBitDevice(device)) serial->stripParity = 0;

    serial->family().prepareRow(*serial);
    // The family the row runs as (a bar-code reader's row runs as a Psion's).
    if (std::optional<bool> started = serial->family().startWithoutTransport(*serial, error)) {
        if (!*started) return false;
        prepareChipAreaLookUps();
        rows.add(std::move(serial));
        return true;
    }
    if (!serial->cominit()) {
        error = "Problem initializing port " + std::to_string(port);
        return false;
    }
    serial->event = eventText.starts_with('*') ? 0 : std::atoi(eventText.c_str());
    serial->wtBoxCount = 0;
    if (!serial->isTcp) serial->family().greet(*serial);
    // The race's look-ups are made ready before the row's first reads need them.
    prepareChipAreaLookUps();
    rows.add(std::move(serial));
    return true;
}

void startSavedDeviceRows() {
    if (!Settings.autoEnableTimer) return;
    for (int i = 0; i < kDeviceRowCount; ++i) {
        const DeviceRowSettings& line = Settings.deviceRows[static_cast<size_t>(i)];
        if (line.port == 0 || !line.started) continue;
        std::string error;
        if (!init_ext_timer(i, false, line.port, line.baud, line.tcp != 0, line.adjustDay != 0, line.device, line.lanes,
                            error))
            DEVICE_LOG(LOG_ERROR, QV_HERE,
                       "Failed to initialize external timer " + std::to_string(i + 1) + " event " + line.lanes +
                           " port " + std::to_string(line.port) + " baud " + std::to_string(line.baud));
    }
}

std::vector<std::string> unstoredDeviceReads() {
    // The waiting reads came before the bytes still arriving.
    std::vector<std::string> blocks = waitingReadRecords();
    DeviceRowList& rows = deviceRows();
    for (int i = 0; i < rows.size(); ++i)
        if (std::optional<std::string> block = rows.at(i)->unfinishedJournalBlock())
            blocks.push_back(std::move(*block));
    return blocks;
}

namespace {

bool readsHeld = false;
long heldReads = 0;
std::atomic<bool> devicesKeep{false};

}  // namespace

void letDevicesKeepReads(bool keep) {
    if (devicesKeep.exchange(keep) != keep)
        DEVICE_LOG(keep ? LOG_WARNING : LOG_INFO, QV_HERE,
                   keep ? "The reads can be kept neither on this disk nor at the server: devices that can keep them do"
                        : "The devices' reads are kept here again");
}

bool devicesKeepReads() { return devicesKeep.load(); }

void holdDeviceReads(bool held) {
    if (held && !readsHeld) heldReads = 0;
    readsHeld = held;
}

bool deviceReadsHeld() { return readsHeld; }

long heldDeviceReadCount() { return heldReads; }

void SerialIO::noteHeldRead() { ++heldReads; }

void leaveRaceWithRowsRunning() {
    dropWaitingReads();
    withdrawLocationQuestions();
    resetEventsMapping();
    clearLocationMap();
}

namespace {

// Set while the rows are polled: a box shown inside the poll runs the window's events, which
// may ask for another poll; that one waits for the outer one to end.
bool polling = false;

struct PollingNow {
    PollingNow() { polling = true; }
    ~PollingNow() { polling = false; }
};

// Runs what device threads asked of this thread, stores the held reads whose question is
// answered, then takes the rows' data until nothing waits or the budget is spent. The number
// of rows that processed data, and in `more` whether data is left (the poll thread is then
// woken again).
int takeRowData(bool& more) {
    runPollThreadCalls();
    queuedReadsTaken();
    DeviceRowList& rows = deviceRows();
    // Reads that waited for an answer the user has given go first, ahead of newer ones; none
    // while reads are held.
    if (!readsHeld) {
        releaseHeldReads(rowlessDecoder());
        for (int i = 0; i < rows.size(); ++i) releaseHeldReads(rows.at(i)->chipDecoder);
    }
    const int64_t deadline = tickCountMs() + std::max(Settings.devicePollBudgetMs, 1);
    int busy = 0;
    std::vector<int> waiting;
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i)->poll()) {
            ++busy;
            waiting.push_back(i);
        }
    // The rows with data take a block each in turn until nothing waits or the budget is
    // spent; what is left waits for the next poll.
    bool spent = false;
    while (!waiting.empty() && !spent) {
        size_t kept = 0;
        for (int i : waiting) {
            spent = tickCountMs() >= deadline;
            if (spent) break;
            SerialIO* row = rows.at(i);
            if (row && row->pollMore()) waiting[kept++] = i;
        }
        waiting.resize(kept);
    }
    // Only a spent budget ends the turns while a row still has data.
    more = spent;
    // What is left wakes the poll thread again once its other work has had its turn.
    if (more) noteReadsQueued();
    return busy;
}

}  // namespace

bool pollQueuedReads() {
    if (polling) return false;
    PollingNow now;
    bool more = false;
    takeRowData(more);
    return more;
}

int pollDeviceRows(long tick) {
    if (polling) return 0;
    PollingNow now;
    reapRetiredThreads();
    publishLocationMap();
    bool more = false;
    const int busy = takeRowData(more);
    DeviceRowList& rows = deviceRows();
    if (tick % 50 == 0)
        for (int i = 0; i < rows.size(); ++i)
            if (ListenThread* listener = rows.at(i)->listener()) listener->checkThreads();
    showChipStatus();
    return busy;
}

void stopDeviceRows() {
    deviceRows().clear();
    runPollThreadCalls();
    // Threads that have ended since the last poll (file senders) are joined now.
    reapRetiredThreads();
    // What still waits for an answer stays in the read journal, and the questions are taken down.
    leaveHeldReads();
    withdrawLocationQuestions();
    resetEventsMapping();
    clearLocationMap();
}
