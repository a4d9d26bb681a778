// The numbered pop-up menus of the Listings window: the auto-run intervals and the events.

#include "core/program_parts.h"
#include "ui/base/workspace_state.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "ui/workspace.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/base/wx_ui_host.h"

#include <memory>

wxMenu* Workspace::buildAutoRunMenu() const {
    auto* menu = new wxMenu;
    const std::vector<int>& intervals = workspaceState().autoRunIntervals;
    for (size_t i = 0; i < intervals.size(); ++i) {
        const int seconds = intervals[i];
        wxString text = seconds < 60    ? wxString::Format("%3d seconds", seconds)
                        : seconds == 60 ? wxString::Format("%3d minute", 1)
                                        : wxString::Format("%3d minutes", seconds / 60);
        menu->Append(CM_MENU_CHOICE_FIRST + static_cast<int>(i), text);
    }
    return menu;
}

wxMenu* Workspace::buildEventMenu() const {
    auto* menu = new wxMenu;
    int number = 0;
    for (EventResults* e : raceEvents().all()) {
        if (e->select) continue;
        ++number;
        // (A tab would make the name a shortcut of the item.) More events than the range
        // numbers are offered by ShowEventMenu's chooser instead.
        menu->Append(CM_MENU_CHOICE_FIRST + number, wxString::Format("%2d  ", number) + WxUiHost::toWx(e->name));
    }
    menu->Append(CM_MENU_CHOICE_ALL, "All");
    return menu;
}

void Workspace::ShowAutoRunMenu() {
    std::unique_ptr<wxMenu> menu(buildAutoRunMenu());
    numberedChoice(clientArea()->GetPopupMenuSelectionFromUser(*menu));
}

void Workspace::ShowEventMenu() {
    std::vector<wxString> texts;
    for (EventResults* e : raceEvents().all())
        if (!e->select)
            texts.push_back(wxString::Format("%2d  ", static_cast<int>(texts.size()) + 1) + WxUiHost::toWx(e->name));
    if (static_cast<int>(texts.size()) <= kNumberedChoices) {
        std::unique_ptr<wxMenu> menu(buildEventMenu());
        numberedChoice(clientArea()->GetPopupMenuSelectionFromUser(*menu));
        return;
    }
    // More events than numbered items: a list that scrolls, "All" last.
    texts.push_back("All");
    const int chosen = chooseFromList("Events", texts);
    if (chosen < 0) numberedChoice(wxID_NONE);
    else if (chosen + 1 == static_cast<int>(texts.size())) numberedChoice(CM_MENU_CHOICE_ALL);
    else menuChoice(chosen + 1);
}

void Workspace::numberedChoice(int id) {
    WorkspaceState& state = workspaceState();
    if (id == wxID_NONE) {
        // Closed without a choice: the next numbered command is not taken for this one.
        state.intervalChoicePending = false;
        state.eventChoicePending = false;
        return;
    }
    if (id == CM_MENU_CHOICE_ALL) {
        wxCommandEvent all;
        CmMenuChoiceAll(all);
    } else if (id >= CM_MENU_CHOICE_FIRST && id <= CM_MENU_CHOICE_LAST) {
        menuChoice(id - CM_MENU_CHOICE_FIRST);
    }
}

void Workspace::menuChoice(int k) {
    WorkspaceState& state = workspaceState();
    ProgramParts& parts = programParts();
    if (state.intervalChoicePending) {
        if (k >= 0 && k < static_cast<int>(state.autoRunIntervals.size())) {
            parts.setAutoRunInterval(state.autoRunIntervals[k]);
            state.intervalChoicePending = false;
        }
        return;
    }
    if (state.eventChoicePending) {
        int number = 0;
        for (EventResults* e : raceEvents().all()) {
            if (e->select || ++number != k) continue;
            parts.setAutoRunEvent(*e);
            state.eventChoicePending = false;
            return;
        }
        return;
    }
    // The results editor of the k-th event of the list.
    openResults(0, k);
}

void Workspace::CmMenuChoiceAll(wxCommandEvent&) {
    WorkspaceState& state = workspaceState();
    if (!state.eventChoicePending) return;
    programParts().setAutoRunAllEvents();
    state.eventChoicePending = false;
    state.allEventsChosen = true;
}
