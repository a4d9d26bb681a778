/*
 * Maps a key code to a race command, ignoring case.
 */
#include "core/race_keys.h"

#include <cctype>

RaceKey raceKeyFor(int key) {
    // std::toupper is defined only for unsigned char values and EOF, so other codes must stop
    // here.
    if (key < 0 || key > 255) return RaceKey::None;
    switch (std::toupper(key)) {
    case 'B': return RaceKey::Browse;
    case 'E': return RaceKey::EnterNames;
    case 'I': return RaceKey::InitializeMenu;
    case 'L': return RaceKey::Listings;
    case 'M': return RaceKey::MiscMenu;
    case 'Q': return RaceKey::Close;
    case 'R': return RaceKey::Results;
    default: return RaceKey::None;
    }
}
