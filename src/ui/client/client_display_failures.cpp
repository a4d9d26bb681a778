// What a board or announcer on the workstation does when its copy of the results did not
// come: a server that refused it leaves the display as it was; a lost link closes the race
// as the editor's failed refresh does.

#include "client/core/tcp_client.h"
#include "core/event_log.h"
#include "ui/client/workstation.h"

namespace {

// One close for the displays that fail in the same round.
bool closePending = false;

}  // namespace

void Workstation::displayReadFailed() {
    TCPClient* link = this->link();
    if (!link || link->connected() || closePending) return;
    logWrite(LOG_WARNING, "Workstation::displayReadFailed", __LINE__, "A display's request failed");
    closePending = true;
    CallAfter([this] {
        closePending = false;
        exitEvent(ExitFrom::FailedWindow);
        restartTimers();
    });
}
