#pragma once
// One event (or race) of an online service as the download dialogs and the selection pass it
// around: its name, date, id and whether it is chosen for download.

#include <string>

struct OnlineEvent {
    std::string name;
    std::string date;  // as the service gives it
    std::string id;
    bool selected = false;
};

// Newest first: a's date compares greater than b's, byte by byte.
inline bool newerEventFirst(const OnlineEvent& a, const OnlineEvent& b) { return a.date > b.date; }
