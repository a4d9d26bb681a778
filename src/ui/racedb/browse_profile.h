#pragma once
// What differs between the programs' database browsers: where "Edit entry" goes, the role's
// browse rights, the delete command's id, the record count in the footer and whether an edit
// is stamped here before it is written (a workstation's server stamps it on arrival).

#include <functional>
#include <string>

struct CellRect;

struct BrowseProfile {
    // "Edit entry": the data-entry window at the record.
    std::function<void(int record)> openEntry;
    // Runs when the window goes; a database browser clears its open flag here.
    std::function<void()> closed;
    // Follows the window's size in character cells while it paints; null: nothing follows it.
    CellRect* geometry = nullptr;
    bool mayEdit = true;    // "Edit field", "Edit entry" and Alt+E
    bool mayDelete = true;  // F2 and "Delete entry"
    // The role whose rights the two above are, named where they refuse; empty: none.
    std::string roleName;
    int deleteCommand = 8006;
    bool showTotal = true;  // the "Total: %d" line
    // A start record that is not listed opens on the last row (else the first).
    bool unlistedStartOnLastRow = false;
    // F2 stores an open in-place edit before it deletes; else a deleted record's edit is dropped.
    bool deleteCommitsEdit = true;
    // Ages and the modification stamp are set before an edit is written.
    bool completeEdits = true;
    // False while the records cannot be read now (the link is busy on this very thread): the
    // painting then shows no rows rather than wait. Unset: always readable.
    std::function<bool()> recordsReadable;
};
