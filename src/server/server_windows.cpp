#include "server/server_windows.h"

Installed<ServerWindows>& serverWindowsSlot() {
    static Installed<ServerWindows> slot;
    return slot;
}
