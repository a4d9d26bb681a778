#pragma once
// The online systems a race can be given (codes 0 to 22): the Tools / Online system item that
// chooses each and the pop-up menu that "Online" shows for it.

#include "ui/base/menus.h"

#include <vector>

struct OnlineSystemEntry {
    int command;  // the Tools / Online system item; 0 for code 0
    int popup;    // the pop-up's menu resource; 0 for code 0
};

inline constexpr int kOnlineSystemCodes = 23;
inline constexpr int kOnlineSystemXact = 14;
inline constexpr int kOnlineSystemRunSignUp = 17;

// The entry of the code; code 0 and codes out of range give {0, 0}.
OnlineSystemEntry onlineSystemEntry(int code);
// The code that the Tools / Online system item chooses; 0 when the id is none of them.
int onlineSystemCodeOf(int command);

// The pop-up menus of the online systems, each starting with a grey title line.
std::vector<MenuResource> onlineMenuResources();
