#pragma once
// The Listings window: the race's listing files as a grid of coloured cells, with a message
// strip and a key-help line below it. From it the user runs a listing to the printer, the
// preview, the editor or the browser, edits, renames, deletes, colours and orders listing
// files, schedules timed and incremental runs and sends custom results online. One window
// exists at a time, in a child frame "Listings". Its state is the engine's ListingWindowModel.
// On a workstation (a ListingWindowProfile) the files, comments and runs are the server's, and
// of the file commands only the gray toggle and Edit file are left.

#include "listing/listing_window_model.h"
#include "ui/base/command_ids.h"
#include "ui/base/work_window.h"

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <wx/weakref.h>
#include <wx/wx.h>

// What the Listings window asks of QVServer's Workspace: its numbered pop-ups (the auto-run
// intervals, the events) and a listing file in the text editor in listing layout.
class ListingsHost {
public:
    virtual void ShowAutoRunMenu() = 0;
    virtual void ShowEventMenu() = 0;
    virtual void editListing(const std::string& path) = 0;

protected:
    ~ListingsHost() = default;
};
struct PrtCtl;

// The window's own commands. Those numbered from 40000 up are shifted below 0x7FFF (commandId):
// a menu item cannot carry a larger id.
enum ListingWindowCommand {
    LW_PRINT = 24510,
    LW_PRINT_MENU = 24337,
    LW_HELP = 25021,
    LW_PREVIEW = 8022,
    LW_TO_EDITOR = 8021,
    LW_TO_BROWSER = 8024,
    LW_EDIT_FILE = 8023,
    LW_DELETE_FILE = 12965,
    LW_RENAME_FILE = 19550,
    LW_TOGGLE_INACTIVE = 17144,
    LW_AUTO_RUN = commandId(40435),
    LW_INCREMENTAL_RUN = commandId(40426),
    LW_INCREMENTAL_ONLINE = commandId(40402),
    LW_CUSTOM_TO_EDITOR = commandId(41298),
    LW_CUSTOM_TO_FILE = commandId(40423),
    LW_TO_ONLINE = commandId(41297),
    LW_PELLMARK_ONLINE = commandId(40510),
    LW_EDIT_VIDEO = commandId(40362),
    LW_UPLOAD_VIDEO = commandId(40366),
    LW_EXIT = 27,
    LW_RIGHT = 39,
    LW_LEFT = 37,
    LW_UP = 38,
    LW_DOWN = 40,
    LW_HOME = 36,
    LW_ENTER = 13,
    LW_SCROLL_BAR = 24990,
};

// The colour commands with their letters, and the priority commands with their digits.
struct ListingLetterCommand {
    int id;
    char letter;
    const char* text;
};
extern const ListingLetterCommand kListingColourCommands[11];
extern const ListingLetterCommand kListingPriorityCommands[10];

class ListingWindow;

// The workstation's form of the window: where its files come from, how a listing runs and how
// a listing file is edited.
struct ListingWindowProfile {
    ListingFileSource source;
    // Runs the listing in the output mode of the flags (all false: the printer).
    std::function<void(ListingWindow& window, const std::string& file, bool preview, bool editor, bool browser)> run;
    std::function<void(const std::string& file)> editFile;
};

class ListingWindow : public wxWindow, public WorkWindow {
public:
    ListingWindow(wxWindow* parent, ListingsHost& workspace);
    ListingWindow(wxWindow* parent, ListingWindowProfile profile);
    ~ListingWindow() override;

    bool CanClose() override;
    bool handlesCommand(int id) const override;

    // Runs a listing file of the race with the window's run flags; the runner's print control
    // is the given one (or a new one).
    void RunListing(const std::string& file, std::unique_ptr<PrtCtl> record);
    // Writes the text into the message strip, as much of it shown as the window's width holds
    // (nothing before the first painting).
    void showProgress(const std::string& text);
    const std::string& message() const { return message_; }
    // Draws the whole window into a device context of its client size.
    void drawTo(wxDC& dc);
    // The cell of an item in window pixels, empty when it is not shown.
    wxRect cellRect(int index) const;
    // The pop-up menu of the online platform.
    static wxMenu* popupMenu(int platform);
    // The smaller pop-up menu of the workstation's window.
    static wxMenu* workstationPopupMenu();

    ListingWindowModel& model() { return model_; }
    int paintCount() const { return paintCount_; }

    // The open window, or null.
    static ListingWindow* openWindow();
    // The main timer's repaint while listings are scheduled (they flash).
    static void refreshListingWindow();

    // How the interval and event pop-ups are shown (tests choose without a menu).
    std::function<void()> showIntervalMenu;
    std::function<void()> showEventMenu;
    // Asks which of the named Pellmark results races the run is for: its index, or nullopt
    // when the user cancels (tests answer without the dialog).
    std::function<std::optional<int>(const std::vector<std::string>& names)> chooseResultsRace;

    // ---- Handlers ----
    void CmPrint(wxCommandEvent&);
    void CmPreview(wxCommandEvent&);
    void CmToEditor(wxCommandEvent&);
    void CmToBrowser(wxCommandEvent&);
    void CmEditFile(wxCommandEvent&);
    void CmDeleteFile(wxCommandEvent&);
    void CmRenameFile(wxCommandEvent&);
    void CmSetColor(wxCommandEvent&);
    void CmSetPriority(wxCommandEvent&);
    void CmToggleInactive(wxCommandEvent&);
    void CmAutoRun(wxCommandEvent&);
    void CmIncrementalRun(wxCommandEvent&);
    void CmIncrementalOnline(wxCommandEvent&);
    void CmCustomToEditor(wxCommandEvent&);
    void CmCustomToFile(wxCommandEvent&);
    void CmToOnlineSystem(wxCommandEvent&);
    void CmPellmarkOnline(wxCommandEvent&);
    void CmEditVideoSettings(wxCommandEvent&);
    void CmUploadVideoSettings(wxCommandEvent&);
    void CmHelp(wxCommandEvent&);
    void CmExit(wxCommandEvent&);
    void CmCursor(wxCommandEvent&);

private:
    void Paint(wxPaintEvent&);
    void EvChar(wxKeyEvent&);
    void EvLButtonDown(wxMouseEvent&);
    void EvLButtonDblClk(wxMouseEvent&);
    void EvRButtonDown(wxMouseEvent&);
    void EvSize(wxSizeEvent&);
    void EvHScroll(wxScrollEvent&);
    // The tabs of the main window's frames took the keyboard (a click on a tab).
    void EvTabsFocused(wxFocusEvent& event);

    // The item under a point, kept inside the list.
    int hitTest(const wxPoint& point) const;
    void measure(wxDC& dc);
    void runWithFlags(bool preview, bool editor, bool browser);
    // keepSubEvents: the Pellmark sub-event chosen just before stays for this run.
    void runCurrent(bool keepSubEvents = false);
    void toOnlineSystem(bool keepSubEvents);
    // Asks for the Pellmark results race of the run; true when the user cancelled.
    bool choosePellmarkResultsRace();
    void askSubEventOfFirstEntry(bool first, const std::string& file);
    void checkMenuItems(wxMenu& menu) const;

    // Both constructors end here.
    void setUp();
    bool workstation() const { return !workspace_; }

    ListingsHost* workspace_ = nullptr;
    ListingWindowProfile profile_;
    wxWeakRef<wxWindow> tabs_;
    ListingWindowModel model_;
    wxFont font_;
    wxScrollBar* scrollBar_ = nullptr;
    int charWidth_ = 8, textHeight_ = 16, lineHeight_ = 19;
    ListingWindowModel::Grid grid_;
    int firstColumn_ = 0;
    int paintCount_ = 0;
    bool painted_ = false;
    std::string message_;
    bool preview_ = false, toEditor_ = false, toBrowser_ = false;

    wxDECLARE_EVENT_TABLE();
};
