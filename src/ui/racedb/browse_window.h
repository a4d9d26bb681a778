#pragma once
// The database browser: the records of a list as a character grid, one row per record and
// one column per data field, with the record numbers in a band on the left, sort buttons
// over the search fields, a search box with its column chooser, an in-place edit of one
// field and the printed list. The work is the BrowseModel's; this window paints the visible
// rows and turns keys and clicks into its calls. UI thread.

#include "racedb/browse_model.h"
#include "ui/racedb/browse_profile.h"
#include "ui/base/work_window.h"

class CellEditor;
class EditBox;

#include <array>
#include <functional>
#include <memory>
#include <vector>
#include <wx/wx.h>

class BrowseWindow : public wxWindow, public WorkWindow {
public:
    // Over a copy of the records, or the whole database when none are given; the cursor on
    // the start record's row (the first row when it is negative or not listed). The records
    // come through the installed records seam.
    BrowseWindow(wxWindow* parent, BrowseProfile profile, const std::vector<int>* records, int startRecord);
    ~BrowseWindow() override;

    bool handlesCommand(int id) const override;

    BrowseModel& model() { return model_; }
    bool deleteArmed() const { return deleteArmed_; }
    // The in-place edit box, null when none is open.
    CellEditor* cellEditor() const { return editor_; }
    EditBox* searchBox() const { return search_; }
    wxComboBox* columnChooser() const { return chooser_; }
    // Rows of the grid the window has room for.
    int visibleRows() const;
    // The width of a character cell of the grid, in pixels.
    int cellWidth() const;
    // The line of the footer's texts (the record count and the keys), under the controls.
    wxRect footerTextArea() const;
    // Opens the in-place edit on the cursor row over the character column (what a right
    // click and "Edit field" do).
    void editFieldAt(int column);
    // Prints the list through the print dialog to the printer (or the "Print to file" PDF),
    // a page for every 98 records.
    void print();
    // The data-entry window moved to the record: the cursor goes to its row.
    void followRecord(int record);

private:
    void Paint(wxPaintEvent& event);
    void EvSize(wxSizeEvent& event);
    void EvCharHook(wxKeyEvent& event);
    void EvLButtonDown(wxMouseEvent& event);
    void EvLButtonDblClk(wxMouseEvent& event);
    void EvRButtonDown(wxMouseEvent& event);
    void EvMouseWheel(wxMouseEvent& event);
    void EvScroll(wxScrollEvent& event);
    void CmPrint(wxCommandEvent&);
    void CePrint(wxUpdateUIEvent& ce);
    void CmEditField(wxCommandEvent&);
    void CmEditEntry(wxCommandEvent&);
    void CmDelete(wxCommandEvent&);
    void CeEdit(wxUpdateUIEvent& ce);
    void CeDelete(wxUpdateUIEvent& ce);
    void CmSortByRecord(wxCommandEvent&);
    void CmSortByColumn(wxCommandEvent& event);
    void CmChooseColumn(wxCommandEvent&);
    // Enter, Up, Down and Esc of the in-place edit and Enter of the search box.
    void CmBoxKey(wxCommandEvent& event);

    // Handles a key of the browser's table; false for one it does not answer.
    bool key(int code, bool control, bool alt);
    void makeControls();
    void makeHeaderButtons();
    // Stores or refuses an open edit, as Enter does, and closes it.
    void closingStep();
    // Commits the open edit; the cursor moves one row down and the edit opens there again.
    void commitEdit();
    void discardEdit();
    void runSearch();
    void deleteAtCursor();
    void editEntry();
    void close();
    int rowAt(int y) const;
    void moved();
    // The record at the cursor to the open data-entry window.
    void notifyEntry();

    BrowseProfile profile_;
    RecordStore& store_;
    BrowseModel model_;
    bool deleteArmed_ = false;
    int firstField_ = 0;  // data fields scrolled off to the left
    int clickColumn_ = 0;
    int pageStep_ = 1;

    wxScrollBar* vertical_ = nullptr;
    std::array<int, 3> barShown_{-1, -1, -1};  // position, page and range the bar was last given
    wxScrollBar* horizontal_ = nullptr;
    wxButton* recordButton_ = nullptr;
    std::vector<wxButton*> headerButtons_;
    EditBox* search_ = nullptr;
    wxComboBox* chooser_ = nullptr;
    CellEditor* editor_ = nullptr;
    int editRecord_ = -1;
    int editColumn_ = -1;

    wxDECLARE_EVENT_TABLE();
};
