#pragma once
// What the main window (MainFrame with its Workspace) asks of the program it runs in: the
// frame's own menus, which commands the program's role allows, the commands the program enters
// in the Workspace's table, the texts of the status screen, and where the two programs' frames
// differ (the frame's style and its status screen's look, its close).
// QVServer's race is local (LocalRaceHost, ui/local_race_host.h); the workstation's goes over
// its link. Each program
// installs its host in its start-up wiring (or hands it to the frame it makes); without one the
// main window is QVServer's.

#include "ui/base/tool_bars.h"

#include <wx/colour.h>

#include <functional>
#include <string>
#include <vector>
#include <wx/event.h>
#include <wx/gdicmn.h>
#include <wx/menu.h>
#include <wx/string.h>

class CommandTable;
class EventResults;
struct BrowseProfile;
class EditorWindows;
struct EntryProfile;
struct ListingWindowProfile;
class RaceWindowHost;
class wxCloseEvent;
class wxMDIParentFrame;
class wxWindow;

// The main window's seven status panes, left to right, and their widths in characters.
inline constexpr int kStatusPaneWidths[7] = {3, 9, 3, 2, 3, 3, 1};

// One menu of the frame's own bar, in its group (menus.h): while a work window is active, its
// menus of the same group take that menu's place.
struct HostMenu {
    wxMenu* menu;
    wxString title;
    int group;
};

// How the Workspace's status screen looks; QVServer's by default.
struct StatusScreenLook {
    wxColour background{0, 128, 128};
    // The version, the credit and the links.
    wxColour detail{255, 255, 0};
    // The server's lines: where it listens and its fingerprint, the credit line, the support
    // address and the web site (the update link is always shown).
    bool serverLines = true;
    // The picture: the first of these of the program's folder that reads (a .png, else a .bmp)
    // and of the extra folder, if one is given; drawn below the links, or centred in the height.
    std::string png = "QVServer.png";
    std::vector<std::string> bitmaps{"QVServer.BMP"};
    std::string extraBitmap;
    bool centredPicture = false;
    // With the race open, its figures in three panes.
    bool raceFigures = true;
};

// How the program's main frame is built and behaves where the two programs differ; QVServer's
// by default.
struct MainFrameStyle {
    wxSize size{1024, 700};
    ToolBarsOf toolBars = ToolBarsOf::Server;
    // The active work window's menus take the place of the frame's menus of their group; with
    // this, the race's menu too (while the race window, or a work window showing the race's
    // menu, is active).
    bool mergesRaceMenu = true;
    // An item that no enabler decided is greyed unless a window on the route has a command entry
    // for it; otherwise it keeps the state it has.
    bool greysUnansweredItems = true;
    StatusScreenLook statusScreen;
};

// Where QVServer's commands behave otherwise in the program; QVServer's by default.
struct CommandProfile {
    // The device rows as set in the timers' dialogs are saved at once, not only at exit.
    bool savesDeviceRowsAtOnce = false;
    // Whether the program's race is open: the frame's host says (the Workspace fills it in).
    std::function<bool()> raceOpen;
    // When Print is enabled; unset: while the race is open.
    std::function<bool()> printEnabled;
    // The results editor keeps the results on the server (its workstation profile).
    bool resultsOnServer = false;
    // The results editor's refresh waits while this holds (a box is open); unset: never.
    std::function<bool()> resultsRefreshHeld;
    // The results editor's refresh could not read the event's counts; unset: nothing more.
    std::function<void()> resultsCountsLost;
    // Fills the data-entry window's profile where the race is remote (the role's rights, the
    // unregistered runner's record); unset: the race is local.
    std::function<void(EntryProfile&)> entryProfile;
    // Where Scroll Lock's time for the event goes; unset: stored in the event at once.
    std::function<void(EventResults&, int hundredths)> keyboardTime;
    // Empties the event's results for Initialize Results; unset: emptied and written here.
    std::function<void(EventResults&)> emptyResults;
    // The program's text editors; null: the Workspace's own (QVServer's, over the race folder).
    EditorWindows* editors = nullptr;
    // Where Open File's chooser starts; unset: the race's folder, else the start-up folder.
    std::function<std::string()> openFolder;
    // Who shows the race's Initialize and Miscellaneous pop-ups; null: the Workspace.
    RaceWindowHost* popups = nullptr;
    // Fills in the Listings window's files, comments, runs and file edits (the workstation's:
    // the server's); unset: QVServer's window over the race folder, run here.
    std::function<void(ListingWindowProfile&)> listingsForm;
    // Sets the program's part of a browser's profile (the role's rights, Edit entry, the race
    // read over the link); unset: QVServer's browser as it is.
    std::function<void(BrowseProfile&)> browseProfile;
};

// What a host may ask of its frame's Workspace.
class WorkspaceAccess {
public:
    virtual ~WorkspaceAccess() = default;
    // Carries out the command of the Workspace's table (a race key's, a work window's request).
    virtual void runCommand(int id) = 0;
    // Reads the picture again when it has none (the race's open may have fetched one).
    virtual void reloadPicture() = 0;
    // Gives the keyboard focus to the client area's shown window: the screen or the work area.
    virtual void focusClientArea() = 0;
    // Takes the open race's figures for the status screen while it is shown.
    virtual void showRaceFigures() = 0;
    // Opens (or raises) the results editor of the event at the list position (from 1).
    virtual void openResults(int cascade, int position) = 0;
    // Opens data entry on the record (-1: a new entrant), or shows the record in the open one,
    // when the role may.
    virtual void openEnter(int record) = 0;
};

class WorkspaceHost {
public:
    virtual ~WorkspaceHost() = default;
    // The frame's own menus, new, left to right; the frame owns them.
    virtual std::vector<HostMenu> frameMenus() = 0;
    // False for a command the program (or its user's role) does not allow: its items are
    // greyed and the command does nothing when it comes by a key.
    virtual bool mayRun(int command) const = 0;
    // A command mayRun refused came (by a key, or a menu item that was not yet greyed): the
    // program may tell the person what the role lacks.
    virtual void refused(int) {}
    // Whether the command may run; a refused one is told (refused) on the way.
    bool allows(int command) {
        if (mayRun(command)) return true;
        refused(command);
        return false;
    }
    // Enters the commands that exist in this program alone in the table of the Workspace that
    // is being made (QVServer's: opening and closing its race, its server, the online services;
    // the workstation's: its connection). Both programs get the commands they share
    // (ui/workspace.cpp), which behave as the profile says.
    virtual void addCommands(CommandTable&, WorkspaceAccess&) {}
    virtual CommandProfile commandProfile() { return {}; }
    // Whether the program's race is open (the status screen shows its figures, or what to do).
    virtual bool raceOpen() const = 0;
    // The status screen's second title line ("Server"), and what it says while no race is open.
    virtual std::string programTitle() const = 0;
    virtual std::string noRaceText() const = 0;
    // The lines it shows above the race's figures while the race is open; none by default.
    virtual std::vector<std::string> raceTexts() const { return {}; }

    virtual MainFrameStyle frameStyle() const { return {}; }
    // Once the frame exists, before its bars are built; detach before it goes (the host's work
    // stops and what it gave the frame is given back). Once each.
    virtual void attach(wxMDIParentFrame&) {}
    virtual void detach() {}
    // Once the frame's Workspace exists; it lasts until detach.
    virtual void workspaceMade(WorkspaceAccess&) {}
    // The frame's close; true when the host took it (vetoed it or destroyed the frame).
    virtual bool closeFrame(wxCloseEvent&) { return false; }
};

// The host the program installed (null: none again); the main window's is QVServer's without
// one (ui/local_race_host.h). Installed and read on the window thread.
void installWorkspaceHost(WorkspaceHost* host);
// The installed host; null while none is.
WorkspaceHost* installedWorkspaceHost();
