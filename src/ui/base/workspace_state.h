#pragma once
// What the main window keeps about the open race apart from its windows and the race's own
// state (core/race_state.h): the race's lock, the open flags of the single work windows and
// the choices of its pop-ups. UI thread only.

#include "core/race_state.h"
#include "platform/race_lock.h"

#include <vector>

struct WorkspaceState {
    // Held from the opening of a race to its close; keeps other processes off it.
    platform::RaceLock raceLock;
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

inline WorkspaceState& workspaceState() {
    static WorkspaceState state;
    return state;
}
