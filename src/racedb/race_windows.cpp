#include "racedb/race_windows.h"

Installed<RaceWindows>& raceWindowsSlot() {
    static Installed<RaceWindows> slot;
    return slot;
}
