#pragma once
// The results editor window: one event's finish order and times as a character grid with
// the command line, the events box with its "Go" button and the count of times at the
// bottom. The work is the ResultsEditorModel's: the window paints the rows that are visible,
// hands keys, clicks, menu items and the boxes' texts to it, and carries out what it asks for
// (repaint, close, open another event, the in-place edit box, message and alignment boxes).
// A 1 s timer lets reads that arrive while the editor is open show up. UI thread.

#include "racedb/results_editor_model.h"
#include "ui/base/work_window.h"
#include "ui/base/command_ids.h"

#include <array>
#include <memory>
#include <optional>
#include <wx/wx.h>

class CellEditor;
class EditBox;
class EventResults;
class KeyButton;
class ResultsEditorDevice;

// Command ids of the results editor's menu, pop-ups, keys and controls.
enum ResultsEditorId : int {
    RE_RETURN = 13,
    RE_EXIT = 27,
    RE_UP = 38,
    RE_DOWN = 40,
    RE_GO = 999,
    RE_POPUP_INSERT = 5000,
    RE_POPUP_EDIT = 5001,
    RE_POPUP_DELETE = 5002,
    RE_SHOW_SELECTS = 8035,
    RE_SHOW_FIELDS = 8036,
    RE_IMPORT_BOTH_APPEND = 11850,
    RE_IMPORT_BOTH_REPLACE = 11851,
    RE_LOAD_TIMES = 11852,
    RE_SAVE_NUMBERS = 11853,
    RE_SAVE_TIMES = 11854,
    RE_SAVE_BOTH = 11855,
    RE_WT_SET_CLOCK = 11856,
    RE_WT_MODE_11 = 11857,
    RE_WT_MODE_10 = 11858,
    RE_WT_MODE_9 = 11859,
    RE_WT_RESEND = 11860,
    RE_LOAD_ALL_EVENTS = 11861,
    RE_WT_MODE_0 = 11862,
    RE_LOAD_BOTH = 11879,
    RE_LOAD_NUMBERS = 11905,
    RE_EXPORT_NUMBERS = 11910,
    RE_EXPORT_TIMES = 12844,
    RE_EXPORT_BOTH = 12845,
    RE_AMB_MODE_5 = 13862,
    RE_AMB_MODE_4 = 13863,
    RE_AMB_MODE_0 = 13866,
    RE_AMB_MODE_3 = 13871,
    RE_AUTO_REFRESH = 18880,
    RE_SORT_BY_TIME = 19008,
    RE_IMPORT_NUMBERS_REPLACE = 19023,
    RE_IMPORT_TIMES_APPEND = 19025,
    RE_IMPORT_TIMES_REPLACE = 19028,
    RE_EDIT_CANCELLED = 19099,
    RE_SORT_BY_BIB = commandId(40149),
    RE_IMPORT_NUMBERS_APPEND = 21846,
    RE_SCROLL_BAR = 24989,
    RE_AUTO_ALIGN = 25065,
    RE_DEBUG_MODE = 25068,
    RE_EDIT_ENTRY = 25069,
    RE_INTERPOLATE = 25073,
    RE_LISTINGS = 25076,
    RE_MERGE_MODE = 25077,
    RE_NOT_FOUND_ADDED = 25078,
    RE_SELECT_TIMING = 25083,
    RE_CHAMPIONCHIP_COMMAND = 25089,
    RE_LOAD_CHIP_FILE = 25253,
    RE_CC_MODE_1 = 26101,
    RE_CC_MODE_2 = 26103,
    RE_CC_MODE_4 = 26105,
    RE_CC_MODE_3 = 26106,
    RE_CC_MODE_5 = 26107,
    RE_CC_MODE_0 = 26116,
    RE_RESULTS_EDITOR_DATABASE_ENTER = 25020,
    RE_RESULTS_EDITOR_DATABASE_BROWSE = 25282,
};

// What the editor asks of the main window that opened it. QVServer's Workspace and QVClient's
// main window each give one; the editor owns it.
class ResultsEditorHost {
public:
    virtual ~ResultsEditorHost() = default;
    // The data-entry window on a record (-1: a new entrant).
    virtual void openEntry(int record) = 0;
    // The main window's Listings and Results commands.
    virtual void listings() = 0;
    virtual void results() = 0;
    // Opens event `position`'s results in window slot `slot` once this editor is gone.
    virtual void openResultsLater(int slot, int position) = 0;
    // The grid painted with this many character columns and rows.
    virtual void painted(int /*columns*/, int /*rows*/) {}
    // True while the refresh must do nothing (a box of the program is open).
    virtual bool refreshHeld() { return false; }
    // The refresh could not read the event's counts: the link to the results is lost.
    virtual void countsLost() {}
    // False for a command the user may not run (greyed).
    virtual bool allows(int /*id*/) { return true; }
};

class ResultsEditorWindow : public wxWindow, public WorkWindow {
public:
    ResultsEditorWindow(wxWindow* parent, std::unique_ptr<ResultsEditorHost> host, EventResults& event,
                        int cascadeIndex, ResultsEditorProfile profile = {});
    ~ResultsEditorWindow() override;

    // After the frame is placed: false (after the message) when the editor cannot edit and
    // its frame must close.
    bool setup();

    bool CanClose() override;
    bool handlesCommand(int id) const override;
    // The race closes under the editor: it keeps its cursor and mode in the event, stops its
    // timer and touches the event no more (its frame is destroyed later).
    void raceClosing();

    ResultsEditorModel& model() { return *model_; }
    EditBox* commandLine() const { return commandLine_; }
    CellEditor* cellEditor() const { return cell_; }
    wxComboBox* eventsBox() const { return events_; }
    wxTextCtrl* countBox() const { return count_; }
    // Rows of the grid the last painting showed, and the client size it painted.
    int paintedRows() const { return paintedRows_; }
    wxSize paintedSize() const { return paintedSize_; }
    // How often the window has painted.
    int paintings() const { return paintings_; }
    // The rows the last painting showed.
    std::vector<EditorRow> shownRows() const { return grid_ ? grid_->rows : std::vector<EditorRow>(); }
    // The status lines and the waiting places' line the last painting showed, under the rows.
    std::vector<std::string> shownStatus() const { return grid_ ? grid_->status : std::vector<std::string>(); }
    std::string shownWaits() const { return grid_ ? grid_->waits : std::string(); }
    // The character cell of the grid in pixels.
    wxSize cellSize() const { return {cw_, ch_}; }
    // Repaints with what the event holds now.
    void repaint();
    // Paints into the device context what the event holds now (also for the benchmark).
    void paintOn(wxDC& dc);

private:
    // Paints what the last read of the event found, reading again when it is stale.
    void paintGrid(wxDC& dc);
    void Paint(wxPaintEvent& event);
    void EvSize(wxSizeEvent& event);
    void EvSetFocus(wxFocusEvent& event);
    void EvCharHook(wxKeyEvent& event);
    void EvChar(wxKeyEvent& event);
    void EvLButtonDown(wxMouseEvent& event);
    void EvLButtonDblClk(wxMouseEvent& event);
    void EvRButtonDown(wxMouseEvent& event);
    void EvMouseWheel(wxMouseEvent& event);
    void EvScroll(wxScrollEvent& event);
    void EvTimer(wxTimerEvent& event);
    void CmMenu(wxCommandEvent& event);
    void CmGo(wxCommandEvent& event);
    void CeMenu(wxUpdateUIEvent& ce);
    void CePrint(wxUpdateUIEvent& ce);

    // Runs a model command with the boxes' texts handed over first, then carries out its action.
    void run(EditorCommand command, int argument = 0);
    void apply(const EditorAction& action);
    // Hands the command line's and the in-place box's texts to the model.
    void syncTexts();
    void openCellEditor();
    void closeCellEditor();
    void placeControls();
    // The character cell of a pixel of the client area.
    int cellColumn(int x) const;
    int cellRow(int y) const;
    // The box that takes what is typed: the cell being edited, else the command line.
    wxWindow* typingBox() const;
    void focusBox();
    // Shows the edit mode in the frame's title.
    void showMode();
    std::optional<std::string> chooseFile(EditorFileKind kind, bool save, const std::string& initial);
    std::optional<std::vector<std::string>> chooseChipFiles(const std::string& initial);

    std::unique_ptr<ResultsEditorHost> host_;
    EventResults& event_;
    std::unique_ptr<ResultsEditorDevice> device_;  // outlives the model that uses it
    std::unique_ptr<ResultsEditorModel> model_;
    wxFont font_;
    wxFont keyBarFont_;  // Arial at the system font's height
    int cw_ = 8, ch_ = 16;
    int paintedRows_ = 0;
    // The band of the command line, the event list, Go and the count box, above the key bar:
    // its top and height (placeControls).
    int bandTop_ = 0, bandHeight_ = 0;
    wxSize paintedSize_;
    // What the last paint read of the event; stale once the window asks for a repaint.
    struct PaintedGrid {
        EditorLayout layout;
        std::vector<EditorRow> rows;
        std::vector<std::string> status;  // the status lines, each in a row of its own under the list
        std::array<int, 3> scroll;
        std::array<int, 3> place;  // the model's top row, cursor and mode it was read at
        std::string newBelow;      // "N new below (Ctrl+End)", or empty
        std::string waits;         // the places that wait for a time, in a row of its own; or empty
    };
    std::optional<PaintedGrid> grid_;
    bool gridStale_ = true;
    int paintings_ = 0;
    EditBox* commandLine_ = nullptr;
    CellEditor* cell_ = nullptr;
    wxScrollBar* scroll_ = nullptr;
    wxComboBox* events_ = nullptr;
    KeyButton* go_ = nullptr;
    wxTextCtrl* count_ = nullptr;
    wxTimer refresh_;
    bool detached_ = false;                       // the event is gone
    std::array<int, 3> scrollShown_{-1, -1, -1};  // position, range, page of the scroll bar
    std::string countShown_ = "-";                // the count box's text
    wxSize keyBarExtent_;
    wxString caption_;  // the frame's title without the mode

    wxDECLARE_EVENT_TABLE();
};
