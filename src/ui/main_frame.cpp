#include "ui/main_frame.h"

#include "ui/base/native_loops.h"

#include <utility>

#include "ui/timing/keyboard_sink.h"

#include "core/app_globals.h"
#include "core/main_loop.h"
#include "ui/base/child.h"
#include "ui/base/command_ids.h"
#include "ui/base/frame_placement.h"
#include "ui/base/master_window.h"
#include "ui/base/menus.h"
#include "ui/base/status_panes.h"
#include "ui/base/workspace_host.h"
#include "ui/local_race_host.h"
#include "ui/pending_commands.h"
#include "ui/server_app.h"
#include "ui/base/termination_signals.h"
#include "ui/base/tool_bars.h"
#include "ui/workspace.h"
#include "ui/base/wx_ui_host.h"

#include <algorithm>
#include <iterator>

namespace {

// The host the frame keeps, else the one the program installed, else QVServer's.
WorkspaceHost& hostOf(const std::unique_ptr<WorkspaceHost>& owned) {
    if (owned) return *owned;
    if (WorkspaceHost* installed = installedWorkspaceHost()) return *installed;
    return localRaceHost();
}

}  // namespace

MainFrame::MainFrame() : MainFrame(std::unique_ptr<WorkspaceHost>()) {}

MainFrame::MainFrame(std::unique_ptr<WorkspaceHost> host)
    : wxMDIParentFrame(nullptr, wxID_ANY, "Quoravel", wxDefaultPosition, hostOf(host).frameStyle().size,
                       wxDEFAULT_FRAME_STYLE | wxFRAME_NO_WINDOW_MENU),
      ownedHost_(std::move(host)),
      host_(hostOf(ownedHost_)),
      style_(host_.frameStyle()) {
    dock_.SetManagedWindow(this);
    host_.attach(*this);
    buildStatusBar();
    buildMenuBar();
    const ToolBars bars = addToolBars(this, dock_, style_.toolBars);
    mainToolbar_ = bars.main;
    masterToolbar_ = bars.master;
    workspace_ = new Workspace(this);
    dock_.AddPane(GetClientWindow(), wxAuiPaneInfo().Name("client").CenterPane().PaneBorder(false).Hide());
    dock_.AddPane(workspace_, wxAuiPaneInfo().Name("status").CenterPane().PaneBorder(false));
    dock_.Update();
    host_.workspaceMade(*workspace_);
    restorePlacement();

    // The frame's keys, in both programs: each comes as a command along the route (a work
    // window that takes it first, else the program's command of the Workspace's table).
    wxAcceleratorEntry keys[] = {
        {wxACCEL_NORMAL, WXK_ESCAPE, CM_ESCAPE},
        {wxACCEL_NORMAL, WXK_SCROLL, CM_SCROLL_LOCK},
        {wxACCEL_CTRL | wxACCEL_ALT, 'T', CM_CTRL_ALT_T},
    };
    SetAcceleratorTable(wxAcceleratorTable(WXSIZEOF(keys), keys));

    WxUiHost::instance().setOwner(this);
    Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
        openMenus_.push_back(event.GetMenu());
        event.Skip();
    });
    Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent& event) {
        std::erase(openMenus_, event.GetMenu());
        event.Skip();
    });
    Bind(wxEVT_CLOSE_WINDOW, &MainFrame::onClose, this);
    retryClose_.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Close(std::exchange(retryForced_, false)); }, retryClose_.GetId());
    Bind(wxEVT_CHAR_HOOK, &MainFrame::onCharHook, this);
    Bind(wxEVT_MENU, &MainFrame::onExit, this, CM_EXIT);
    Bind(wxEVT_MENU, &MainFrame::onArrange, this, CM_WINDOW_CASCADE);
    Bind(wxEVT_MENU, &MainFrame::onArrange, this, CM_WINDOW_TILE);
    Bind(wxEVT_MENU, &MainFrame::onArrange, this, CM_WINDOW_ARRANGE_ICONS);
}

MainFrame::~MainFrame() {
    closing_ = true;
    retryClose_.Stop();
    if (auto* app = dynamic_cast<App*>(wxTheApp)) app->frameGone(this);
    // The host's handlers still answer while its windows close.
    host_.detach();
    WxUiHost::instance().setStatusBar(nullptr);
    WxUiHost::instance().setOwner(nullptr);
    dock_.UnInit();
    // The frame's own menus that a work window's menus have taken off the bar.
    for (const FrameMenu& m : frameMenus_)
        if (!m.menu->IsAttached()) delete m.menu;
}

void MainFrame::buildStatusBar() {
    // Status panes as wide as their characters in an 8-point font (wider while their text needs
    // it), the general pane taking what is left: a refusal or a listing's message is read whole.
    wxStatusBar* bar = CreateStatusBar(7, wxSTB_DEFAULT_STYLE);
    wxFont font = bar->GetFont();
    font.SetPointSize(8);
    bar->SetFont(font);
    int styles[7];
    std::fill(std::begin(styles), std::end(styles), wxSB_SUNKEN);
    bar->SetStatusStyles(7, styles);
    fitStatusPanes(*bar);
    WxUiHost::instance().setStatusBar(bar);
    mainLoop().forgetShownPanes();
}

void MainFrame::buildMenuBar() {
    for (const HostMenu& m : host_.frameMenus()) frameMenus_.push_back({m.menu, m.title, m.group});
    SetMenuBar(new wxMenuBar);
    refreshMenuBar();
}

void MainFrame::restorePlacement() { restoreFramePlacement(*this); }

void MainFrame::savePlacement() { saveFramePlacement(*this); }

// ---- Work windows ----

Child* MainFrame::activeChild() const { return dynamic_cast<Child*>(GetActiveChild()); }

void MainFrame::childMade(Child* child) {
    children_.push_back(child);
    updateClientArea();
}

void MainFrame::childGone(Child* child) {
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
    if (closing_) return;
    // The frame may still count the child as active while it goes.
    CallAfter([this] {
        updateClientArea();
        refreshMenuBar();
        focusActiveChild();
    });
}

void MainFrame::focusActiveChild() {
    Child* active = activeChild();
    if (!active || closing_) return;
    wxWindow* focus = FindFocus();
    wxWindow* client = GetClientWindow();
    // Left on the frame, its client area (the tabs) or nowhere.
    const bool stray = !focus || focus == this || focus == client ||
                       (client && client->IsDescendant(focus) &&
                        std::none_of(children_.begin(), children_.end(), [focus](Child* c) { return c->IsDescendant(focus); }));
    if (stray) active->focusWorkWindow();
}

void MainFrame::setMaster(MasterWindow* master) {
    master_ = master;
    refreshMenuBar();
}

void MainFrame::updateClientArea() {
    const bool work = !children_.empty();
    wxAuiPaneInfo& area = dock_.GetPane("client");
    wxAuiPaneInfo& status = dock_.GetPane("status");
    if (area.IsShown() == work && status.IsShown() == !work) return;
    // The keys typed while the status screen shows reach the frame through it.
    wxWindow* focus = FindFocus();
    wxWindow* client = GetClientWindow();
    area.Show(work);
    status.Show(!work);
    dock_.Update();
    if (!work && workspace_ && (!focus || focus == client || (client && client->IsDescendant(focus))))
        workspace_->SetFocus();
}

void MainFrame::refreshMenuBar() {
    wxMenuBar* bar = GetMenuBar();
    if (!bar || closing_) return;
    int resource = 0;
    if (Child* child = activeChild()) resource = child->menuResource;
    // The announcer, the board and the editors of new files have no menu of their own; the
    // race's commands stay on the bar while they are active.
    if (resource == 0 && master_) resource = MENU_RACE;
    if (resource == MENU_RACE && !style_.mergesRaceMenu) resource = 0;
    if (resource == shownResource_) return;
    shownResource_ = resource;

    barCommandMenus_.clear();
    while (bar->GetMenuCount() > 0) {
        wxMenu* menu = bar->Remove(0);
        bool own =
            std::any_of(frameMenus_.begin(), frameMenus_.end(), [menu](const FrameMenu& m) { return m.menu == menu; });
        if (!own) delete menu;
    }
    const MenuResource* work = resource ? findMenuResource(resource) : nullptr;
    for (int g = 0; g < kMenuGroups; ++g) {
        if (work && !work->groups[g].empty()) {
            for (const MenuItemDef& entry : work->groups[g]) {
                // A command of the bar that the program does not serve is left off.
                if (entry.id != 0 && entry.items.empty() && workspace_ && !workspace_->handlesCommand(entry.id))
                    continue;
                const wxString title = wxString::FromUTF8(entry.text);
                // A command of the bar itself opens, in one step, what the command would offer.
                if (entry.id != 0 && entry.items.empty() && workspace_) {
                    if (wxMenu* menu = workspace_->buildBarMenu(entry.id)) {
                        barCommandMenus_.push_back(
                            {bar->GetMenuCount(), entry.id, title, workspace_->barMenuListing(entry.id)});
                        bar->Append(menu, title);
                        continue;
                    }
                }
                bar->Append(buildTopMenu(entry), title);
            }
            continue;
        }
        for (const FrameMenu& m : frameMenus_)
            if (m.group == g) bar->Append(m.menu, m.title);
    }
}

void MainFrame::refreshBarMenus() {
    wxMenuBar* bar = GetMenuBar();
    // A menu changed while it is shown would be drawn wrong.
    if (!bar || closing_ || !workspace_ || !openMenus_.empty()) return;
    for (BarCommandMenu& m : barCommandMenus_) {
        std::string listed = workspace_->barMenuListing(m.command);
        if (listed == m.listed || m.position >= bar->GetMenuCount()) continue;
        wxMenu* menu = workspace_->buildBarMenu(m.command);
        if (!menu) continue;
        m.listed = std::move(listed);
        delete bar->Replace(m.position, menu, m.title);
    }
}

// ---- Command routing ----

void MainFrame::onCharHook(wxKeyEvent& event) {
    // The keys of the bar's menus come to the frame too. The flag lasts for this key only: its
    // key command follows at once, before anything queued runs.
    keyInMenuBar_ = menuKeys_.tookKey(event) || !openMenus_.empty();
    if (keyInMenuBar_) CallAfter([this] { keyInMenuBar_ = false; });
    // The race keys (B, E, I, L, M, Q, R) typed while no work window is active go to the race
    // window, wherever in the frame the focus rests (the status screen, a tool bar).
    auto* from = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!keyInMenuBar_ && master_ && !GetActiveChild() && !event.HasModifiers() && from &&
        wxGetTopLevelParent(from) == this) {
        const int key = event.GetUnicodeKey() != WXK_NONE ? static_cast<int>(event.GetUnicodeKey()) : event.GetKeyCode();
        if (master_->keyCommand(key)) return;
    }
    event.Skip();
}

bool MainFrame::isEscapeForMenu(const wxEvent& event) const {
    // A menu still open (a sub-menu closing) has the key as well.
    return (keyInMenuBar_ || !openMenus_.empty()) && event.GetEventType() == wxEVT_MENU && event.GetId() == CM_ESCAPE;
}

bool MainFrame::TryBefore(wxEvent& event) {
    if (isEscapeForMenu(event)) return false;
    const wxEventType type = event.GetEventType();
    // A command the program does not allow is greyed and goes nowhere.
    if ((type == wxEVT_MENU || type == wxEVT_UPDATE_UI) && event.GetId() > 0 && !host_.mayRun(event.GetId())) {
        if (type == wxEVT_UPDATE_UI) static_cast<wxUpdateUIEvent&>(event).Enable(false);
        else host_.refused(event.GetId());
        return true;
    }
    if ((type == wxEVT_MENU || type == wxEVT_UPDATE_UI) && !GetActiveChild() && master_ &&
        master_->ProcessWindowEventLocally(event))
        return true;
    return wxMDIParentFrame::TryBefore(event);
}

bool MainFrame::routeHandles(int id) const {
    if (Child* child = activeChild()) {
        if (child->handlesCommand(id)) return true;
    } else if (master_ && master_->handlesCommand(id)) {
        return true;
    }
    if (workspace_->handlesCommand(id)) return true;
    switch (id) {
    case CM_EXIT:
    case CM_WINDOW_CASCADE:
    case CM_WINDOW_TILE:
    case CM_WINDOW_ARRANGE_ICONS: return true;
    default: return id >= wxID_FILE1 && id <= wxID_FILE9;  // the recent races
    }
}

bool MainFrame::TryAfter(wxEvent& event) {
    if (isEscapeForMenu(event)) return false;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_MENU || type == wxEVT_UPDATE_UI) {
        if (workspace_->takeCommand(event)) return true;
        // Sub-menus have ids of their own below 0; they stay as they are.
        if (type == wxEVT_UPDATE_UI && event.GetId() > 0 && style_.greysUnansweredItems) {
            const int id = event.GetId();
            static_cast<wxUpdateUIEvent&>(event).Enable(routeHandles(id) && !isPendingCommand(id));
            return true;
        }
    }
    return wxMDIParentFrame::TryAfter(event);
}

void MainFrame::onExit(wxCommandEvent&) { Close(); }

Child* MainFrame::openDatabaseBrowser(int record) {
    // Data entry's browse needs the right the command needs.
    if (!host_.allows(CM_BROWSE_DATABASE)) return nullptr;
    return workspace_->openBrowse("Browse Database", nullptr, record, true);
}

void MainFrame::onArrange(wxCommandEvent& event) {
    switch (event.GetId()) {
    case CM_WINDOW_CASCADE: Cascade(); break;
    case CM_WINDOW_TILE: Tile(); break;
    default: ArrangeIcons(); break;
    }
}

// ---- Closing ----

void MainFrame::onClose(wxCloseEvent& event) {
    if (host_.closeFrame(event)) {
        if (IsBeingDeleted()) closing_ = true;
        return;
    }
    // Stopped from outside (end of the session, SIGTERM): no question, and no window may keep
    // the program open.
    const bool force = !event.CanVeto() || terminationRequested();
    // Inside the toolkit's own loop (the print dialog, a print job) nothing is freed: the
    // frame would go from that loop's idle time, under the print call. The close comes
    // again once the loop has ended; one nobody waits on cancels the toolkit's dialog.
    if (insideNativeLoop()) {
        if (event.CanVeto()) event.Veto();
        if (force) cancelNativeDialogs();
        retryClose_.StartOnce(200);
        retryForced_ = retryForced_ || force;
        return;
    }
    // Under a box's loop the frame is not freed (the box lives on that loop's stack): the
    // boxes are answered and the close comes again once their loops have ended.
    if (force) WxUiHost::instance().setUnattended(true);
    if (force && !endModalLoopsForClose()) {
        if (event.CanVeto()) event.Veto();
        CallAfter([this] { Close(true); });
        return;
    }
    if (force) savePlacement();
    else if (!workspace_->CanClose()) {
        event.Veto();
        return;
    }
    WxUiHost::instance().setRefusing(true);
    if (!workspace_->closeForExit(force)) {
        WxUiHost::instance().setRefusing(false);
        event.Veto();
        return;
    }
    closing_ = true;
    Destroy();
}

void showMainCaption(const std::string& caption) {
    auto show = [text = WxUiHost::toWx(caption)] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* frame = dynamic_cast<MainFrame*>(window)) frame->SetTitle(text);
    };
    if (wxIsMainThread()) show();
    else if (wxTheApp) wxTheApp->CallAfter(show);
}
