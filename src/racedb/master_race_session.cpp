#include "racedb/master_race_session.h"

#include "racedb/race_session.h"

MasterRaceSession::MasterRaceSession() { installMasterHooks(); }

void MasterRaceSession::clearMemory() { master_.ClearMemory(); }
