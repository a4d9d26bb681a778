#include "ui/online/race_selection.h"

#include "core/message_boxes.h"

void selectOnlineRace(wxWindow*, OnlineService, RaceChoice) {
    infoBox("Choosing the online race is not available yet.");
}

void showOnlineRaceDetails(wxWindow*, OnlineService) { infoBox("Race details are not available yet."); }
