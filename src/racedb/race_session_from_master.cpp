#include "racedb/race_session_from_master.h"

void MasterRaceSession::clearMemory() { master_.ClearMemory(); }
