#pragma once
// What a timer is told once as a race opens whose result files hold a time of 0 at a place
// with a runner, written by an older program (no .PLC of this program's describes the files):
// an older program's "no time". Such a place is left as it is and waits for a time, so the
// status screen counts it as waiting. The notice names the events and their places and says
// what to do; a place this program saved as waiting is not named. The places come through
// each event's timeWaits (the events' seam), so both programs tell it of the race they opened.

#include <string>

// The notice's text for the open race; empty when no event's times hold such a 0.
std::string zeroTimesNoticeText();
// Shows that text as a notice, when there is one.
void tellZeroTimes();
