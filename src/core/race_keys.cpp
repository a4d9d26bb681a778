#include "core/race_keys.h"

#include <cctype>

RaceKey raceKeyFor(int key, const protocol::RoleRecord& role) {
    if (key < 0 || key > 255) return RaceKey::None;
    auto when = [](bool right, RaceKey k) { return right ? k : RaceKey::None; };
    switch (std::toupper(key)) {
    case 'B': return when(role.browse.access, RaceKey::Browse);
    case 'E': return when(role.enter.access, RaceKey::EnterNames);
    case 'I': return RaceKey::InitializeMenu;
    case 'L': return when(role.listings.access, RaceKey::Listings);
    case 'M': return RaceKey::MiscMenu;
    case 'Q': return RaceKey::Close;
    case 'R': return when(role.results.access, RaceKey::Results);
    default: return RaceKey::None;
    }
}
