#pragma once
// The data-entry window "Enter/Edit Names": the race's entry screen (an REdit per data field,
// an RStatic per label) on its background colour, the status line and the F-key band at the
// bottom, and the pick list that drops under a field. Its keys become the commands of the
// data-entry model (racedb/data_entry.h); typing goes through the model too. One window at
// a time.

#include "racedb/data_entry.h"
#include "racedb/entry_screen.h"
#include "ui/base/child.h"
#include "ui/timing/keyboard_sink.h"
#include "ui/base/work_window.h"

#include <memory>
#include <wx/weakref.h>
#include <wx/wx.h>

class DBSearch;
struct CommandProfile;

class EnterWindow : public wxWindow, public WorkWindow, public DataEntryView, public KeyboardSink {
public:
    // With a workstation's profile the records are the server's (racedb/workstation_entry.h).
    EnterWindow(wxWindow* parent, RecordEngine& database, int startRecord, const EntryProfile* workstation = nullptr);
    ~EnterWindow() override;

    // The open window; null when none is.
    static EnterWindow* current();

    DataEntry& model() { return *model_; }
    // Runs a command as its key does.
    void command(int id) { model_->command(id); }
    // Shows record n and, when asked, brings the window's frame to the front.
    void showRecordNumber(int n, bool toFront);
    DBSearch* searchList() const { return searchList_; }

    bool CanClose() override;
    bool handlesCommand(int id) const override;

    // DataEntryView
    void showRecord() override;
    void readControls() override;
    FieldDef* focusedField() override;
    FieldText fieldText(FieldDef& field) override;
    void setFieldText(FieldDef& field, const FieldText& text) override;
    void focus(FieldDef& field) override;
    void statusChanged() override;
    void repaint() override;
    void close() override;
    void beep() override;
    bool searchListOpen() override { return searchList_ != nullptr; }
    void showSearchList(FieldDef& field, const std::vector<int>& records, bool distinctValues) override;
    void closeSearchList() override;
    void armedText(const std::string& text) override;
    void clientCommand(int id) override;
    void browse(int record) override;
    void syncBrowse(int record) override;

    // KeyboardSink: the devices type into the focused field.
    void typeKey(char c) override;
    void enterKey() override;
    bool putFieldText(int fieldNumber, const std::string& text) override;
    void saveScreen() override;

    // Runs a command of the field's context menu; Send e-mail gives the stored address to the
    // desktop's mail program.
    void fieldCommand(FieldDef& field, int id);

    // The search list's choice, applied once the list's own event is through.
    void pickFromList(int pick);

private:
    void onPaint(wxPaintEvent& event);
    // "INS" or "OVR" in the main window's status bar: the typing mode of every field.
    void showInsertMode();
    // The field's context menu: the edit commands, Alt Keys, Properties and Send e-mail.
    void fieldMenu(FieldDef& field);
    void sendEmail(FieldDef& field);
    void onCharHook(wxKeyEvent& event);
    bool fieldChar(FieldDef& field, wxKeyEvent& event);
    bool fieldKeyDown(FieldDef& field, const wxKeyEvent& event);

    RecordEngine& database_;
    // A workstation's role that may create entrants but not edit them.
    bool createOnly_ = false;
    CellSize cell_;
    std::unique_ptr<DataEntry> model_;
    DBSearch* searchList_ = nullptr;
    // The field that had the focus last (the focus may be outside the program).
    FieldDef* lastFocused_ = nullptr;
    bool closing_ = false;
    // The browser F6 opened; cleared when its frame goes.
    wxWeakRef<Child> browser_;
};

// The pick list under a field: a row per record (the values of the form's database-search
// and database-view fields) or per distinct value of the field.
class DBSearch : public wxListBox {
public:
    DBSearch(EnterWindow* owner, FieldDef& field, const std::vector<int>& records, bool distinctValues,
             const wxRect& place);

    const std::vector<int>& records() const { return records_; }
    // Enter or a click: the selected row is chosen.
    void choose();

private:
    void onKey(wxKeyEvent& event);
    void move(int step);

    EnterWindow* owner_;
    FieldDef& field_;
    std::vector<int> records_;
    bool distinctValues_;
};

// Opens the data-entry window on record -1 (a new entrant), 0 (the unregistered runner) or n
// in a child frame of the main window, or shows the record in the open one. A workstation
// passes its profile. The frame it opened; null when it showed the record in the open one.
Child* openEnterWindow(wxWindow* mainFrame, int record, const EntryProfile* workstation = nullptr);
// The same as the program's profile has it: over a remote race, with the profile it fills.
Child* openEnterWindow(wxWindow* mainFrame, int record, const CommandProfile& profile);
