#pragma once
// The messages that hand a client's listing displays to its workstation: the announcer
// ("Announce") and the live-results board ("LiveResultsEx"), each with the run's output
// fields. The workstation builds its own window from them.

#include <string>

struct AnnouncerHandOff;
struct LiveResultsHandOff;

std::string announceMessage(const AnnouncerHandOff& handOff);
std::string liveResultsMessage(const LiveResultsHandOff& handOff);
