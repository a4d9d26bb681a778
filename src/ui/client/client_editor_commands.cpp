// The workstation's results editor: QVServer's editor window over the server's event (the
// results-store proxy), with the workstation's profile. "&Results" (and the race window's R)
// picks the event; message 27777 opens event n's editor in a window slot.

#include "core/event_log.h"
#include "racedb/event_choices.h"
#include "racedb/event_results.h"
#include "racedb/race_events.h"
#include "ui/base/child.h"
#include "ui/client/workstation.h"
#include "ui/client/modal_showing.h"
#include "ui/base/command_ids.h"
#include "ui/base/menus.h"
#include "ui/racedb/results_editor_frame.h"
#include "ui/racedb/results_editor_window.h"
#include "ui/base/wx_ui_host.h"

#include <algorithm>
#include <memory>

namespace {

constexpr int kAmbSetClock = 13864, kAmbResend = 13865;

// The workstation's menu of the editor, by the window's command ids, merged into the main
// window's: its File and Options take the place of the main menu's File, its Database,
// Listings and Results come next, and the main menu's Tools, Window and Help stay (its
// Database and Reports are the editor's own).
wxMenuBar* clientEditorMenuBar(std::vector<HostMenu> frameMenus) {
    auto* save = new wxMenu;
    save->Append(RE_SAVE_NUMBERS, "&Numbers");
    save->Append(RE_SAVE_TIMES, "&Times");
    save->Append(RE_SAVE_BOTH, "&Both\tF10");
    auto* load = new wxMenu;
    load->Append(RE_LOAD_NUMBERS, "&Numbers");
    load->Append(RE_LOAD_TIMES, "&Times");
    load->Append(RE_LOAD_BOTH, "&Both\tF9");
    auto* exports = new wxMenu;
    exports->Append(RE_EXPORT_NUMBERS, "&Numbers ...");
    exports->Append(RE_EXPORT_TIMES, "&Times ...");
    exports->Append(RE_EXPORT_BOTH, "&Both ...");
    auto* numbers = new wxMenu;
    numbers->Append(RE_IMPORT_NUMBERS_APPEND, "&Append ...");
    numbers->Append(RE_IMPORT_NUMBERS_REPLACE, "&Replace ...\tAlt+F9");
    auto* times = new wxMenu;
    times->Append(RE_IMPORT_TIMES_APPEND, "&Append ...");
    times->Append(RE_IMPORT_TIMES_REPLACE, "&Replace ...");
    auto* both = new wxMenu;
    both->Append(RE_IMPORT_BOTH_APPEND, "&Append ...");
    both->Append(RE_IMPORT_BOTH_REPLACE, "&Replace ...");
    auto* imports = new wxMenu;
    imports->AppendSubMenu(numbers, "&Numbers");
    imports->AppendSubMenu(times, "&Times");
    imports->AppendSubMenu(both, "&Both");
    auto* file = new wxMenu;
    file->AppendSubMenu(save, "&Save Numbers && Times");
    file->AppendSubMenu(load, "&Load Numbers && Times");
    file->AppendSeparator();
    file->AppendSubMenu(exports, "&Export Numbers && Times");
    file->AppendSubMenu(imports, "&Import Numbers && Times");
    file->AppendSeparator();
    file->Append(RE_LOAD_CHIP_FILE, "&Load Chip file ...\tCtrl+F9");
    file->AppendSeparator();
    file->Append(RE_EXIT, "E&xit event");
    auto* options = new wxMenu;
    options->Append(RE_SHOW_SELECTS, "Show select event\tF6");
    options->Append(RE_SHOW_FIELDS, "Show additional fields\tF7");
    options->AppendCheckItem(RE_DEBUG_MODE, "&Debug mode\tAlt+D");
    options->Append(RE_EDIT_ENTRY, "&Enter edit names\tAlt+E");
    options->Append(RE_LISTINGS, "&Listings\tAlt+L");
    options->AppendCheckItem(RE_MERGE_MODE, "&Merge mode\tAlt+M");
    options->AppendCheckItem(RE_NOT_FOUND_ADDED, "&Not found added\tAlt+N");
    options->Append(RE_AUTO_ALIGN, "&Automatic alignment\tAlt+A");
    options->Append(RE_INTERPOLATE, "&Interpolate\tAlt+I");
    options->AppendCheckItem(RE_SELECT_TIMING, "&Select timing\tAlt+S");
    options->AppendCheckItem(RE_AUTO_REFRESH, "Auto &Refresh");
    options->Append(RE_SORT_BY_TIME, "Sort by time\tAlt+T");
    options->AppendSeparator();
    auto* chip = new wxMenu;
    chip->AppendCheckItem(RE_CC_MODE_1, "&Blocks of 9");
    chip->AppendCheckItem(RE_CC_MODE_2, "&Gesreader");
    chip->AppendSeparator();
    chip->AppendCheckItem(RE_CC_MODE_0, "&To results");
    chip->AppendCheckItem(RE_CC_MODE_4, "Insert Chip - Auto save");
    chip->AppendCheckItem(RE_CC_MODE_3, "&Insert Chip - Manual save");
    chip->AppendCheckItem(RE_CC_MODE_5, "&Chip to keyboard");
    chip->AppendSeparator();
    chip->Append(RE_CHAMPIONCHIP_COMMAND, "ChampionChip command\tAlt+Y");
    options->AppendSubMenu(chip, "&ChampionChip from Serial Port or TCP");
    options->AppendSeparator();
    // Items without a command behind them: the editor greys them.
    auto* amb = new wxMenu;
    amb->Append(kAmbResend, "&Resend");
    amb->Append(kAmbSetClock, "&Set AMB Clock");
    options->AppendSubMenu(amb, "AMB Elite from Serial Port");
    options->AppendSeparator();
    auto* wt = new wxMenu;
    wt->Append(RE_WT_RESEND, "&Resend data");
    wt->Append(RE_WT_SET_CLOCK, "&Set WT clock");
    options->AppendSubMenu(wt, "&Winning Time from Serial Port");
    auto* database = new wxMenu;
    database->Append(CM_BROWSE_DATABASE, "&Browse database");
    auto* listings = new wxMenu;
    listings->Append(Workstation::CM_REPORTS, "&Reports");
    auto* results = new wxMenu;
    results->Append(CM_RESULTS, "&Results");
    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(options, "&Options");
    bar->Append(database, "&Database");
    bar->Append(listings, "&Listings");
    bar->Append(results, "&Results");
    for (HostMenu& m : frameMenus) {
        if (m.group == GROUP_EDIT || m.group == GROUP_WINDOW || m.group == GROUP_HELP) bar->Append(m.menu, m.title);
        else delete m.menu;
    }
    return bar;
}

// The editor's requests to the workstation's main window, each a command it posts there.
class ClientEditorHost : public ResultsEditorHost {
public:
    explicit ClientEditorHost(Workstation& frame) : frame_(frame) {}
    // Data entry at the runner's record (-1: the ordinary entry screen), as in QVServer.
    void openEntry(int record) override {
        Workstation* frame = &frame_;
        frame->CallAfter([frame, record] { frame->openEnter(record); });
    }
    void listings() override { post(Workstation::CM_REPORTS); }
    void results() override { post(CM_RESULTS); }
    void openResultsLater(int slot, int position) override { post(Workstation::CM_OPEN_RESULTS, position, slot); }
    // A box or prompt may be in the middle of the link's exchange.
    bool refreshHeld() override { return modalShowing(); }
    // A server that answered no counts: the connection-lost handling. A link that failed in the
    // refresh: "E&xit event" (27), then the main window's timers start again (11914), after the
    // link's own loss handling.
    void countsLost() override {
        TCPClient* link = frame_.link();
        if (link && link->connected()) {
            post(Workstation::CM_CONNECTION_LOST);
            return;
        }
        logWrite(LOG_WARNING, "ClientEditorHost::countsLost", __LINE__, "A request of the refresh failed");
        Workstation* frame = &frame_;
        frame->CallAfter([frame] {
            frame->exitEvent(Workstation::ExitFrom::FailedWindow);
            frame->restartTimers();
        });
    }
    bool allows(int id) override {
        if (id != RE_IMPORT_BOTH_REPLACE) return true;
        TCPClient* link = frame_.link();
        return link && link->role().results.edit != 0;
    }

private:
    // The command, once the editor's work is done.
    void post(int id) {
        Workstation* frame = &frame_;
        frame->CallAfter([frame, id] { frame->raceCommand(id); });
    }
    // Message 27777, through the main window.
    void post(int id, int n, long extra) {
        wxCommandEvent command(wxEVT_MENU, id);
        command.SetInt(n);
        command.SetExtraLong(extra);
        wxPostEvent(&frame_.frame(), command);
    }
    Workstation& frame_;
};

}  // namespace

bool Workstation::mayOpenResults() const { return raceOpen() && link() && link()->role().results.access != 0; }

bool Workstation::resultsEnabled() const { return mayOpenResults(); }

void Workstation::CmResults(wxCommandEvent&) {
    // The race key and the menu both come here: the right is tested again.
    if (!mayOpenResults()) return;
    const std::vector<EventResults*> events = raceEvents().all();
    if (events.empty()) return;
    if (events.size() == 1) {
        openResultsEditor(0, 1);
        return;
    }
    const std::vector<EventChoice> choices = resultsEventChoices(events);
    wxMenu menu;
    for (const EventChoice& c : choices)
        if (c.position + CM_MENU_CHOICE_FIRST <= CM_MENU_CHOICE_LAST)
            menu.Append(CM_MENU_CHOICE_FIRST + c.position, WxUiHost::toWx(c.text));
    wxWindow* area = frame_->GetClientWindow() ? static_cast<wxWindow*>(frame_->GetClientWindow()) : frame_;
    const int chosen = area->GetPopupMenuSelectionFromUser(menu, wxPoint(130, 0));
    if (chosen > CM_MENU_CHOICE_FIRST && chosen <= CM_MENU_CHOICE_LAST)
        openResultsEditor(0, chosen - CM_MENU_CHOICE_FIRST);
}

void Workstation::EvOpenResults(wxCommandEvent& event) { openResultsEditor(event.GetExtraLong(), event.GetInt()); }

Child* Workstation::openResultsEditor(long slot, int n) {
    if (!mayOpenResults() || n <= 0) return nullptr;
    const ResultsEditorPick pick = resultsEditorPick(raceEvents().all(), n);
    EventResults* e = pick.event;
    const int open = pick.editorsOpen;
    if (!e) return nullptr;
    if (ResultsEditorFrame* child = e->editorWindow()) {
        child->Restore();
        child->Activate();
        if (wxWindow* work = child->workWindow()) work->SetFocus();
        return child;
    }
    const int cascade = slot != 0 ? static_cast<int>(slot) : open;
    auto* child = new ResultsEditorFrame(frame_, wxString::Format("Results for event: %s", WxUiHost::toWx(e->name)));
    auto* editor = new ResultsEditorWindow(child, std::make_unique<ClientEditorHost>(*this), *e, cascade,
                                           workstationEditorProfile());
    child->setWorkWindow(editor, editor);
    child->SetMenuBar(clientEditorMenuBar(frameMenus()));
    // 70 % of the main window's client area, each slot a row further.
    const wxSize area = frame_->GetClientWindow() ? frame_->GetClientWindow()->GetClientSize() : frame_->GetClientSize();
    const int step = std::max(frame_->GetCharHeight(), 8);
    child->SetSize(cascade * step, cascade * step, std::max(area.x * 7 / 10, 300), std::max(area.y * 7 / 10, 200));
    if (!editor->setup()) {
        child->Destroy();
        return nullptr;
    }
    e->setEditorWindow(child);
    editors_.emplace_back(child);
    child->Show();
    editor->SetFocus();
    logWrite(LOG_INFO, "Workstation::openResultsEditor", __LINE__, "Results editor of " + e->name);
    return child;
}
