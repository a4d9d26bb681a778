#include "racedb/race_auto_save.h"

#include "core/app_globals.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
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
    // The auto save puts up no box: a file it cannot write (a full disk) is logged, and the
    // timer is told once until a save writes the results again. The read journal keeps them.
    static bool failing = false;
    bool saved;
    {
        const LoggedBoxesScope logged;
        if (Settings.saveAsciiBibs) saveAllFna(eventList);
        saved = saveAllResults(eventList);
    }
    if (!saved && !failing)
        NOTICE(LOG_ERROR, QV_HERE,
               "The auto save could not write the results (is the disk full?). The read journal keeps what was "
               "entered; the auto save tries again.");
    failing = !saved;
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
