/*
 * Creates the shared state at first use and joins lock paths without adding a '/'.
 */
#include "core/race_state.h"

RaceState& raceState() {
    static RaceState state;
    return state;
}

std::string raceLockPath(const std::string& folder, const std::string& name) { return folder + name + ".lock"; }
