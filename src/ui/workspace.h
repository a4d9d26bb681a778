#pragma once
// The Workspace: the main window's client area and the catch-all of its commands, in both
// programs. While no work window covers it, it shows the status screen, in the look and with
// the texts of the program's host (ui/base/workspace_host.h). Every menu, tool-bar and key
// command that no work window answers ends in its command table; its enablers grey the
// commands that need an open race or a free work window. There is one per program.
//
// Its commands: both programs get QVServer's commands that a workstation may run too (the
// program's host says which its role allows: mayRun), and the host enters those that exist in
// its program alone: QVServer's (ui/local_race_host.h) the subsystems' own and the race's
// handlers here (open and close the race, Save Race As, Esc, the Online pop-up:
// enterLocalRaceCommands), the workstation's its connection, Esc and the servers it trusts
// (ui/client/workstation.h, whose connection and device work are classes of their own, neither
// a command host). Every command, key and button ends in that one table.
// QVServer opens and closes the race here, and its set-up starts the main loop on the engine
// clock (mainLoop(), core), which stops with this window; each tick refreshes the bar's menus.
//
// Timers: 1 (200 ms, once) opens the race named on the command line; 5 (100 ms, once) closes
// the race for the race window.
//
// The subsystems' commands are theirs (the race database's, the listings', the editors', the
// timers', printing, online, the server's, the chip options): each enters them in the
// Workspace's command table at start-up (ui/base/command_table.h) and reaches the Workspace
// only as their CommandSite.
//
// Its files: workspace.cpp (set-up, closing, the timers, the enablers, the Initialize and
// Miscellaneous menus, About and Help), workspace_race.cpp (opening and closing the race, the
// event choice), workspace_race_commands.cpp (Save Race As, Close All, the data-entry window's
// opening), workspace_browse.cpp (the browsers), workspace_edit_files.cpp (the text editors),
// workspace_popups.cpp (the auto-run and event pop-up menus), workspace_bar_menus.cpp (the
// menus of the bar's Results and Online), workspace_online_commands.cpp (the race's Online
// pop-up), workspace_results.cpp (the results editor, Scroll Lock),
// workspace_pending_commands.cpp (commands still greyed), workspace_status_screen.cpp (the
// status screen: painting with the race's figures, mouse; its Esc is the frame's key).

#include "ui/race_figures.h"
#include "ui/base/cell_rect.h"
#include "ui/base/command_table.h"
#include "ui/base/race_window_host.h"
#include "ui/base/workspace_host.h"
#include "ui/listing/listing_window.h"

#include <memory>
#include <string>
#include <vector>
#include <wx/weakref.h>
#include <wx/wx.h>

class MainFrame;
class wxMDIParentFrame;
class MasterWindow;
class Child;
class EditorWindows;

// Private messages to the Workspace, sent with ProcessWindowEvent:
// open or raise the results editor: GetExtraLong() the cascade index (0: worked out),
// GetInt() the event's position in the events list from 1 (0: nothing happens);
wxDECLARE_EVENT(EVT_OPEN_RESULTS, wxCommandEvent);
// open the data-entry window on the record in GetInt() (-1: the ordinary entry screen).
wxDECLARE_EVENT(EVT_OPEN_ENTER, wxCommandEvent);

// The window that had the keyboard focus at the last working tick of the main loop; a
// network client's typing goes there.
extern wxWindow* focusWindow;

class Workspace : public wxWindow,
                  public RaceWindowHost,
                  public CommandSite,
                  public ListingsHost,
                  public WorkspaceAccess {
public:
    explicit Workspace(MainFrame* frame);
    ~Workspace() override;

    // After the window exists: the version text, the chip-code converter, the status screen's
    // picture, the race folder and the timers 1 and 2.
    void SetupWindow();
    // Reads the status screen's picture: in QVServer "QVServer.png" of the program's folder,
    // else "QVServer.BMP" (the host's look names others); an unreadable file is no picture.
    void loadLogo();
    // The exit question "Exit from Quoravel?"; on Yes saves the frame's placement.
    bool CanClose();
    // Exit: saves the settings and closes an open race without asking. With force no window
    // is asked; otherwise a window that refuses keeps the race (and the program) open.
    bool closeForExit(bool force);

    // Opens the race whose form (.frm) is at the path; reports every failure itself.
    void OpenRace(const std::string& path);
    // Closes the open race: with ask, "Okay to close this race?" first; then every work window
    // is asked (unless force) and the race is freed only when all agreed. True when no race
    // is open afterwards.
    bool CmRaceClose(bool ask, bool force = false);
    // The event choice: 1 without asking for a race of one event; else the Select Event dialog:
    // k >= 1 the k-th event, 0 all events (or none chosen), -1 cancelled.
    int pickEvent(bool offerAll) override;

    // Save Race As into the folder (made when missing): copies the race's files, closes the
    // race (its results go to the new folder) and opens the copy. A failed copy is reported
    // and leaves the race open. True when the copy was opened.
    bool copyRaceTo(const std::string& folder);
    // The data-entry window on a record (-1: the ordinary entry screen), over the race the
    // profile says; refused when the role lacks the right.
    void openEnter(int record) override;
    // A database browser in a Child with the caption, over a copy of the records (the whole
    // database when null), starting on the record (-1: the first row), with the program's part
    // of its profile. The database browser is one: while it is open it only comes to the front.
    Child* openBrowse(const wxString& caption, const std::vector<int>* records, int startRecord, bool databaseBrowser);
    // The database browser while it is open; null otherwise.
    Child* databaseBrowser() const { return databaseBrowser_; }
    // The file in a text editor (listing layout: the listing language's columns and keyword
    // completion). A file already open is only brought to the front. A missing file is
    // warned about, or with create made empty first. Null when nothing opened.
    Child* openEditFile(const std::string& path, bool listingLayout, bool create) override;
    // The frame showing the file in an editor, null when none.
    Child* findEditFile(const std::string& path) const;

    // Makes this Workspace the one in which listing runs open their browsers (off: no longer).
    void hookListingBrowser(bool on);
    // The browsers of a local listing run, in the Workspace that hookListingBrowser made theirs:
    // "Browse Listing" over the listed records; "Browse Duplicates" over the duplicate records
    // that REMOVE DUPLICATES found, or "No duplicates found".
    static void BrowseListing(const std::vector<int>& records);
    static void BrowseDuplicates(const std::vector<int>& records);
    // The pop-up menus "Initialize" and "Miscellaneous" along the top edge of the client area.
    void showInitializeMenu() override;
    void showMiscellaneousMenu() override;
    // The numbered pop-ups of the Listings window, at the mouse cursor: the auto-run
    // intervals, and the events with "All". The caller sets the pending choice first; a
    // pop-up closed without a choice clears it.
    void ShowAutoRunMenu() override;
    void ShowEventMenu() override;
    // Their menus: "%3d seconds", "%3d minute", "%3d minutes" from 16001; the events that are
    // no select events "%2d\t%s" from 16002, then "All" (16000).
    wxMenu* buildAutoRunMenu() const;
    wxMenu* buildEventMenu() const;
    // The chosen online system's pop-up with its check marks, new; null with none chosen.
    wxMenu* buildOnlineMenu() const;
    // The results editor's pop-up: every event of the list, "%2d  %s" or, for a select
    // event, "    %-10s <-Select Event", from 16002 by list position.
    wxMenu* buildResultsMenu() const;
    // The menu that a command of the menu bar opens at once, new: the events for "&Results"
    // (a chooser item when they outnumber the numbered items), the chosen online system's
    // items for "Online". Null for any other command.
    wxMenu* buildBarMenu(int command) const;
    // What that menu lists now; the bar builds it again when this changes.
    std::string barMenuListing(int command) const;
    // Carries out the choice of a numbered pop-up (wxID_NONE: closed without a choice).
    void numberedChoice(int id);
    // The numbered choice k (the command less 16001), also from the choosers that stand in
    // for the pop-ups when the events outnumber the numbered items.
    void menuChoice(int k);
    // Items a numbered pop-up can number; beyond this a scrolling chooser takes its place.
    static constexpr int kNumberedChoices = 150;
    // Opens (or raises) the results editor of the event at the list position (from 1); a
    // cascade index of 0 is worked out from the editors open.
    void openResults(int cascade, int position) override;
    // Timer 5: closes the race (asking) 100 ms from now.
    void startCloseTimer() override;
    // The race window's commands: carried out by the Workspace's own table.
    void raceCommand(int id) override;
    void runCommand(int id) override { raceCommand(id); }

    // Takes the race's figures (the main loop does once a second) and repaints the status
    // screen when they changed. The workstation's are asked of its server only while the screen
    // is shown.
    void showRaceFigures() override;
    // showRaceFigures of the main window that exists, if one does.
    static void ShowRaceFiguresOfMainWindow();
    // openEnter of the main window that exists, if one does, on the window thread once the
    // caller's work is done (any thread).
    static void OpenEnterOfMainWindow(int record);
    // "Auto login" at race open: the sign-in (or save-login) command of the race's online
    // system (online/online_commands.h); nothing for a system without one.
    void signInChosenSystem();
    // signInChosenSystem of the main window that exists, if one does.
    static void SignInChosenSystemOfMainWindow();
    const RaceFigures& raceFigures() const { return figures_; }
    const wxBitmap& logo() const { return logo_; }

    MasterWindow* master() const { return master_; }
    const wxString& versionText() const { return versionText_; }
    // The status screen's link areas of the last painting: support mail, home page, updates.
    const wxRect& linkArea(int i) const { return linkAreas_[i]; }
    // The server's certificate fingerprint the last paint showed; empty when none.
    const std::string& shownFingerprint() const { return shownFingerprint_; }
    // What the last paint said while no race was open (the program's host gives it).
    const std::string& shownNoRaceText() const { return shownNoRaceText_; }

    // Places of new work windows: the results editor and the browser in character cells, the
    // Listings window in pixels.
    CellRect resultsEditorRect;
    CellRect browserRect;
    wxRect listingsRect;

    // True when the Workspace's command table has an entry for the id.
    bool handlesCommand(int id) const;
    // The commands of the table (the program's own and those both programs share).
    const CommandTable& commands() const { return commands_; }
    // A command (or its update) at the end of the frame's route: carried out (enabled) by the
    // command table. True when the table took it.
    bool takeCommand(wxEvent& event);
    // QVServer's commands of its race, handled here: Open Race, Close Race (menu and button),
    // Save Race As, Esc, the race's Online pop-up, and the items that wait for their work.
    void enterLocalRaceCommands(CommandTable& table);

    // The status screen's texts as things stand, top to bottom, and those the last paint drew
    // (empty before the first); the picture; what the host may ask of the screen.
    std::vector<std::string> statusTexts() const;
    const std::vector<std::string>& paintedTexts() const { return paintedTexts_; }
    // A pane of the race's figures as the last paint drew it: its heading, the area its lines
    // may take, the lines drawn (each entry whole, over as many lines as it wraps to, then
    // "... N more" when some did not fit), the width of the widest, and how many entries were
    // shown and hidden.
    struct PaintedPane {
        wxString heading;
        wxRect inside;
        std::vector<wxString> lines;
        int widest = 0;
        int shown = 0;
        int hidden = 0;
    };
    // Entrants, Finishers, Timers (and Online sync); empty while none were painted.
    const std::vector<PaintedPane>& paintedPanes() const { return paintedPanes_; }
    // The line drawn in their place where the window has no room for the panes; empty while
    // they were painted, or no race's figures were to be shown.
    const wxString& paintedFiguresNote() const { return paintedFiguresNote_; }
    bool hasPicture() const { return logo_.IsOk(); }
    void reloadPicture() override;
    void focusClientArea() override;

    // What the subsystems' registered commands ask of it.
    wxWindow* window() override { return this; }
    void refreshMenuChecks() override;
    void editFile(const std::string& path) override { (void)openEditFile(path, false, false); }
    void editListing(const std::string& path) override { (void)openEditFile(path, true, false); }
    wxMDIParentFrame* frame() override;
    const std::string& startFolder() const override { return startFolder_; }
    bool closeRace(bool ask, bool force) override { return CmRaceClose(ask, force); }

    // ---- Command handlers ----
    void CmAbout(wxCommandEvent&);
    void CmCloseChildren(wxCommandEvent&);
    void CmCloseRace(wxCommandEvent&);
    void CmEscape(wxCommandEvent&);
    void CmHelpContents(wxCommandEvent&);
    void CmMenuChoiceAll(wxCommandEvent&);
    void CmNothing(wxCommandEvent&);
    void CmOnlineMenu(wxCommandEvent&);
    void CmOpenRace(wxCommandEvent&);
    void CmPreferences(wxCommandEvent&);
    void CmResults(wxCommandEvent&);
    void CmSL(wxCommandEvent&);
    void CmSaveRaceAs(wxCommandEvent&);

    // ---- Window messages ----
    void EvTimer(wxTimerEvent& event);
    void EvOpenResults(wxCommandEvent& event);
    void EvOpenEnter(wxCommandEvent& event);
    void Paint(wxPaintEvent& event);
    void EvSize(wxSizeEvent& event);
    void EvLButtonDown(wxMouseEvent& event);
    void EvMouseMove(wxMouseEvent& event);
    // Repaints the status screen when what it says changed (the host's texts, the race opening).
    void EvIdle(wxIdleEvent& event);

private:
    // QVServer's commands that a workstation runs too, under its role's rights (the host's
    // mayRun), in both programs' tables.
    void enterSharedCommands(const CommandProfile& profile);
    // The results editor's command, Scroll Lock's time stamp (workspace_results.cpp).
    void enterResultsCommands();
    // The numbered choices of the pop-ups and of the bar's Results menu.
    void enterNumberedChoices();
    // Enables the item when the condition holds and its command is wired.
    static void enable(wxUpdateUIEvent& ce, bool condition);
    // Frees a race whose opening stopped half-way: what the session built (with discard), the
    // lock, the race's name and the caption.
    void abandonOpening(bool discard);
    // The race's figures in three panes from y down, on the status screen, as wide and as high
    // as their entries need within the room the screen has.
    void paintRaceFigures(wxDC& dc, int y);
    // Shows a pop-up of the resource at the point of the client area and carries out the choice.
    void trackPopup(int resource, wxPoint at);
    // Shows the menu at the point (wxDefaultPosition: the mouse cursor) and carries out the choice.
    void trackMenu(wxMenu& menu, wxPoint at);
    // The area that the pop-ups are placed on: this window, or the work windows' area.
    wxWindow* clientArea();
    // A modal list of the texts; the index chosen, -1 when cancelled.
    int chooseFromList(const wxString& caption, const std::vector<wxString>& texts);

    MainFrame* frame_;
    const StatusScreenLook look_;
    // The main loop runs on the engine clock from this window's set-up.
    bool loopStarted_ = false;
    // Where the shared commands behave otherwise in the program (its host's).
    CommandProfile profile_;
    std::vector<std::string> paintedTexts_;
    std::vector<PaintedPane> paintedPanes_;
    wxString paintedFiguresNote_;
    MasterWindow* master_ = nullptr;
    // The folder of the last race opened, or the start-up folder before the first: where the
    // file dialogs start and the last merge problems are removed.
    std::string startFolder_;
    wxString versionText_;
    wxRect linkAreas_[3];
    std::string shownFingerprint_;
    std::string shownNoRaceText_;
    // The status screen's picture, read once at set-up; not ok: none.
    wxBitmap logo_;
    RaceFigures figures_;
    // The commands the subsystems entered at start-up (ui/base/command_table.h).
    CommandTable commands_;
    // The text editors (ui/editor/editor_windows.h): the program's, else QVServer's made with
    // the window.
    std::unique_ptr<EditorWindows> ownEditors_;
    EditorWindows* editors_ = nullptr;
    wxWeakRef<Child> databaseBrowser_;
    wxTimer openTimer_, closeTimer_;

    wxDECLARE_EVENT_TABLE();
};
