#pragma once
// The data-entry window's commands over the race's record engine, free of any toolkit: the
// record on the screen, searching with F3, walking the record index with PageUp and
// PageDown, saving, updating, deleting and undeleting (through Enter, entry_records.h), the
// defaults, the armed switches and the status line. The window implements DataEntryView and
// turns its keys into the command ids of the response table.
//
// Files: data_entry.cpp (the command table, set-up, the status line, the armed switches, the
// small commands), data_entry_moves.cpp (the record shown and the moves through the index),
// data_entry_search.cpp (F3 and the pick lists' searches), data_entry_saving.cpp (saving,
// deleting, clearing, new records, defaults, update all), data_entry_typing.cpp (typing and
// the field keys).

#include "core/response_table.h"
#include "racedb/entry_records.h"
#include "racedb/field_typing.h"
#include "racedb/typed_entry.h"
#include "racedb/workstation_entry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RecordEngine;
struct SearchArea;

// What the commands need of the screen.
class DataEntryView {
public:
    virtual ~DataEntryView() = default;
    // The read buffer into the field controls.
    virtual void showRecord() = 0;
    // The field controls into the entry buffer.
    virtual void readControls() = 0;
    // The field whose control has the focus; null when none has it.
    virtual FieldDef* focusedField() = 0;
    virtual FieldText fieldText(FieldDef& field) = 0;
    virtual void setFieldText(FieldDef& field, const FieldText& text) = 0;
    virtual void focus(FieldDef& field) = 0;
    // The status line and the whole window are drawn again.
    virtual void statusChanged() = 0;
    virtual void repaint() = 0;
    virtual void close() = 0;
    virtual void beep() = 0;
    // The pick list under a field: the records (a database-search list) or one record of each
    // distinct value (a type-ahead list).
    virtual bool searchListOpen() = 0;
    virtual void showSearchList(FieldDef& field, const std::vector<int>& records, bool distinctValues) = 0;
    virtual void closeSearchList() = 0;
    // The armed switches' text for the main window's status bar.
    virtual void armedText(const std::string&) {}
    // A command for the main window (Listings/Reports).
    virtual void clientCommand(int) {}
    // The database browser beside the window on the record (-1: the first row), or the one
    // opened from here brought to the front.
    virtual void browse(int) {}
    // The browser opened from here follows the record the window moved to.
    virtual void syncBrowse(int) {}
};

// The mail link of a stored e-mail address: "mailto:" and the address with its trailing
// blanks removed and every character but letters, digits and "-._~@+" percent-encoded; empty
// when the text holds no at sign.
std::string mailtoLink(const std::string& stored);

class DataEntry : public CommandTarget {
public:
    enum Command {
        CM_HELP = 25021,
        CM_DELETE = 8006,
        CM_SEARCH = 24351,
        CM_SEARCH_BACK = 25103,
        CM_UPDATE = 8003,
        CM_CLEAR_FIELD_ALL = 8007,
        CM_BROWSE = 8008,
        CM_DUPLICATE = 8002,
        CM_NEXT_NUMBER = 8009,
        CM_NEW_RECORD = 8001,
        CM_SAVE = 8004,
        CM_SAVE_AND_BACKUP = 122,
        CM_ARM_DELETE = 25251,
        CM_ARM_CLEAR = 25252,
        CM_TOGGLE_F9_CLEARS = 25253,
        CM_SAVE_DEFAULTS = 25110,
        CM_UPDATE_ALL = 25104,
        CM_UNDELETE = 17145,
        CM_ESCAPE = 27,
        CM_FIRST_FIELD = 36,
        CM_FIRST_RECORD = 8010,
        CM_LAST_RECORD = 8011,
        CM_NEXT_RECORD = 8012,
        CM_PREV_RECORD = 8013,
        CM_INSTANT_PRINT = 24324,  // Paste of the tool bar
        CM_INSTANT_PRINT_A = 26001,
        CM_INSTANT_PRINT_B = 26002,
        CM_SEARCH_HINT = 25023,
        CM_REPORTS = 24509,
    };

    // On record -1 (a new entrant), 0 (the unregistered runner) or n. With a workstation's
    // profile the records are the server's (workstation_entry.h): F2, F5 and Alt+F4 only
    // say why not, and undelete, the armed switches and F11 are not answered.
    DataEntry(RecordEngine& database, DataEntryView& view, int startRecord, const EntryProfile* workstation = nullptr);
    ~DataEntry() override;

    // Once the controls exist: blank buffers, the start record (or the defaults) shown.
    void setUp();

    // Runs the command as its key does; false when the window does not answer it (or not
    // while the unregistered runner is shown).
    bool command(int id);
    const Table& responseTable() const override;

    RecordEngine& database() { return enter_.database(); }
    int currentRecord() const { return enter_.currentRecord; }
    // Whether the person may type into the record shown: always on QVServer; on a workstation
    // with the role's edit right, or its create right on a new entrant.
    bool mayType() const;
    bool newEntry() const { return newEntry_; }
    int lastSavedBib() const { return enter_.lastSavedBib; }
    std::string statusText() const;
    const std::string& message() const { return message_; }

    // Shows record n (the browser's and the results editor's messages); nothing while the
    // unregistered runner is shown.
    void showRecord(int n);
    // The search list's choice: a record (-1 none: the database-search field gets the
    // focus; -2 nothing to load).
    void applySearchPick(int pick);
    // Closing the window: a changed record may be saved first. False keeps the window open
    // on the record as typed: the question was cancelled or the record was not saved.
    [[nodiscard]] bool leaveForClose();
    // What was typed and not saved (racedb/typed_entry.h); nullopt when the screen holds the
    // record as read.
    std::optional<TypedEntry> typedEntry();
    // The typed texts back on the screen of the same record, with a line that says so, for
    // the person to save or clear; returns the texts that found no field.
    std::vector<std::string> putBackTyped(const TypedEntry& typed);

    // Typing in the focused field: the character goes in as its field takes it, then the
    // type-ahead completion or the record search of the field runs.
    void typeInto(FieldDef& field, unsigned char c);
    // The field keys (Tab, Shift+Tab, Enter, Up, Down, Left, Right, End, Backspace, Delete,
    // Insert, Alt+F7, Alt+letter) on the field.
    enum class FieldKey { Tab, BackTab, Enter, Up, Down, Left, Right, End, Backspace, Delete, Insert, DittoField };
    void fieldKey(FieldDef& field, FieldKey key);
    void altKey(FieldDef& field, char key);

    // The Enter -> Search switch of the main window: Enter in the first search field searches.
    static bool& enterToSearch();

    // Handlers of the table.
    void CmHelp();
    void CmDelete();
    void CmSearch();
    void CmSearchBack();
    void CmUpdate();
    void CmClearFieldAll();
    void CmBrowse();
    void CmDuplicate();
    void CmNextNumber();
    void CmNewRecord();
    void CmSave();
    void CmSaveAndBackup();
    void CmArmDelete();
    void CmArmClear();
    void CmToggleF9Clears();
    void CmSaveDefaults();
    void CmUpdateAll();
    void CmUndelete();
    void CmEscape();
    void focusFirstField();
    void CmFirstRecord();
    void CmLastRecord();
    void CmNextRecord();
    void CmPrevRecord();
    void CmInstantPrint();
    void CmInstantPrintLetter();
    void CmSearchHint();
    void CmReports();

private:
    void search(bool forward);
    // Leaves the record for a fresh screen; closing asks about a changed record whatever the
    // "F9 clears fields" setting says. False when the record stays as typed: the question
    // was cancelled, or its Yes could not save the record.
    [[nodiscard]] bool newRecord(bool closing);
    int save(int mode);
    // F12's save: record 0 is updated, any other record saved.
    int saveShown();
    // Stores the screen before a move to another record; false when the record was refused or
    // the question about a changed new entrant was cancelled.
    bool storeBeforeMove();
    void moveTo(int record);
    int indexPosition(const std::vector<int>& index) const;
    FieldDef* firstEnterableField();
    // The first search area of the main database (the bib's); null without one.
    SearchArea* firstSearchArea();
    void showArmed();
    void instantPrint(const std::string& templateName);
    // The status line and the window drawn again; a workstation asks the server's counts first.
    void statusChanged();
    int recordCount() const;
    // A workstation's moves: to the record the server's order gives, when it can be read.
    void moveOnServer(int step, bool last);
    // F3 on a workstation: the server searches from after the shown record, wrapping round.
    void searchOnServer(FieldDef& field, std::string text, int caret);
    bool refusedOnWorkstation(int id);
    // Whether the person may type into the field: mayType, and on a workstation's new entrant
    // without the create right only while no other field was typed into (a search's text).
    bool mayTypeInto(FieldDef& field);
    // mayTypeInto, told when not: what a key, Alt+F7 or an Alt-key macro types into the field.
    bool refusedTypingInto(FieldDef& field);
    // A new entrant shown on a workstation whose role may not create one.
    bool newEntrantWithoutRight() const;
    // A change the workstation's role may not make: the status line and bar say so, naming
    // the right it needs (Create for a new entrant, else Edit).
    void refusedByRole(bool newEntrant);
    // F7 and F9 start a new entrant: refused (and told) for a workstation's role without the
    // create right.
    bool refusedNewEntrant();
    // Type-ahead and database search: the field's keys are searched here on QVServer and by
    // the server on a workstation.
    bool searchable(const FieldDef& field) const;
    int findPrefix(FieldDef& field, const std::string& prefix);
    std::vector<int> matching(FieldDef& field, const std::string& text, bool distinct);

    Enter enter_;
    std::unique_ptr<WorkstationEntry> workstation_;
    DataEntryView& view_;
    int startRecord_;
    int lastCommand_ = 0;
    bool newEntry_ = true;
    bool searchInProgress_ = false;
    bool deleteArmed_ = false;
    bool clearArmed_ = false;
    std::string message_;
};
