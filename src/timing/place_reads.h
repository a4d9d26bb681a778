#pragma once
// Places of the devices that give the finish order: the bib line of a bib+time device (the
// place, its time coming from the time line) and a FinishLynx place (bib and time). A place
// is stored in the order it came. One whose runner could not be looked up (a workstation's
// lost link) waits in its row's queue, journalled, with every later place of the row behind
// it, and is stored with its runner once the look-up can be made: never as the unknown
// runner's, and no runner is added for it meanwhile.

#include "timing/held_reads.h"

#include <string>
#include <vector>

// A place read: bib as the device gave it, the time (FinishLynx; 0 for a bib line), the event
// by number and whether it is that number's select event; raw and source name it in the log.
HeldRead placeRead(HeldRead::Kind kind, const std::string& bib, int time, int eventNumber, bool select,
                   const std::string& source);
// A new place of the row (or of the reads without a row): stored, or held behind the places
// that wait.
void storePlaceRead(HeldRead read, HeldReads& held);
// The held places whose time to try again has come, in their order: stored until one must
// wait again; it and the rest go back in front of the row's queue.
void releasePlaceReads(std::vector<HeldRead> places, HeldReads& held);
