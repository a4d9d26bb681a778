// The work windows a lost link closed come back with the race: the results editors of the
// same events and the listings window, once the workstation is logged on to the same race
// again and the role still may open them.

#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "ui/base/child.h"
#include "ui/client/workstation.h"
#include "ui/racedb/results_editor_window.h"

#include <utility>

void Workstation::keepOpenWindows() {
    keptWindows_ = {};
    keptWindows_.race = raceKey();
    for (const wxWeakRef<Child>& child : editors_)
        if (child)
            if (auto* editor = dynamic_cast<ResultsEditorWindow*>(child->workWindow()))
                keptWindows_.editors.push_back(editor->model().event().name);
    keptWindows_.listings = listings_ != nullptr;
}

void Workstation::reopenKeptWindows() {
    KeptWindows kept = std::exchange(keptWindows_, {});
    if (kept.race.empty() || kept.race != raceKey()) return;
    const std::vector<EventResults*> events = raceEvents().all();
    for (const std::string& name : kept.editors)
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i]->name == name) {
                (void)openResultsEditor(0, static_cast<int>(i) + 1);
                break;
            }
    if (kept.listings && reportsEnabled()) {
        wxCommandEvent reports(wxEVT_MENU, CM_REPORTS);
        CmReports(reports);
    }
}
