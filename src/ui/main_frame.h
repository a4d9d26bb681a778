#pragma once
// The main window of both programs: an MDI frame with the seven-pane status bar, the two
// dockable tool bars "Toolbar" and "Master Toolbar", the menu bar, and in its client area either
// the work windows or, while there are none, the status screen.
//
// The program's host (ui/base/workspace_host.h) gives the frame its own menus, says which
// commands the program allows, enters the program's commands in the Workspace's table and says
// how its frame differs from QVServer's. Commands from the menus, tool bars and keys go first to
// the active work window, or, while none is active, to the race's window; then to the frame
// (Exit, the window arrangement); then to the Workspace. An item whose command no window on
// that route answers, or that the host does not allow, is greyed (unless the host's style keeps
// such items as they are).

#include "ui/base/child_owner.h"
#include "ui/base/menu_bar_keys.h"

#include "ui/base/workspace_host.h"

#include <memory>
#include <string>
#include <vector>
#include <wx/aui/aui.h>
#include <wx/mdi.h>
#include <wx/toolbar.h>
#include <wx/wx.h>

class Child;
class Workspace;
class MasterWindow;

class MainFrame : public wxMDIParentFrame, public ChildOwner {
public:
    // The frame of the host installed, else QVServer's (ui/local_race_host.h).
    MainFrame();
    // The frame of a host it keeps until it goes (null: the one installed).
    explicit MainFrame(std::unique_ptr<WorkspaceHost> host);
    ~MainFrame() override;

    wxAuiToolBar* mainToolbar() const { return mainToolbar_; }
    wxAuiToolBar* masterToolbar() const { return masterToolbar_; }
    wxAuiManager& dockManager() { return dock_; }
    // The program's host (ui/base/workspace_host.h), the one installed when the frame was made.
    WorkspaceHost& host() const { return host_; }
    // How the host asked the frame to be built.
    const MainFrameStyle& style() const { return style_; }
    // The client area's status screen and the program's commands.
    Workspace* workspace() const { return workspace_; }
    // The frame's own "&File" menu (the recent races are listed at its end).
    wxMenu* fileMenu() const { return frameMenus_[0].menu; }

    // Saves "Attr" and "Maximized" for the next start.
    void savePlacement();

    // The work windows' frames, oldest first.
    const std::vector<Child*>& children() const override { return children_; }
    Child* activeChild() const;
    void childMade(Child* child) override;
    void childGone(Child* child) override;
    // The race's window, which takes the race keys and commands while no work window is
    // active; null: none.
    void setMaster(MasterWindow* master) override;
    Child* openDatabaseBrowser(int record) override;

    // The menu bar of the active work window's resource merged with the frame's. A work
    // window without a menu of its own shows the race's menus while a race is open.
    void refreshMenuBar() override;
    // Builds again the bar's menus that stand for a command of the bar (the events of
    // "&Results", the online system's "Online") when what they list has changed; never while
    // a menu is open.
    void refreshBarMenus();
    // Shows the work windows while there are any, else the status screen.
    void updateClientArea();
    // A work window closed: the one now active takes the keys, unless a box or another window
    // has them.
    void focusActiveChild();
    // The menu resource whose menus the bar shows besides the frame's; 0 for none.
    int shownMenuResource() const { return shownResource_; }
    // The rule for an item that no enabler decided: enabled when a window on the route has a
    // command entry for it and its work is wired.
    bool routeHandles(int id) const;

protected:
    bool TryBefore(wxEvent& event) override;
    bool TryAfter(wxEvent& event) override;

private:
    void buildStatusBar();
    void buildMenuBar();
    void restorePlacement();
    void onClose(wxCloseEvent& event);
    void onCharHook(wxKeyEvent& event);
    // The Esc key command of a key pressed while a menu of the bar (or one of its sub-menus) was
    // open: it belongs to the menu, so no window takes it and the key goes on to close the menu.
    bool isEscapeForMenu(const wxEvent& event) const;
    void onExit(wxCommandEvent&);
    void onArrange(wxCommandEvent& event);

    struct FrameMenu {
        wxMenu* menu;
        wxString title;
        int group;
    };
    // A menu of the bar that stands for a command, and what it listed when it was built.
    struct BarCommandMenu {
        size_t position;
        int command;
        wxString title;
        std::string listed;
    };

    std::unique_ptr<WorkspaceHost> ownedHost_;
    WorkspaceHost& host_;
    const MainFrameStyle style_;
    wxAuiManager dock_;
    wxAuiToolBar* mainToolbar_ = nullptr;
    wxAuiToolBar* masterToolbar_ = nullptr;
    Workspace* workspace_ = nullptr;
    MasterWindow* master_ = nullptr;
    std::vector<Child*> children_;
    std::vector<FrameMenu> frameMenus_;
    std::vector<BarCommandMenu> barCommandMenus_;
    // The menus of the bar that are open now.
    std::vector<wxMenu*> openMenus_;
    int shownResource_ = -1;
    bool closing_ = false;
    // A close asked for inside the toolkit's own loop comes again from here.
    wxTimer retryClose_;
    bool retryForced_ = false;
    // The keys of the bar's menus, and whether the key being handled is one of them.
    MenuBarKeys menuKeys_{*this};
    bool keyInMenuBar_ = false;
};

// Sets the caption of the program's main window; from another thread it is posted to the UI
// thread. Nothing without a main window.
void showMainCaption(const std::string& caption);
