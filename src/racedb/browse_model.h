#pragma once
// The database browser's model: a list of record numbers shown as a grid of the race's data
// fields, with a cursor, column sorts, searches, the @swap command, in-place edits of one
// field, deletions and the printed list. It reaches the records only through the records
// seam, so the same model serves the local data file and a workstation's server link; the
// browser window paints what it reads here. UI thread.

#include "racedb/record_store.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct FieldDef;

// One data field of the form as the browser shows it.
struct BrowseColumn {
    std::string name;  // the field's label ("" when it has none)
    int offset = 0;    // in a record image
    int length = 0;
    int fieldNumber = 0;  // entry number (the key of its search area)
    int keyLength = 0;    // length of its search keys
    bool search = false;
    bool unique = false;
    bool rightJustified = false;
    bool tracked = false;      // changes stamp the record as modified (online-mapped)
    std::string templateText;  // "" when none

    std::string_view valueIn(std::string_view image) const;
};

// The data fields of a form in layout order.
std::vector<BrowseColumn> browseColumns(const FieldDef* form);

class BrowseModel {
public:
    // Sort directions shared by every browser, ascending at start; each flips after use.
    static bool recordOrderDescending;
    static bool columnOrderDescending;

    BrowseModel(RecordStore& store, std::vector<BrowseColumn> columns);

    // The list becomes a copy of the records, or the record index of the whole database when
    // none are given. The cursor goes to the start record's row, the first row when it is
    // negative or not listed.
    [[nodiscard]] RecordStatus open(const std::vector<int>* records, int startRecord);

    const std::vector<BrowseColumn>& columns() const { return columns_; }
    const std::vector<int>& records() const { return records_; }
    int count() const { return static_cast<int>(records_.size()); }
    int cursor() const { return cursor_; }
    void setCursor(int position) { cursor_ = position; }
    int top() const { return top_; }
    // The record on the cursor's row; -1 when the list is empty.
    int recordAtCursor() const;
    // The first position that holds the record; 0 when it is negative or not listed.
    int positionOf(int record) const;

    // Keeps the cursor inside the list and the top row such that the cursor shows among
    // `visible` rows.
    void scroll(int visible);
    // The records of the rows from the top row on (at most `visible`), each with its image,
    // read together (readMany); none when one cannot be read.
    [[nodiscard]] RecordStatus readRows(int visible, std::vector<std::pair<int, std::string>>& rows);

    // Entries of the search-column chooser: "Record", then the name of every search field in
    // layout order (" " for one without a name).
    std::vector<std::string> searchChoices() const;
    // The column index of the chooser's entry (>= 1); -1 when there is none.
    int columnOfChoice(int choice) const;

    // Sorts by record number; the cursor keeps its place. Returns the chooser entry to show
    // afterwards (0 after a column sort, else -1 for no change).
    int sortByRecord();
    // Sorts by the column's keys, blank keys last either way; cursor to the first row.
    // Returns the chooser entry of the column, -1 when it is no search field.
    int sortByColumn(int column);

    // Enter in the search box: "@swap bib1 bib2 [n]", or a search from the row after the
    // cursor in the chooser's column (0: a record number). Reports what it did not find.
    // True when the search box is to be emptied (the text was a command).
    bool search(std::string text, int choice);
    // Exchanges the entrants of two bibs: each record keeps its bib and the `count` - 1
    // fields after it, and takes the other's remaining fields. False when nothing changed.
    bool swapBibs(std::string_view arguments);

    enum class EditResult { Ok, NotUnique, Failed };
    // Stores the typed text as the column's value of the record (padded, right-justified
    // when the field is). A duplicate of a unique search field is refused with a warning.
    EditResult commitEdit(int record, int column, std::string_view typed);
    // Runs after an edit's value went into the record image and before it is written (ages
    // from birth dates, the modification stamp); trackedChanged when a tracked field changed.
    std::function<void(int record, std::string& image, bool trackedChanged)> completeEdit;

    // F2: deletes the record on the cursor's row (asking first unless armed); the row leaves
    // the list and the cursor shows the next record. True when a record was deleted.
    bool deleteAtCursor(bool armed);
    // Ctrl+PageDown: the cursor to the last row before the first row with a blank bib.
    void lastKeyedRow();

    // The printed list: on every page of `linesPerPage` lines the heading, a blank line and
    // the rows of the records (number + 1, then every field), all records of the list.
    [[nodiscard]] RecordStatus printLines(int linesPerPage, std::vector<std::string>& lines);

private:
    // The column of the first search field (the bib), -1 when there is none.
    int bibColumn() const;
    bool isUnique(const BrowseColumn& column, int record, const std::string& value);

    RecordStore& store_;
    std::vector<BrowseColumn> columns_;
    std::vector<int> records_;
    int cursor_ = 0;
    int top_ = 0;
    bool sortedByColumn_ = false;
};
