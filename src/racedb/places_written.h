#pragma once
// What the result files (and the read journal's snapshot of results) hold of an event's places:
// the list as it stands without the placeholders of insertions still open (Ctrl+Enter's -1),
// each taken out as Esc takes it out. An open insertion is its desk's edit until Enter or Esc,
// never a place of the files: a save while one is open writes the places as they stood before
// it, so no runner moves off his time in the files, and the .PLC names exactly the lists
// written and their marks. A negative entry Esc would not take out (a placeholder before a
// place whose runner and time came from one read, a time an older file held) is written as
// none yet: a runner as the bandit record 0, a time as 0.

#include <vector>

// The event's places as a save writes them: LocalEventResults::writtenPlaces().
struct WrittenPlaces {
    std::vector<int> fins, times;      // place 1 first
    std::vector<unsigned char> marks;  // the places' marks, place 1 first, as many as the longer list
    bool operator==(const WrittenPlaces&) const = default;
};
