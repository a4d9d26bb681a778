#include "racedb/race_parts.h"

#include "racedb/delimited_import.h"

void RaceParts::importFinished() { (void)reloadRaceAfterImport(); }

Installed<RaceParts>& racePartsSlot() {
    static Installed<RaceParts> slot;
    return slot;
}
