#pragma once
// The workstation (QVClient) in its main window (the main frame of both programs,
// ui/main_frame.h, which QVClient's wiring makes over it), on three classes, one job each:
// - Workstation (this file): the window's host (ui/base/workspace_host.h) with the frame's own
//   menus, style and status screen's look, its close, the role's rights over
//   QVServer's commands that both programs share (mayRun), the host of the commands that
//   exist on a workstation alone (connect, close connection, Esc, trusted servers), what differs in
//   the shared commands' windows (its CommandProfile), and what ties the two parts below to the
//   frame: the race window the server's race opens (it takes the race keys), the work windows
//   the connection closes and opens again, Q's close on timer 5.
// - ClientConnection (client_connection.h): the connect cycle, the log-on, the race's fetch
//   and open, the work kept over a lost link, the lost link and the reconnect; the caption
//   names the database, the log-on name and the role while the race is open, "Quoravel"
//   otherwise.
// - ClientDeviceWork (client_device_work.h): the engine clock (the main loop of both programs;
//   each beat ends with the connection's keep-alive and "connected" blink), the device rows of
//   the server's race, their journal of reads, the reads waiting for the link and the rows' poll.
// Connect is disabled while a race is open.
//
// Its files: workstation.cpp (set-up, the timers, closing, the race window),
// workstation_menus.cpp (the menus and the status screen's texts), workstation_commands.cpp
// (the commands in the Workspace's table), client_reopened_windows.cpp (the work windows as the
// connection closes and reopens them), and the client_*.cpp of the commands.

#include "ui/client/client_connection.h"
#include "ui/client/client_device_work.h"
#include "ui/base/workspace_host.h"
#include "ui/base/race_window_host.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include <wx/mdi.h>
#include <wx/weakref.h>
#include <wx/wx.h>

struct BrowseProfile;
class ChildOwner;
class CommandTable;
class Child;
class ListingWindow;
struct ListingWindowProfile;
class EditorWindows;
struct EditFileProfile;
struct EntryProfile;

class MasterWindow;

class Workstation : public wxEvtHandler, public WorkspaceHost, public RaceWindowHost, private ConnectionHost {
public:
    enum {
        CM_CONNECT = 10981,
        CM_CLOSE_CONNECTION = 11843,
        CM_CONNECTION_LOST = 12846,
        CM_RESTART_TIMERS = 11914,
        CM_CLOSE_BUTTON = 24601,
        CM_TRUSTED_SERVERS = 11875,
        TIMER_CLOSE = 5,
    };

    // The main frame (MainFrame) is made over it: it attaches, builds its bars from the
    // workstation's menus and style, and makes its Workspace, which paints the workstation's
    // status screen and holds its commands.
    explicit Workstation(ConnectStart start);
    ~Workstation() override;

    // Before the main window goes: the connection closes without asking, the work windows and
    // devices stop, and the status bar and screen are given back. Once only.
    void shutDown();
    // The main window the workstation runs in.
    wxMDIParentFrame& frame() const { return *frame_; }
    // Loads the chip-code converter, then starts timer 1 at 200 ms and the engine clock.
    void SetupWindow();

    // The main window's host (workstation_menus.cpp): the workstation's menus (File with the
    // connection, Database, Listings, Tools, Window, Help), its commands (this table), whether
    // the server's race is open here, and the status screen's "Client" with what the
    // connection is doing. The role's rights grey the items through the workstation's enablers.
    std::vector<HostMenu> frameMenus() override;
    // QVServer's commands the role's rights allow (command_rights.h); a refused one tells the
    // person the right the role lacks in the status bar.
    bool mayRun(int command) const override;
    void refused(int command) override;
    // The commands of the workstation alone, in the Workspace's table (workstation_commands.cpp):
    // the connection, Esc ("E&xit event" as the person gives it), the servers it trusts.
    void addCommands(CommandTable& table, WorkspaceAccess& workspace) override;
    CommandProfile commandProfile() override;
    bool raceOpen() const override { return connection_.raceOpen(); }
    std::string programTitle() const override { return "Client"; }
    std::string noRaceText() const override;
    // The race and the server logged on to, and the race keys the role may use.
    std::vector<std::string> raceTexts() const override;
    // The figures of the status screen, asked of the server while the link is free.
    void showRaceFigures();
    // The frame as the workstation's always was: 900 by 600, its own tool bars, its menus
    // staying as they are while the race window or a work window without menus of its own is
    // active, and items no enabler decided keeping their state. Its keys are the frame's (Esc,
    // Scroll Lock and the race keys, as in QVServer).
    MainFrameStyle frameStyle() const override;
    void attach(wxMDIParentFrame& frame) override;
    void detach() override { shutDown(); }
    void workspaceMade(WorkspaceAccess& workspace) override { workspace_ = &workspace; }
    bool closeFrame(wxCloseEvent& event) override;
    // The "&Initialize" menu of Tools and of the race's Initialize pop-up, new.
    static wxMenu* newInitializeMenu();

    // The main window's close: with asking, "Exit from Quoravel?" and every work window is
    // asked; a refusal vetoes it.
    void onClose(wxCloseEvent& event);
    // The connection (client_connection.h): the link while one exists, null otherwise; a
    // connect and log-on running; the race's files being fetched.
    TCPClient* link() const { return connection_.link(); }
    bool connecting() const { return connection_.connecting(); }
    bool openingRace() const { return connection_.openingRace(); }
    // Beats of the engine clock this window took.
    long mainTicks() const { return devices_.ticks(); }
    // Browsers over the records a listing run on the server handed over.
    void BrowseListing(const std::vector<int>& records);
    void BrowseDuplicates(const std::vector<int>& records);
    // The listings window while it is open; null otherwise.
    ListingWindow* listingWindow() const;
    // True while an entry typed before the link was lost waits to be shown again.
    bool keepsTypedEntry() const { return connection_.keepsTypedEntry(); }
    // Opens the file in a text editor window of the workstation's form (client_edit_files.cpp);
    // a missing file is created empty when asked, else "File not found". Null when none opened.
    Child* OpenEditFile(const std::string& path, bool listingLayout, bool create);
    // Command 27 ("E&xit event"): with a race open, the connection closes once the person has
    // answered "Okay to close this race?" (a failed window's closes it at once). Without one, the
    // user's 27 (Esc) closes the window, which still asks; a failed live window's 27 that comes
    // after the race closed does nothing, so a late one never ends the program.
    enum class ExitFrom { User, FailedWindow };
    void exitEvent(ExitFrom from);
    // Command 11914: timer 1 starts again at 200 ms and the engine clock beats (again), with
    // the arrow cursor.
    void restartTimers();
    // A board's or announcer's copy of the results did not come: with the link gone, 27 then
    // 11914 as after the editor's failed refresh (client_display_failures.cpp).
    void displayReadFailed();
    // What the race window asks (client_race_host.cpp): the Initialize and Miscellaneous
    // pop-ups along the top of the client area, and Q closes the connection on timer 5. Data
    // entry (E, the browser's and the editor's requests, the entry kept over a lost link) is
    // the Workspace's, under the role's rights.
    void openEnter(int record) override;
    void showInitializeMenu() override;
    void showMiscellaneousMenu() override;
    void startCloseTimer() override;
    void raceCommand(int id) override;

private:
    void CmConnect(wxCommandEvent&) { connection_.connectStep(); }
    void CmCloseConnection(wxCommandEvent&) { connection_.closeByPerson(); }
    void CmConnectionLost(wxCommandEvent&) { connection_.connectionLost(); }
    void CmRestartTimers(wxCommandEvent&) { restartTimers(); }
    // Tools > "Trusted servers ...": the servers trusted, one of them forgotten.
    void CmTrustedServers(wxCommandEvent&);
    // The buttons of "Toolbar" and "Master Toolbar" (client_tool_bars.cpp) that only a work
    // window takes stay greyed while none does.
    static void greyWorkWindowButtons(CommandTable& table);
    void trackPopup(wxMenu& menu, wxPoint at);
    // The listings window's form over the server's listing files (client_listings.cpp).
    void listingsForm(ListingWindowProfile& profile);
    // Runs the listing on the server; its progress shows in the window, else the status bar.
    void runListingOnServer(ListingWindow* window, const std::string& file, bool preview, bool editor, bool browser);
    // The listing named with "/startup=", run once the race is first open.
    void runStartupListing();
    // The text editor over the server's files (client_edit_files.cpp).
    std::filesystem::path workFolder() const;
    EditFileProfile editFileProfile();
    EditorWindows& editorWindows();
    // Sends the saved file to the server when the link is logged on to `origin` (the connection's
    // raceKey()), then deletes it when it is the work folder's copy; says so when it stays here only.
    void sendSavedFile(const std::string& path, const std::string& origin);
    // Fetches the server's file into the work folder: its local path (empty for a bad name).
    std::filesystem::path fetchServerFile(const std::string& name);
    void editServerFile(const std::string& name);
    void openNamedFile(const std::string& name, bool fromSelection);
    // The browsers over the server's race take the role's browse rights and the workstation's
    // data entry (client_browse.cpp); a listing run's open in a Child of their own.
    void browseProfile(BrowseProfile& profile);
    Child* openBrowser(const wxString& caption, const std::vector<int>* records, int startRecord);
    // Data entry over the server's race (client_entry_commands.cpp): the window's profile from
    // the role, and the window closed with the race.
    void entryProfile(EntryProfile& profile) const;
    void closeEntryWindow();
    // The results editor's refresh could not read the event's counts: the link is lost
    // (client_display_failures.cpp).
    void editorCountsLost();
    // The work windows go before the race's back ends do.
    void closeWorkWindows();
    void EvTimer(wxTimerEvent& event);
    bool connectEnabled() const { return !connection_.raceOpen(); }
    bool closeEnabled() const { return connection_.link() != nullptr || connection_.connecting(); }

    // What the connection asks of the windows (ConnectionHost): the race window made, the
    // work windows closed and, after a lost link, kept and opened again
    // (client_reopened_windows.cpp).
    void openRaceWindow() override;
    void raceOpened() override;
    bool workMayClose() override;
    void closeRaceWindows(bool linkLost) override;
    void keepOpenWindows(KeptWindows& kept) override;
    void reopenWindows(const KeptWindows& kept) override;
    // Every work window of the frame.
    std::vector<wxWeakRef<Child>> workChildren() const;

    // Set once the frame attached; the frame as the owner of the race window.
    wxMDIParentFrame* frame_ = nullptr;
    ChildOwner* raceWindowOwner_ = nullptr;
    bool startupListingRun_ = false;
    // The race whose times of 0 the timer was told of, once a run (a reconnect opens it again).
    std::string toldZeroTimes_;
    MasterWindow* raceWindow_ = nullptr;
    // The frame's Workspace: the status screen, and the table that holds the commands.
    WorkspaceAccess* workspace_ = nullptr;
    std::unique_ptr<EditorWindows> editorWindows_;
    std::vector<wxWeakRef<Child>> listingBrowsers_;
    wxTimer closeTimer_;
    // The engine clock and the device rows of the server's race; each beat ends with the
    // connection's.
    ClientDeviceWork devices_{[this](long ticks) { connection_.beat(ticks); }};
    ClientConnection connection_;
    bool shutDown_ = false;

    wxDECLARE_EVENT_TABLE();
};
