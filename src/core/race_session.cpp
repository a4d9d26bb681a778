/*
 * Keeps one session pointer; installing replaces it without deleting the old.
 */
#include "core/race_session.h"

namespace {
RaceSession* installed = nullptr;
}

RaceSession* raceSession() { return installed; }
void installRaceSession(RaceSession* session) { installed = session; }
