// The workstation's timing devices in its main window (the Initialize commands, Scroll Lock and
// "Connected devices ..." are QVServer's; the Initialize ones are allowed to a role that may
// initialise timers): the rows started with the race when "Auto enable timer" is on and stopped
// with it (a lost link leaves them running: workstation_reads.h), and the read count of the
// status bar ("event:stored/read", and how many reads wait for the server).

#include "client/core/device_read_queue.h"
#include "client/core/workstation_reads.h"
#include "client/core/client_settings.h"
#include "core/debug_log.h"
#include "core/event_log.h"
#include "core/message_boxes.h"
#include "core/internal_clock.h"
#include "core/settings.h"
#include "core/status_text.h"
#include "racedb/event_results.h"
#include "racedb/race_auto_save.h"
#include "racedb/race_events.h"
#include "timing/device_rows.h"
#include "ui/client/workstation.h"

void Workstation::keepReads() {
    const std::filesystem::path folder = clientWorkFolder(link_->address(), link_->port());
    if (!workstationReads().raceOpened(folder, link_->databaseName(), race_.identity()))
        setStatusText("%s", "The device reads of this race are not kept on this workstation's disk");
    std::string others;
    for (const std::string& race : WorkstationReads::otherRaces(folder, race_.identity()))
        others += (others.empty() ? "" : ", ") + race;
    if (!others.empty())
        NOTICE(LOG_WARNING, "Workstation::keepReads",
               "Device reads of another race (%s) wait on this workstation.\nThey go only to that race, once it "
               "is open here again: this race is not it.",
               others.c_str());
}

void Workstation::startDevices() { startSavedDeviceRows(); }

void Workstation::stopDevices() { stopDeviceRows(); }

void Workstation::showReadCount() {
    // Nothing until a device or Scroll Lock has read something.
    const DeviceReadQueue::Counts counts = deviceReadQueue().counts();
    const long waiting = workstationReads().waiting();
    if (counts.read == 0 && waiting == 0) return;
    // Shown when it changed: an arming text of the browser or data entry stays until then.
    std::string text =
        counts.lastEvent + ":" + std::to_string(counts.stored) + "/" + std::to_string(counts.read);
    if (waiting > 0) text += ", " + std::to_string(waiting) + (waiting == 1 ? " read waits" : " reads wait") + " for the server";
    if (text == readCountShown_) return;
    readCountShown_ = text;
    setPaneText(ui::StatusPane::Activity, text);
}
