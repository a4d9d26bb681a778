#pragma once
// The race keys of the race window: one letter each, in either case. Every key goes to its
// command whatever the role; the program's rights answer there (QVServer's window has every
// right; a workstation refuses a command its role lacks the right for and names that right).

enum class RaceKey {
    None,
    Browse,          // B
    EnterNames,      // E
    InitializeMenu,  // I
    Listings,        // L
    MiscMenu,        // M
    Close,           // Q: closes the connection and with it the race
    Results,         // R
};

RaceKey raceKeyFor(int key);
