#pragma once
// What the main window keeps about the open race apart from its windows: the race-open flag,
// the race's lock, the open flags of the single work windows, the online sync switches and
// the registration platform that the online commands work on. UI thread only, except where
// a member says otherwise.

#include "platform/race_lock.h"

#include <string>
#include <vector>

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

struct WorkspaceState {
    bool raceOpen = false;
    // Held from the opening of a race to its close; keeps other processes off it.
    platform::RaceLock raceLock;
    // The registration platform (RegSystem code) of the common online action.
    int registrationPlatform = 0;
    SyncSwitches sync;
    // The race's online system (0 none, 1 to 22), whose pop-up "Online" shows; run-time only.
    int onlineSystem = 0;
    // Options of the online services that their pop-ups show as check marks.
    bool ctLiveOption = false;
    bool runSignUpOption = false;
    bool notifications = false;

    // Open flags of the single work windows.
    bool enterOpen = false;
    bool browseOpen = false;
    bool listingsOpen = false;
    bool designerOpen = false;

    // The auto-run intervals of the interval pop-up, in seconds.
    std::vector<int> autoRunIntervals{10, 30, 60, 120, 300, 600, 900};
    // What the next choice of a numbered pop-up is for; cleared by the choice, and by a
    // pop-up closed without one.
    bool intervalChoicePending = false;
    bool eventChoicePending = false;
    // Set by the "All" choice; the Listings window reads and clears it.
    bool allEventsChosen = false;
};

WorkspaceState& workspaceState();

// The lock file of a race: its path without extension, then ".lock", beside the data file.
std::string raceLockPath(const std::string& folder, const std::string& name);
