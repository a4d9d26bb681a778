// What a board, an announcer or a results editor on the workstation does when its copy of the
// results did not come: a server that refused it leaves the display as it was; a lost link
// closes the race.

#include "client/core/tcp_client.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "ui/client/workstation.h"

namespace {

// One close for the displays that fail in the same round.
bool closePending = false;

}  // namespace

void Workstation::displayReadFailed() {
    TCPClient* link = this->link();
    if (!link || link->connected() || closePending) return;
    logWrite(LOG_WARNING, QV_HERE, __LINE__, "A display's request failed");
    closePending = true;
    CallAfter([this] {
        closePending = false;
        exitEvent(ExitFrom::FailedWindow);
        restartTimers();
    });
}

void Workstation::editorCountsLost() {
    // A server that answered no counts: the connection-lost handling. A link that failed in the
    // refresh: "E&xit event" (27), then the main window's timers start again (11914), after the
    // link's own loss handling.
    TCPClient* link = this->link();
    if (link && link->connected()) {
        CallAfter([this] { raceCommand(CM_CONNECTION_LOST); });
        return;
    }
    logWrite(LOG_WARNING, QV_HERE, __LINE__, "A request of the refresh failed");
    CallAfter([this] {
        exitEvent(ExitFrom::FailedWindow);
        restartTimers();
    });
}
