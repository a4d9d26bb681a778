#pragma once
// What a timer is told once as a race opens whose result files hold a time of 0 at a place
// with a runner (an older program's "no time"): such a place is left as it is and waits for a
// time, so the status screen counts it as waiting. The notice names the events and places and
// says what to do. The counts come through each event's timeWaits (the events' seam), so both
// programs tell it of the race they opened.

#include <string>

// The notice's text for the open race; empty when no event's times hold such a 0.
std::string zeroTimesNoticeText();
// Shows that text as a notice, when there is one.
void tellZeroTimes();
