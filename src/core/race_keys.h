#pragma once
// The race keys of the race window: one letter each, in either case. The keys that open a
// work window follow the role: QVServer's window has every right (the default role), a
// workstation's the role the server gave at log-on. Without the right a key does nothing
// and says nothing.

#include "core/protocol/role_record.h"

enum class RaceKey {
    None,
    Browse,          // B: browse access
    EnterNames,      // E: data-entry access
    InitializeMenu,  // I
    Listings,        // L: listings access
    MiscMenu,        // M
    Close,           // Q: closes the connection and with it the race
    Results,         // R: results access
};

RaceKey raceKeyFor(int key, const protocol::RoleRecord& role);
