// The work windows a lost link closed come back with the race: the results editors of the
// same events and the listings window, once the workstation is logged on to the same race
// again and the role still may open them (the results editors in the order of the events).

#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "ui/client/workstation.h"

#include <utility>

void Workstation::keepOpenWindows() {
    keptWindows_ = {};
    keptWindows_.race = raceKey();
    for (EventResults* e : raceEvents().all())
        if (e->editorWindow()) keptWindows_.editors.push_back(e->name);
    keptWindows_.listings = listings_ != nullptr;
}

void Workstation::reopenKeptWindows() {
    KeptWindows kept = std::exchange(keptWindows_, {});
    if (kept.race.empty() || kept.race != raceKey()) return;
    const std::vector<EventResults*> events = raceEvents().all();
    for (const std::string& name : kept.editors)
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i]->name == name) {
                if (workspace_) workspace_->openResults(0, static_cast<int>(i) + 1);
                break;
            }
    if (kept.listings && reportsEnabled()) {
        wxCommandEvent reports(wxEVT_MENU, CM_REPORTS);
        CmReports(reports);
    }
}
