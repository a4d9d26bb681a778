// The workstation's device command (the Initialize commands and "Connected devices ..." are
// QVServer's; the Initialize ones are allowed to a role that may initialise timers; the rows,
// their reads and the read count are the clock's device work, client_device_work.h): Scroll
// Lock, whose internal-timer reading goes to the server.

#include "client/core/device_read_queue.h"
#include "core/event_log.h"
#include "core/internal_clock.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "ui/client/workstation.h"

void Workstation::CmSL(wxCommandEvent&) {
    EventResults* first = raceOpen() ? raceEvents().first() : nullptr;
    if (internalTimer.load() == 0 || !first) return;
    // The time is the server's: it waits in the read queue until the server took it.
    deviceReadQueue().push(QueuedRead{first->name, ResultsStore::ReadKind::TimeOnly, 0, elapsedHundredths(), {}});
    logWrite(LOG_INFO, "Workstation::CmSL", __LINE__,
             "Time " + std::to_string(elapsedHundredths()) + " for " + first->name);
}
