#pragma once
// The results editor's model: one event's finish order and times as the editor shows and
// changes them. It keeps the cursor, the top row, the edit mode, the in-place edit and the
// undo of the last delete; interprets typed lines and the editor's commands; and hands the
// window the texts of the visible rows. The window paints from it and forwards keys, clicks
// and the texts of its boxes. No window code here: questions go to the UI host (ui_host.h),
// alignment questions and file choices to the callbacks below.
//
// Files: results_editor_model.cpp (set-up, state, cursor and modes, the in-place edit,
// refresh), results_editor_rows.cpp (the texts and rows the window paints, status lines),
// results_editor_commands.cpp (the key table and the commands), results_editor_alignment.cpp
// (auto-alignment and interpolation), results_editor_mouse.cpp (clicks, wheel, scroll bar),
// results_editor_entry.cpp (typed lines), results_editor_files.cpp (files, imports, sorts).
// UI thread only; every change of the event goes through its lock and raises its change bits.

#include "racedb/editor_line.h"
#include "racedb/results_alignment.h"
#include "racedb/results_store_interface.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class EventResults;
class ResultsEditorDevice;

// The editor's commands; the window maps its keys, menu items and buttons to these.
enum class EditorCommand {
    Return,  // Enter: the typed line or the in-place edit's text
    Exit,    // Esc, "Exit event"
    Home,    // cancel the edit
    Up,
    Down,
    PageUp,
    PageDown,
    First,              // Ctrl+Home
    Last,               // Ctrl+End
    ModeBibs,           // F3
    ModeTimes,          // F4
    ModeBoth,           // F5
    ShowSelects,        // F6
    ShowFields,         // F7
    Delete,             // F2
    ArmDelete,          // Ctrl+F2
    UndoDelete,         // Ctrl+Z: the last deletion, or the last entry typed inside the list
    EraseFromCursor,    // Alt+F2
    Edit,               // Ctrl+E: the in-place edit
    Insert,             // Ctrl+Enter
    EditCancelled,      // Esc in the in-place edit box
    MoveUp,             // Alt+Up
    MoveDown,           // Alt+Down
    SortByBib,          // Alt+B
    SortByTime,         // Alt+T
    AutoAlign,          // Alt+A
    Interpolate,        // Alt+I
    SelectTiming,       // Alt+S
    MergeMode,          // Alt+M
    NotFoundAdded,      // Alt+N
    ContinuousResults,  // Alt+C
    InstantResult,      // Ctrl+P
    AutoRefresh,        // "Auto Refresh"
    DebugMode,          // Alt+D
    EditEntry,          // Alt+E
    Listings,           // Alt+L
    Results,            // "Results" of the frame
    Help,               // F1
    GotoEvent,          // Alt+0..Alt+9 (argument: the event number) and "Go" (the choice + 1)
    Save,               // F10, F12
    SaveNumbers,
    SaveTimes,
    SaveBoth,
    SaveAsciiBibs,
    LoadNumbers,
    LoadTimes,
    LoadBoth,
    LoadBothF9,  // F9
    LoadAllEvents,
    ExportNumbers,
    ExportTimes,
    ExportBoth,
    ImportNumbersAppend,
    ImportNumbersReplace,  // Alt+F9
    ImportTimesAppend,
    ImportTimesReplace,
    ImportBothAppend,
    ImportBothReplace,
    LoadChipFile,         // Ctrl+F9
    ChampionChipCommand,  // Alt+Y
    ChipAutoLoad,         // toggles "ChampionChip auto-load"
    ChipMode,             // argument: the chip mode 0, 3, 4 or 5 (the window sets the process-wide one)
    DeviceMode,           // argument: the bound row's device mode
    WtResend,             // "Resend data"
    WtSetClock,           // "Set WT clock"
};

// Keys as the window reports them.
enum class EditorKey {
    None,
    Enter,
    Esc,
    Home,
    End,
    Up,
    Down,
    PageUp,
    PageDown,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Letter,  // with `letter` 'A'..'Z'
    Digit,   // with `digit` 0..9
};

struct EditorKeyPress {
    EditorKey key = EditorKey::None;
    bool ctrl = false, alt = false, shift = false;
    char letter = 0;
    int digit = 0;
};

struct EditorCommandCall {
    EditorCommand command;
    int argument = 0;
};

// The editor's key table; nullopt for a key it does not take.
std::optional<EditorCommandCall> editorCommandForKey(const EditorKeyPress& key);

// Where a file dialog is asked for.
enum class EditorFileKind { Numbers, Times, Both };

// What the window must do after a command, a line, a click or a refresh.
struct EditorAction {
    bool repaint = false;
    bool close = false;               // the editor closes itself
    int openEvent = 0;                // then open this event (1-based, the client's numbering)
    std::optional<int> openEntry;     // the data-entry window on this record (-1: a new entrant)
    bool listings = false;            // the client's Listings command
    bool results = false;             // the master window's Results command
    int helpTopic = 0;                // show this help topic
    std::optional<bool> debugWindow;  // show (true) or close (false) the serial-debug window
    bool clearDebugWindow = false;    // clear the serial-debug window's text
    bool openInPlaceEdit = false;     // lay the in-place edit box over inPlaceEdit()
    bool closeInPlaceEdit = false;    // remove the in-place edit box
    bool beep = false;                // a warning beep
    bool siren = false;               // play the siren sound
    // Print the instant result (template "INSTRES") of this place and record.
    std::optional<std::pair<int, int>> instantPrint;
    // The text the command line shows afterwards (unset: unchanged).
    std::optional<std::string> commandLine;
};

// The pop-up menu a right click opens (none, bibs, times, both).
enum class EditorPopup { None, Bibs, Times, Both };

// The in-place edit box: where it lies in character cells and what it holds.
struct EditorInPlaceEdit {
    bool open = false;
    bool inserting = false;  // over a placeholder row
    int screenRow = 0;       // 1 = the first row under the titles
    int column = 0;
    int widthCells = 0;
    bool tall = false;  // 1.5 rows high instead of 1
    int textLimit = 0;
    std::string text;
};

// One visible row.
struct EditorRow {
    int place = 0;
    std::string placeText;   // "%5u:"
    std::string bibText;     // blanks past the finishers
    std::string timeText;    // blanks past the times
    std::string selectText;  // the select event's time (empty when not shown)
    std::string fieldsText;  // the further search fields (empty when not shown)
    bool placeHighlight = false, bibHighlight = false, timeHighlight = false;
    bool selectHighlight = false, fieldsHighlight = false;
};

// Column starts in character cells, the titles and the count box.
struct EditorLayout {
    int bibColumn = 7;
    int timeColumn = 0;
    int selectColumn = 0;
    int fieldsColumn = 0;
    int timeWidth = 11;
    bool showSelectColumn = false;
    std::vector<std::pair<int, std::string>> titles;  // column, text
    std::string countText;                            // "%6d" of the time count
};

// The callbacks of questions that are no plain message box.
struct EditorCallbacks {
    AlignAsk align;  // alignment questions; unset answers Cancel
    // The open (save false) or save dialog of a kind with its remembered name; nullopt: cancelled.
    std::function<std::optional<std::string>(EditorFileKind kind, bool save, const std::string& initial)> chooseFile;
    // The chip-file dialog (several files); nullopt: cancelled.
    std::function<std::optional<std::vector<std::string>>(const std::string& initial)> chooseChipFiles;
    // Shows the alignment (cursor, highlighted range, select row) before a question.
    std::function<void()> showAlignment;
};

// What a program's editor does differently from QVServer's (the default). The workstation
// keeps the results on the server: it refuses the sorts and interpolation, saves and loads
// one event at a time and keeps no copy of a deleted entry.
struct ResultsEditorProfile {
    bool sorts = true;                 // false: Alt+T and Alt+B only say that the server sorts
    bool interpolates = true;          // false: Alt+I only shows the select column
    bool savesAllEvents = true;        // false: F10 and "Both" save this event through its store
    bool loadsAllEvents = true;        // false: "Load All Events" is grey and says it is QVServer's
    bool undoesDeletes = true;         // false: Ctrl+Z does nothing
    bool deleteWarningSetting = true;  // false: the delete warning always starts on
    bool lowTimeAsks = true;           // false: a time below the previous one only warns
    bool failedSearchStays = true;     // false: a failed name search goes to the last finisher
    bool importsFilter = true;         // false: imports keep times outside the window and duplicates
    bool rangeSearchData = false;      // true: further fields' keys come by place range from the store
    bool refreshFollowsCounts = true;  // false: each tick asks the event whether its counts changed
    bool pastePrintsResult = false;    // true: Paste prints the entry at the cursor ("INSTRES")
    bool ctrlPPrintsResult = true;     // false: the editor does not take Ctrl+P
};

// The workstation's profile.
ResultsEditorProfile workstationEditorProfile();

class ResultsEditorModel {
public:
    // Opens on the event: mode and cursor from the preferences and the event's memory. The
    // event and the callbacks outlive the model.
    ResultsEditorModel(EventResults& event, int cascadeIndex, EditorCallbacks callbacks = {},
                       ResultsEditorProfile profile = {});
    ~ResultsEditorModel();
    ResultsEditorModel(const ResultsEditorModel&) = delete;
    ResultsEditorModel& operator=(const ResultsEditorModel&) = delete;

    // Window set-up: false (after the message) when the database has no search field and the
    // editor must close. Marks the event's editor open and records its counts.
    bool setup();
    // Closing: remembers the cursor and mode in the event and clears its editor-open mark.
    void closing();

    EventResults& event() { return event_; }
    int cascadeIndex() const { return cascadeIndex_; }

    // The device row bound to the editor (not owned; null for none).
    void bindDevice(ResultsEditorDevice* device) { device_ = device; }
    ResultsEditorDevice* device() const { return device_; }

    // ---- State ----
    int mode() const { return mode_; }
    // What a mode lets typed lines change, as the window's title shows it.
    static const char* modeText(int mode);
    int cursor() const { return cursor_; }
    int top() const { return top_; }
    int lastIndex();
    bool deleteArmed() const { return deleteArmed_; }
    bool debugMode() const { return debugMode_; }
    bool aligning() const { return aligning_; }
    const EditorInPlaceEdit& inPlaceEdit() const { return edit_; }
    int pendingInsertion() const { return pendingInsertion_; }
    int keyLength() const { return keyLength_; }

    // ---- Painting ----
    // Sets the rows the window shows (page step = 90 % of them), clamps the cursor to the
    // counts and the mode and scrolls the top row to it.
    void setVisibleRows(int rows);
    int visibleRows() const { return visibleRows_; }
    int pageStep() const { return pageStep_; }
    void clampCursor();
    EditorLayout layout(int columns);
    // The rows top .. top + count - 1 (0-based), also past the counts; reads only those.
    std::vector<EditorRow> rows(int top, int count, int columns);
    // The status lines, top first; the one-shot message is taken with them.
    std::vector<std::string> statusLines();
    // "Place 17 (230) waits for a time: 10 reads went past it" (or where several wait), empty
    // when no place waits behind a read. The window gives it a row of its own below the rows.
    std::string waitsLine();
    std::string takeMessage();
    // "F2: Delete   F3: Numbers ..."
    static const char* keyBarText();
    // The scroll bar: range 0 .. scrollMaximum(), position the cursor.
    int scrollMaximum();

    // ---- Input ----
    EditorAction command(EditorCommand command, int argument = 0);
    EditorAction command(const EditorCommandCall& call) { return command(call.command, call.argument); }
    // The key table, then command(); nullopt when the key is not the editor's.
    std::optional<EditorAction> key(const EditorKeyPress& key);
    // The texts of the command line and of the in-place edit box as the user left them.
    void setCommandLineText(std::string text);
    void setInPlaceText(std::string text);
    const std::string& commandLineText() const { return commandLine_; }
    // Headless driver: types a line into the command line and presses Enter.
    EditorAction typeLine(const std::string& line);

    // Mouse, in character cells of the client area (row 0 is the title bar).
    EditorAction leftClick(int row, int column);
    EditorAction doubleClick(int row, int column);
    EditorPopup rightClick(int row, int column);
    EditorAction wheel(bool awayFromUser);
    EditorAction scrollTo(int position);

    // The 1 s refresh; true when the window must repaint. Whatever "Auto refresh" says, the
    // rows and the count follow the event: a change of its counts since the rows were last
    // read repaints. A cursor left on the append row stays on it as finishers arrive (typed
    // entries then append), and the rows scroll with it. With "Auto refresh" on and no cell
    // being edited anywhere, the cursor also goes to the append row of the mode.
    bool refreshTick();
    // True while the cursor follows the append row.
    bool followsEnd() const { return followsEnd_; }
    // The entries that arrived below the rows last shown since the timer scrolled away from
    // the end; 0 once the end is in view again.
    int newBelow();
    // "N new below (Ctrl+End)" while there are, else empty.
    std::string newBelowMark();
    // What the last entry typed inside the list did (where it went, what moved), shown until
    // the next line; empty when the last line appended.
    const std::string& insertionNote() const { return insertionNote_; }
    // What the last reload of the result files kept (F9, Load), shown among the status lines
    // until the next command: the general status pane is rewritten by others (the server's
    // connection text) within a second.
    const std::string& reloadNote() const { return reloadNote_; }
    // True once a refresh found that the counts could not be read (the link is lost).
    bool countsLost() const { return countsLost_; }
    const ResultsEditorProfile& profile() const { return profile_; }

    // The select event shown in the select column, or null.
    EventResults* selectEvent();

    // The labels of the search fields, the bib's first, for the column titles.
    void setSearchFieldLabels(std::vector<std::string> labels);

    // The remembered file names of the kinds (process-wide, at most 127 characters).
    static std::string& fileName(EditorFileKind kind);
    // The ChampionChip command text sent last (at most 45 characters).
    static std::string& chipCommandText();

private:
    friend struct ResultsEditorLines;
    friend struct ResultsEditorFiles;
    friend struct ResultsEditorCursorMove;

    // The last deletion (put back by Ctrl+Z), or the last entry typed inside the list (taken
    // out again by Ctrl+Z).
    struct Undo {
        int place = -1;
        std::optional<int> bib, time;
        bool insertion = false;
        bool whole = false;  // the whole place went, with its flags
        unsigned flags = 0;
        ResultsStore::SeenPlace before, after;  // its neighbours as the timer saw them at F2
        std::string shownBib, beforeBib, afterBib;  // the bibs at the place and its neighbours
    };

    EditorAction runCommand(EditorCommand command, int argument);
    void cancelEdit();
    void openEdit(bool inserting);
    void insertPlaceholder();
    EditorAction fileCommand(EditorCommand command);
    void closeEditBox();
    void recordCounts();
    bool modeKeysLocked() const;
    void setMode(int mode);
    void moveDown(EditorAction& action);
    void moveUp(EditorAction& action);
    void deleteAtCursor();
    void undoDelete();
    // Why the deleted entry (its halves) found no place between its neighbours: where they
    // stand now, or that they are gone.
    std::string putBackMovedText(const Undo& undo, unsigned halves);
    void undoInsertion();
    // The row a typed entry appends at in the present mode.
    int appendRow();
    // Moves a cursor that follows the append row to where that row is now.
    void followEnd();
    // Whether the cursor follows the append row, after a command, line or click moved it.
    void noteCursor();
    void eraseFromCursor();
    void moveRow(bool down);
    void warning(const std::string& text);
    // Says why a change of one list was refused at a place (a together place would come apart)
    // and how to make it (F5).
    void refused(const std::string& what, int place);
    // " (bib)" of the runner at a place, or empty.
    std::string placeBib(int place);
    // The bib of the runner at a place, or empty.
    std::string bibAt(int place);
    void info(const std::string& text);
    EditorAction returnKey();
    EditorAction returnLine(bool& repaint);
    EditorAction runAlignment(bool interpolate);
    EditorAction instantResult();
    EditorAction editEntry();
    EditorAction deviceCommand(EditorCommand command, int argument);
    // The counts, from the ones the event last fetched while a refresh or the set-up holds
    // them (on a workstation each other ask is a round trip to the server).
    int finishers();
    int times();
    // Answers finishers() and times() from the counts the event fetched, until it ends.
    class CountsHeld;
    // Answers them from one asking of both counts, until it ends.
    class CountsAsked;
    // True when the place holds a runner and its time is 0 (no time yet).
    bool waitsForTime(int place);
    // What a place showed: its runner and its time, none past the lists.
    using SeenPlace = ResultsStore::SeenPlace;
    // The place as the rows last painted showed it; nullopt when it was not among them.
    std::optional<SeenPlace> paintedPlace(int place) const;
    // The place as the event holds it now.
    SeenPlace placeNow(int place);
    // What the timer sees at a place: as last painted, else as it is now. An edit fixes it
    // when its key is pressed, before any box.
    SeenPlace seenAt(int place);
    // What the timer saw at the places, each as seenAt says.
    std::vector<SeenPlace> seenPlaces(const std::vector<int>& places);
    // Says why a block change (a block command, Alt+Up, Alt+Down) was not made, `what` naming
    // it; false when it was made.
    bool blockNotMade(const std::string& what, const ResultsStore::BlockChange& change,
                      const ResultsStore::BlockDone& done);
    // The counts the rows last painted showed, else the counts now.
    std::pair<int, int> seenCounts();
    // Says that a place changed since it was shown, and what the timer does now.
    void placeChanged(int place, const std::string& then);
    // A select-timing event with the internal timer running: each runner typed takes the
    // timer's time with him, as one entry.
    bool stampsTimes();
    // Where a line typed now at the cursor goes (the parts are filled in by the line): fixed
    // when Enter is pressed, before any box, from what the timer saw.
    ResultsStore::EditorEntry entryAtCursor(bool fromEdit);

    EventResults& event_;
    int cascadeIndex_;
    EditorCallbacks callbacks_;
    ResultsEditorProfile profile_;
    ResultsEditorDevice* device_ = nullptr;
    bool countsLost_ = false;

    int mode_ = kEditBibs;
    int cursor_ = 60000;
    int top_ = 0;
    int visibleRows_ = 20;
    int pageStep_ = 18;
    int keyLength_ = 0;
    EditorInPlaceEdit edit_;
    int pendingInsertion_ = 0;
    unsigned pendingHalves_ = 0;  // the halves the placeholder took (kPlaceRunners, kPlaceTimes)
    std::string commandLine_;
    int previousTime_ = 0;
    bool deleteArmed_ = false;
    Undo undo_;
    bool entryAdded_ = false;
    std::string message_;
    bool aligning_ = false;
    int alignFirst_ = 0, alignLast_ = 0, alignSelectRow_ = -1;
    bool debugMode_ = false;
    bool setCellFlag_ = false;
    int bibField_ = 0;                               // the first search field
    std::vector<std::pair<int, int>> searchFields_;  // field, search length: the search fields after the bib
    std::vector<std::string> labels_;
    int shownFinishers_ = -1, shownTimes_ = -1;  // the counts when the rows were last read
    // The rows last painted, while nothing changed them: the first row and each row's runner
    // and time (none past the lists). What a line typed at the cursor names.
    struct Painted {
        int top = 0;
        std::vector<SeenPlace> places;
        int finishers = 0, times = 0;
    };
    std::optional<Painted> painted_;
    SeenPlace editSeen_;     // the in-place edit's place as the edit opened on it
    bool keepsEnd_ = false;  // the command left the cursor on the end row (Ctrl+End, a line stored there)
    bool lineRefused_ = false;  // the last line was kept in the command line, not stored
    std::optional<std::pair<int, int>> heldCounts_;  // finishers and times, while CountsHeld
    bool followsEnd_ = false;
    int seenLast_ = -1;  // the last index when the end was last in view
    std::string insertionNote_;
    std::string reloadNote_;
};

// Answers finishers() and times() from one asking of both counts, until it ends; within one
// that holds them already, from those.
class ResultsEditorModel::CountsAsked {
public:
    explicit CountsAsked(ResultsEditorModel& model);
    ~CountsAsked();
    CountsAsked(const CountsAsked&) = delete;
    CountsAsked& operator=(const CountsAsked&) = delete;

private:
    ResultsEditorModel& model_;
    bool asked_;
};

// Where "Load All Events" is not the program's (a workstation reloads one event at a time, on
// the server): its menu item's label, grey, and what the command says if it comes.
inline constexpr const char* kLoadAllEventsElsewhereLabel = "Load All Events (on QVServer only)";
inline constexpr const char* kLoadAllEventsElsewhere =
    "Load All Events reloads every event on QVServer only.\nHere F9 reloads this event from the server's files.";

// Characters of a typed bib.
inline constexpr size_t kEditorBibLimit = 23;

// The search fields looked for among field numbers 1 .. this.
inline constexpr int kEditorFieldScan = 256;

// A time as the editor shows it: "HH:MM:SS.01" (fractional) or "HH:MM:SS"; negative shows 0.
std::string editorTimeText(int time, bool fractional);
// What a place that waits for a time shows in the time column: "--:--:--" (.--).
std::string editorWaitingTimeText(bool fractional);
// The width of that text under the "Fractional times" preference.
int editorTimeWidth();

// What a refused edit says of a place that another desk or a read changed after the timer saw it.
std::string placeChangedText(int place);

// The text of an alignment question and whether it shows Insert and Skip.
std::string alignQuestionText(const AlignQuestion& question, bool fractional);
std::pair<bool, bool> alignQuestionButtons(const AlignQuestion& question);
// What a NotMade question tells: which repair was not made, why, and what to do instead.
std::string alignNotMadeText(const AlignQuestion& question);

// A typed bib or import line as the first search field holds it: leading zeros blanked (the
// last character stays), right-justified to the key length; empty when it does not fit.
std::string editorBibKey(std::string_view text, int keyLength);
