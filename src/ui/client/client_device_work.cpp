#include "ui/client/client_device_work.h"

#include "client/core/device_read_queue.h"
#include "client/core/tcp_client.h"
#include "client/core/workstation_reads.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/main_loop.h"
#include "core/message_boxes.h"
#include "core/status_text.h"
#include "timing/device_rows.h"
#include "ui/base/engine_clock.h"

#include <utility>

ClientDeviceWork::ClientDeviceWork(std::function<void(long)> beat) : beat_(std::move(beat)) {}

void ClientDeviceWork::startClock() {
    if (clockStarted_ && mainLoop().running()) return;
    clockStarted_ = true;
    // The engine's clock, as in QVServer: the main loop's tick (the clock pane, the device rows
    // and the chip files of the open race), then the workstation's own beat. It beats inside a
    // person's modal box too.
    mainLoop().start(engineClock(), [this] { beat(); });
}

void ClientDeviceWork::stopClock() {
    if (!clockStarted_) return;
    clockStarted_ = false;
    mainLoop().stop();
}

void ClientDeviceWork::beat() {
    ++ticks_;
    tellWhereReadsAreKept();
    showReadCount();
    if (beat_) beat_(ticks_);
}

void ClientDeviceWork::tellWhereReadsAreKept() {
    const bool onDisk = workstationReads().checkKeptOnDisk();
    if (onDisk == keptOnDisk_) return;
    keptOnDisk_ = onDisk;
    if (onDisk) {
        setStatusText("%s", "The device reads are kept on this workstation's disk again");
        return;
    }
    setStatusText("%s", "The device reads are not kept on this workstation's disk: they wait in memory");
    NOTICE(LOG_ERROR, QV_HERE,
           "The device reads are not kept on this workstation's disk (is it full?).\nThey wait in memory and go to "
           "the server while the link works; ending the program now would lose those that wait.");
}

void ClientDeviceWork::raceOpened(const std::filesystem::path& folder, const std::string& database,
                                  const std::string& identity) {
    if (!workstationReads().raceOpened(folder, database, identity))
        setStatusText("%s", "The device reads of this race are not kept on this workstation's disk");
    std::string others;
    for (const std::string& race : WorkstationReads::otherRaces(folder, identity))
        others += (others.empty() ? "" : ", ") + race;
    if (!others.empty())
        NOTICE(LOG_WARNING, QV_HERE,
               "Device reads of another race (%s) wait on this workstation.\nThey go only to that race, once it "
               "is open here again: this race is not it.",
               others.c_str());
    startSavedDeviceRows();
}

bool ClientDeviceWork::raceClosing(bool linkLost) {
    const bool rowsGoOn = linkLost && workstationReads().linkLost();
    if (!rowsGoOn) workstationReads().closing();
    return rowsGoOn;
}

void ClientDeviceWork::stopRows() { stopDeviceRows(); }

void ClientDeviceWork::raceClosedOnLoss() { workstationReads().raceClosedOnLoss(); }

bool ClientDeviceWork::linkFree(const TCPClient* link) { return !link || link->mayExchangeHere(); }

void ClientDeviceWork::pollRows(const TCPClient* link, long tick) {
    if (!linkFree(link)) return;
    workstationReads().beforePoll();
    (void)pollDeviceRows(tick);
    workstationReads().afterPoll();
}

bool ClientDeviceWork::takeQueuedReads(const TCPClient* link) {
    if (!linkFree(link)) return false;
    workstationReads().beforePoll();
    const bool more = pollQueuedReads();
    workstationReads().afterPoll();
    return more;
}

void ClientDeviceWork::pollRowsWithoutRace() {
    static long ticksWithoutRace = 0;
    if (!deviceReadsHeld()) return;
    workstationReads().beforePollWithoutRace();
    (void)pollDeviceRows(++ticksWithoutRace);
}

void ClientDeviceWork::showReadCount() {
    const DeviceReadQueue::Counts counts = deviceReadQueue().counts();
    const long waiting = workstationReads().waiting();
    if (counts.read == 0 && waiting == 0) return;
    // Shown when it changed: an arming text of the browser or data entry stays until then.
    std::string text =
        counts.lastEvent + ":" + std::to_string(counts.stored) + "/" + std::to_string(counts.read);
    if (waiting > 0)
        text += ", " + std::to_string(waiting) + (waiting == 1 ? " read waits" : " reads wait") +
                (keptOnDisk_ ? " for the server" : " for the server in memory");
    if (text == readCountShown_) return;
    readCountShown_ = text;
    setPaneText(ui::StatusPane::Activity, text);
}
