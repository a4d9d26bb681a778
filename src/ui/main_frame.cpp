#include "ui/main_frame.h"

#include "ui/native_loops.h"

#include <utility>

#include "ui/timing/keyboard_sink.h"

#include "core/app_globals.h"
#include "ui/child.h"
#include "ui/command_ids.h"
#include "ui/frame_placement.h"
#include "ui/master_window.h"
#include "ui/menus.h"
#include "ui/pending_commands.h"
#include "ui/server_app.h"
#include "ui/termination_signals.h"
#include "ui/workspace.h"
#include "ui/wx_ui_host.h"

#include <algorithm>
#include <wx/artprov.h>

namespace {

struct ToolButton {
    int id;
    bool separatorBefore;
    const char* label;
    const char* hint;
    wxArtID art;
};

// "Toolbar": the file, edit, record and listing commands.
const ToolButton kMainButtons[] = {
    {CM_OPEN_RACE, false, "Open Race", "Browse  for a race (*.frm) to open", wxART_FOLDER_OPEN},
    {CM_CLOSE_RACE, false, "Close Race", "Close this race", wxART_CLOSE},
    {CM_FILE_NEW, true, "New File", "Creates a new document", wxART_NEW},
    {CM_FILE_OPEN, false, "Open File", "Opens an existing document", wxART_FILE_OPEN},
    {CM_FILE_SAVE, false, "Save File", "Saves the active file", wxART_FILE_SAVE},
    {CM_EDIT_CUT, true, "Cut", "Cuts the selection and puts it on the Clipboard", wxART_CUT},
    {CM_EDIT_COPY, false, "Copy", "Copies the selection and puts it on the Clipboard", wxART_COPY},
    {CM_EDIT_PASTE, false, "Paste", "Inserts the Clipboard contents at the insertion point", wxART_PASTE},
    {CM_EDIT_UNDO, true, "Undo", "Reverses the last operation", wxART_UNDO},
    {CM_EDIT_FIND, true, "Find", "Finds the specified text", wxART_FIND},
    {CM_EDIT_FIND_NEXT, false, "Find next", "Finds the next match", wxART_GO_FORWARD},
    {CM_EDIT_REPLACE, false, "Replace", "Finds the specified text and changes it", wxART_FIND_AND_REPLACE},
    {CM_FIRST_RECORD, true, "First record", "Ctrl-Home: Beginning of database\nFirst record: Ctrl-Home",
     wxART_GOTO_FIRST},
    {CM_PREVIOUS_RECORD, false, "Previous", "PgUp: Previous record\nPrevious: PgUp", wxART_GO_BACK},
    {CM_NEXT_RECORD, false, "Next", "PgDn: Next record\nNext: PdDn", wxART_GO_FORWARD},
    {CM_LAST_RECORD, false, "Last record", "Ctrl-End: End of database\nLast record: Ctrl-End", wxART_GOTO_LAST},
    {CM_NEW_RECORD, true, "New record", "F9: New record\nNew record: F9", wxART_NEW},
    {CM_DITTO_ENTRY, false, "Ditto", "F7: Ditto entry\nDitto: F7", wxART_COPY},
    {CM_DITTO_FIELD, false, "Ditto Field", "Alt-F7: Ditto field\nDitto Field: Alt-F7", wxART_COPY},
    {CM_UPDATE_RECORD, true, "Update", "F4: Update record\nUpdate: F4", wxART_REDO},
    {CM_SAVE_RECORD, false, "Save", "F10: Save record\nSave: F10", wxART_FILE_SAVE},
    {CM_DELETE_ENTRY, true, "Delete record", "F2: Delete record\nDelete record: F2", wxART_DELETE},
    {CM_EDIT_FILE, true, "Edit", "F9: Edit the file\nEdit: F9", wxART_EDIT},
    {CM_OUTPUT_TO_EDITOR, true, "To Notepad", "F7: to Notepad\nTo Notepad: F7", wxART_NORMAL_FILE},
    {CM_OUTPUT_TO_BROWSER, false, "To Browser", "F8: to Browser\nTo Browser: F8", wxART_HELP_BROWSER},
    {CM_PREVIEW, true, "Preview", "F5: Preview output\nPreview: F5", wxART_PRINT},
    {CM_FILE_PRINT, false, "Print", "Prints the active file\nPrint", wxART_PRINT},
    {CM_HELP, true, "Help", "F1: Help\nHelp: F1", wxART_HELP},
};

// "Master Toolbar": the race's work windows; no separators, no hints.
const ToolButton kMasterButtons[] = {
    {CM_ENTER_EDIT_NAMES, false, "Enter/Edit Names", "", wxART_EDIT},
    {CM_BROWSE_DATABASE, false, "Browse database", "", wxART_REPORT_VIEW},
    {CM_RESULTS, false, "Results", "", wxART_LIST_VIEW},
    {CM_REPORTS, false, "Reports", "", wxART_PRINT},
    {CM_INITIALIZE_MENU, false, "Initialize", "", wxART_EXECUTABLE_FILE},
    {CM_MISCELLANEOUS_MENU, false, "Miscellaneous", "", wxART_TIP},
    {CM_CLOSE_RACE_BUTTON, false, "Close Race", "", wxART_QUIT},
};

template <size_t N>
wxAuiToolBar* buildBar(wxWindow* parent, const ToolButton (&buttons)[N]) {
    auto* bar = new wxAuiToolBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxAUI_TB_DEFAULT_STYLE | wxAUI_TB_HORIZONTAL);
    for (const auto& b : buttons) {
        if (b.separatorBefore) bar->AddSeparator();
        wxString hint = wxString::FromUTF8(b.hint);
        wxString shortHelp = hint.AfterLast('\n');
        bar->AddTool(b.id, b.label, wxArtProvider::GetBitmap(b.art, wxART_TOOLBAR, wxSize(16, 16)), wxNullBitmap,
                     wxITEM_NORMAL, shortHelp, hint.BeforeFirst('\n'), nullptr);
        // Buttons start disabled; the command-enable handlers of the windows turn them on.
        bar->EnableTool(b.id, false);
    }
    bar->Realize();
    return bar;
}

}  // namespace

MainFrame::MainFrame()
    : wxMDIParentFrame(nullptr, wxID_ANY, "Quoravel", wxDefaultPosition, wxSize(1024, 700),
                       wxDEFAULT_FRAME_STYLE | wxFRAME_NO_WINDOW_MENU) {
    dock_.SetManagedWindow(this);
    buildStatusBar();
    buildMenuBar();
    mainToolbar_ = buildMainToolbar();
    masterToolbar_ = buildMasterToolbar();
    workspace_ = new Workspace(this);
    dock_.AddPane(GetClientWindow(), wxAuiPaneInfo().Name("client").CenterPane().PaneBorder(false).Hide());
    dock_.AddPane(workspace_, wxAuiPaneInfo().Name("status").CenterPane().PaneBorder(false));
    dock_.Update();
    restorePlacement();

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
    WxUiHost::instance().setStatusBar(nullptr);
    WxUiHost::instance().setOwner(nullptr);
    dock_.UnInit();
    // The frame's own menus that a work window's menus have taken off the bar.
    for (const FrameMenu& m : frameMenus_)
        if (!m.menu->IsAttached()) delete m.menu;
}

void MainFrame::buildStatusBar() {
    wxStatusBar* bar = CreateStatusBar(7, wxSTB_DEFAULT_STYLE);
    wxFont font = bar->GetFont();
    font.SetPointSize(8);
    bar->SetFont(font);
    int charWidth = bar->GetCharWidth();
    int widths[7], styles[7];
    for (int i = 0; i < 7; ++i) {
        // Widths are given in characters of the bar's font; a pane is at least a little wider.
        widths[i] = (kStatusPaneWidths[i] + 8) * charWidth;
        styles[i] = wxSB_SUNKEN;
    }
    widths[1] = -1;  // the general status pane takes what is left
    bar->SetStatusWidths(7, widths);
    bar->SetStatusStyles(7, styles);
    WxUiHost::instance().setStatusBar(bar);
}

void MainFrame::buildMenuBar() {
    const MenuResource* main = findMenuResource(MENU_MAIN);
    for (int g = 0; g < kMenuGroups; ++g)
        for (const MenuItemDef& entry : main->groups[g])
            frameMenus_.push_back({buildTopMenu(entry), wxString::FromUTF8(entry.text), g});
    SetMenuBar(new wxMenuBar);
    refreshMenuBar();
}

wxAuiToolBar* MainFrame::buildMainToolbar() {
    wxAuiToolBar* bar = buildBar(this, kMainButtons);
    dock_.AddPane(bar, wxAuiPaneInfo().Name("Toolbar").Caption("Toolbar").ToolbarPane().Top().Row(0));
    return bar;
}

wxAuiToolBar* MainFrame::buildMasterToolbar() {
    wxAuiToolBar* bar = buildBar(this, kMasterButtons);
    dock_.AddPane(bar, wxAuiPaneInfo().Name("Master Toolbar").Caption("Master Toolbar").ToolbarPane().Top().Row(1));
    return bar;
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
    });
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
    area.Show(work);
    status.Show(!work);
    dock_.Update();
}

void MainFrame::refreshMenuBar() {
    wxMenuBar* bar = GetMenuBar();
    if (!bar || closing_) return;
    int resource = 0;
    if (Child* child = activeChild()) resource = child->menuResource;
    // The announcer, the board and the editors of new files have no menu of their own; the
    // race's commands stay on the bar while they are active.
    if (resource == 0 && master_) resource = MENU_RACE;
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
    // While a menu of the bar is open, its keys come to the frame first. The flag lasts for
    // this key only: its key command follows at once, before anything queued runs.
    keyInMenuBar_ = GetMenuBar() && event.GetEventObject() == GetMenuBar();
    if (keyInMenuBar_) CallAfter([this] { keyInMenuBar_ = false; });
    event.Skip();
}

bool MainFrame::isEscapeForMenu(const wxEvent& event) const {
    return keyInMenuBar_ && event.GetEventType() == wxEVT_MENU && event.GetId() == CM_ESCAPE;
}

bool MainFrame::TryBefore(wxEvent& event) {
    if (isEscapeForMenu(event)) return false;
    const wxEventType type = event.GetEventType();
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
    if (workspace_ && workspace_->handlesCommand(id)) return true;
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
        if (workspace_ && workspace_->ProcessWindowEventLocally(event)) return true;
        // Sub-menus have ids of their own below 0; they stay as they are.
        if (type == wxEVT_UPDATE_UI && event.GetId() > 0) {
            const int id = event.GetId();
            static_cast<wxUpdateUIEvent&>(event).Enable(routeHandles(id) && !isPendingCommand(id));
            return true;
        }
    }
    return wxMDIParentFrame::TryAfter(event);
}

void MainFrame::onExit(wxCommandEvent&) { Close(); }

void MainFrame::onArrange(wxCommandEvent& event) {
    switch (event.GetId()) {
    case CM_WINDOW_CASCADE: Cascade(); break;
    case CM_WINDOW_TILE: Tile(); break;
    default: ArrangeIcons(); break;
    }
}

// ---- Closing ----

void MainFrame::onClose(wxCloseEvent& event) {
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
