#pragma once
// Opening the announcer and the live-results board that a listing hands over: inside an MDI
// child ("Announce", "Live Results") or, with FULL SCREEN, as a window covering the screen
// (one board at a time). The windows copy what they keep; the run may end meanwhile.

struct AnnouncerHandOff;
struct LiveResultsHandOff;

void openAnnouncerWindow(const AnnouncerHandOff& handOff);
void openLiveBoardWindow(const LiveResultsHandOff& handOff);
