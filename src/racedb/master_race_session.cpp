#include "racedb/master_race_session.h"

void MasterRaceSession::clearMemory() { master_.ClearMemory(); }
