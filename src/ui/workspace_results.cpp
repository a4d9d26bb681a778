// The results commands of the main window: the results editor of an event (directly, from the
// events pop-up or from a chooser when the pop-up's numbers do not reach every event),
// and the Scroll Lock time stamp.

#include "core/app_globals.h"
#include "core/event_log.h"
#include "core/function_name.h"
#include "core/internal_clock.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/race_state.h"
#include "racedb/event_choices.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "racedb/results_editor_model.h"
#include "timing/stored_reads.h"
#include "ui/base/child.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/base/menus.h"
#include "ui/racedb/results_editor_frame.h"
#include "ui/racedb/results_editor_window.h"
#include "ui/workspace.h"
#include "ui/base/wx_ui_host.h"

#include <wx/choicdlg.h>

#include <memory>

int Workspace::chooseFromList(const wxString& caption, const std::vector<wxString>& texts) {
    wxArrayString choices;
    for (const wxString& t : texts) choices.Add(t);
    wxSingleChoiceDialog dialog(this, "Choose an event", caption, choices);
    if (dialog.ShowModal() != wxID_OK) return -1;
    return dialog.GetSelection();
}

void Workspace::CmResults(wxCommandEvent&) {
    const std::vector<EventResults*> events = raceEvents().all();
    if (events.empty()) return;
    if (events.size() == 1) {
        openResults(0, 1);
        return;
    }
    const std::vector<EventChoice> choices = resultsEventChoices(events);
    if (static_cast<int>(choices.size()) > kNumberedChoices) {
        // More events than numbered items: a list that scrolls.
        std::vector<wxString> texts;
        for (const EventChoice& c : choices) texts.push_back(WxUiHost::toWx(c.text));
        const int chosen = chooseFromList("Results", texts);
        if (chosen >= 0) openResults(0, chosen + 1);
        return;
    }
    std::unique_ptr<wxMenu> menu(buildResultsMenu());
    // The choice is a numbered command; no choice leaves nothing pending.
    numberedChoice(clientArea()->GetPopupMenuSelectionFromUser(*menu, wxPoint(130, 0)));
}

wxMenu* Workspace::buildResultsMenu() const {
    auto* menu = new wxMenu;
    for (const EventChoice& c : resultsEventChoices(raceEvents().all()))
        if (c.position <= kNumberedChoices) menu->Append(CM_MENU_CHOICE_FIRST + c.position, WxUiHost::toWx(c.text));
    return menu;
}

void Workspace::openResults(int cascade, int position) {
    wxCommandEvent open(EVT_OPEN_RESULTS);
    open.SetExtraLong(cascade);
    open.SetInt(position);
    open.SetEventObject(this);
    ProcessWindowEvent(open);
}

namespace {

// The editor's requests to the main window, as the program's profile has them.
class WorkspaceEditorHost : public ResultsEditorHost {
public:
    WorkspaceEditorHost(Workspace& workspace, const CommandProfile& profile, const WorkspaceHost& host)
        : workspace_(workspace), profile_(profile), host_(host) {}
    void openEntry(int record) override { workspace_.openEnter(record); }
    void listings() override { command(CM_REPORTS); }
    void results() override { command(CM_RESULTS); }
    void openResultsLater(int slot, int position) override {
        Workspace* w = &workspace_;
        w->CallAfter([w, slot, position] { w->openResults(slot, position); });
    }
    void painted(int columns, int rows) override {
        CellRect& rect = workspace_.resultsEditorRect;
        rect.right = rect.left + columns + 1;
        rect.bottom = rect.top + rows + 2;
    }
    bool refreshHeld() override { return profile_.resultsRefreshHeld && profile_.resultsRefreshHeld(); }
    void countsLost() override {
        if (profile_.resultsCountsLost) profile_.resultsCountsLost();
    }
    bool allows(int id) override { return host_.mayRun(id); }

private:
    // Through the Workspace's table first: the listings' own commands are entered there.
    void command(int id) { workspace_.raceCommand(id); }
    Workspace& workspace_;
    const CommandProfile& profile_;
    const WorkspaceHost& host_;
};

}  // namespace

void Workspace::EvOpenResults(wxCommandEvent& event) {
    const int n = event.GetInt();
    // Opened again later (a lost link's editors, an event of the editor's list): the role may
    // have lost the right.
    if (n <= 0 || !frame_->host().mayRun(CM_RESULTS)) return;
    const ResultsEditorPick pick = resultsEditorPick(raceEvents().all(), n);
    EventResults* e = pick.event;
    const int open = pick.editorsOpen;
    if (!e) return;
    if (e->editorOpen()) {
        if (ResultsEditorFrame* child = e->editorWindow()) {
            child->Restore();
            child->Activate();
            if (wxWindow* work = child->workWindow()) work->SetFocus();
        }
        return;
    }
    const int cascade = event.GetExtraLong() != 0 ? static_cast<int>(event.GetExtraLong()) : open;
    const wxString caption = wxString::Format("Results for event: %s", WxUiHost::toWx(e->name));

    const int cw = textCellSize.width > 0 ? textCellSize.width : 8;
    const int ch = textCellSize.height > 0 ? textCellSize.height : 16;
    const int line = sysLineHeight > 0 ? sysLineHeight : ch;
    int width = (resultsEditorRect.right - resultsEditorRect.left) * cw;
    int height = (resultsEditorRect.bottom - resultsEditorRect.top) * ch;
    int left = (resultsEditorRect.left + cascade) * line, top = (resultsEditorRect.top + cascade) * line;
    const wxSize area = frame_->GetClientWindow() ? frame_->GetClientWindow()->GetClientSize() : GetClientSize();
    if (left + width >= area.x) left = std::max(area.x - width, 0);
    if (top + height >= area.y) top = std::max(area.y - height, 0);

    auto* child = new ResultsEditorFrame(frame_, caption);
    child->menuResource = MENU_RESULTS_EDITOR;
    auto* editor =
        new ResultsEditorWindow(child, std::make_unique<WorkspaceEditorHost>(*this, profile_, frame_->host()), *e,
                                cascade, profile_.resultsOnServer ? workstationEditorProfile() : ResultsEditorProfile{});
    child->setWorkWindow(editor, editor);
    child->SetSize(left, top, std::max(width, 300), std::max(height, 200));
    if (!editor->setup()) {
        child->Destroy();
        return;
    }
    e->setEditorWindow(child);
    child->Show();
    editor->SetFocus();
}

void Workspace::CmSL(wxCommandEvent&) {
    EventResults* first = profile_.raceOpen() ? raceEvents().first() : nullptr;
    if (internalTimer.load() == 0 || !first) return;
    if (profile_.keyboardTime) {
        profile_.keyboardTime(*first, elapsedHundredths());
        return;
    }
    // A time without a runner, as a push button's: it fills the first place that waits for a
    // time, and the read journal keeps it.
    if (storeDeviceRead(*first, ResultsStore::ReadKind::TimeOnly, 0, elapsedHundredths()) ==
        ResultsStore::ReadStore::Failed)
        logWrite(LOG_ERROR, QV_HERE, __LINE__, "Failed to store the keyboard's time");
}

void Workspace::enterResultsCommands() {
    auto run = [this](void (Workspace::*handler)(wxCommandEvent&), int id) {
        return [this, handler, id](CommandSite&) {
            wxCommandEvent event(wxEVT_MENU, id);
            (this->*handler)(event);
        };
    };
    commands_.add(CM_RESULTS, run(&Workspace::CmResults, CM_RESULTS), profile_.raceOpen);
    commands_.add(CM_SCROLL_LOCK, run(&Workspace::CmSL, CM_SCROLL_LOCK));
}
