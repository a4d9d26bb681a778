/*
 * Stores the session last installed, null at start and not owned.
 */
#include "core/race_session_interface.h"

namespace {
RaceSession* installed = nullptr;
}

RaceSession* raceSession() { return installed; }
void installRaceSession(RaceSession* session) { installed = session; }
