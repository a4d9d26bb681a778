#include "racedb/race_session.h"

#include "racedb/master.h"
#include "timing/device_rows.h"

void installMasterHooks() {
    MasterHooks& hooks = masterHooks();
    hooks.startDevices = [](Master&) { startSavedDeviceRows(); };
    hooks.raceOpened = [](Master& master) { master.addStopper("device rows", stopDeviceRows); };
}
