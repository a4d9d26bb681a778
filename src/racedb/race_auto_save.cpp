#include "racedb/race_auto_save.h"

#include "core/app_globals.h"
#include "core/event_log.h"
#include "core/paths.h"
#include "core/race_paths.h"
#include "core/settings.h"
#include "platform/atomic_file.h"
#include "racedb/event_definitions.h"
#include "racedb/race_events.h"
#include "racedb/result_files.h"
#include "racedb/results_store.h"
#include "racedb/database_lock.h"

#include <mutex>

void autoSaveRace() {
    if (Settings.saveAsciiBibs) saveAllFna(eventList);
    // A file that could not be written has shown why and is tried again next time.
    (void)saveAllResults(eventList);
    if (Settings.saveEntriesDir.empty()) return;
    std::string folder = Settings.saveEntriesDir;
    addBackslash(folder);
    std::string copy = folder + raceName + ".dta";
    // Record writes take the lock, so the copy holds whole records.
    std::lock_guard<std::recursive_mutex> lock(globalLock);
    if (!platform::copyFileAtomically(raceFilePath("dta"), copy))
        logWrite(LOG_ERROR, __func__, __LINE__, "Failed to copy the data file to " + copy);
}

void loadAutoChipFiles() {
    // Through the events seam: on a workstation, the server's events.
    for (EventResults* e : raceEvents().all())
        if (e->chipFiles && e->chipAutoLoad) loadChipFiles(*e);
}
