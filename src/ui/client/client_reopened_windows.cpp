// The work windows as the connection closes the race: the person's close asks each first; a
// lost link closes them at once but the text editors, and the results editors of the same
// events and the listings window come back once the workstation is logged on to the same race
// again and the role still may open them.

#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "ui/base/child.h"
#include "ui/base/command_ids.h"
#include "ui/client/client_displays.h"
#include "ui/client/workstation.h"
#include "ui/base/child_owner.h"
#include "ui/base/master_window.h"
#include "ui/racedb/results_editor_window.h"

void Workstation::keepOpenWindows(KeptWindows& kept) {
    for (EventResults* e : raceEvents().all())
        if (e->editorWindow()) kept.editors.push_back(e->name);
    kept.listings = listingWindow() != nullptr;
}

void Workstation::reopenWindows(const KeptWindows& kept) {
    const std::vector<EventResults*> events = raceEvents().all();
    for (const std::string& name : kept.editors)
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i]->name == name) {
                if (workspace_) workspace_->openResults(0, static_cast<int>(i) + 1);
                break;
            }
    if (kept.listings && workspace_ && mayRun(CM_REPORTS)) workspace_->runCommand(CM_REPORTS);
}

std::vector<wxWeakRef<Child>> Workstation::workChildren() const {
    std::vector<wxWeakRef<Child>> children;
    // The toolkits put the child frames under the frame or under its client area.
    for (wxWindow* parent : {static_cast<wxWindow*>(frame_), static_cast<wxWindow*>(frame_->GetClientWindow())})
        if (parent)
            for (wxWindow* w : parent->GetChildren())
                if (auto* child = dynamic_cast<Child*>(w); child && !child->IsBeingDeleted()) children.emplace_back(child);
    return children;
}

bool Workstation::workMayClose() {
    // The boards and announcers go first; then every work window agrees, or nothing closes.
    closeDisplays(*frame_);
    for (wxWeakRef<Child>& child : workChildren())
        if (child && !child->CanClose()) return false;
    return true;
}

void Workstation::closeRaceWindows(bool linkLost) {
    closeTimer_.Stop();
    if (raceWindow_) {
        if (raceWindowOwner_) raceWindowOwner_->setMaster(nullptr);
        raceWindow_->Destroy();
    }
    raceWindow_ = nullptr;
    closeWorkWindows();
    // The text editors hold nothing of the race: over a lost link they keep their text.
    if (!linkLost)
        for (wxWeakRef<Child>& child : workChildren())
            if (child) child->Destroy();
}
