#pragma once
// What every layer reads about the open race: whether one is open, the registration platform
// of the common online action, the race's online system and the online sync switches. UI
// thread only.

#include <string>

// The sync-with-server switches of the online services (run-time only, restored from the
// marker files when a race opens).
struct SyncSwitches {
    bool ctLive = false;
    bool runSignUp = false;
    bool results = false;  // the program's own results service
    bool rtrt = false;
    bool xact = false;
    bool zapEvent = false;
};

struct RaceState {
    bool raceOpen = false;
    // The registration platform (RegSystem code) of the common online action.
    int registrationPlatform = 0;
    SyncSwitches sync;
    // The race's online system (0 none, 1 to 22), whose pop-up "Online" shows; run-time only.
    int onlineSystem = 0;
};

RaceState& raceState();

// The lock file of a race: its path without extension, then ".lock", beside the data file.
std::string raceLockPath(const std::string& folder, const std::string& name);
