#include "ui/racedb/results_reset_choice.h"

#include "core/message_boxes.h"
#include "racedb/event_choices.h"
#include "racedb/event_results.h"
#include "ui/racedb/selection_windows.h"

std::vector<EventResults*> chooseEventsToReset(wxWindow* parent, const std::vector<EventResults*>& events) {
    if (events.empty()) return {};
    int position = 1;
    if (events.size() > 1) {
        std::optional<int> chosen = runGetEvent(parent, true);
        if (!chosen) return {};
        position = *chosen + 1;
    }
    EventResults* only = position > 0 ? eventAtPosition(events, position) : nullptr;
    if (position > 0 && !only) return {};
    const char answer = only ? yesNoDefaultNoBox(
                                   "You are about to destroy all the times and places for event %s\nin order "
                                   "to initialize for a new race.\nIf this is okay, press Y",
                                   only->name.c_str())
                             : yesNoDefaultNoBox(
                                   "You are about to destroy ALL TIMES AND PLACES\nin order to setup for a "
                                   "new race.\nIf this is okay, press Y.");
    if (answer != 'Y') return {};
    if (only) return {only};
    return events;
}
