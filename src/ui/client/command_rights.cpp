#include "ui/client/command_rights.h"

#include "core/protocol/role_rights.h"
#include "ui/base/command_ids.h"
#include "ui/racedb/results_editor_window.h"

#include <algorithm>
#include <iterator>

namespace {

bool entersNames(const protocol::RoleRecord& r) { return r.enter.access != 0; }
bool initialisesTimers(const protocol::RoleRecord& r) { return r.init_timers != 0; }
bool readsResults(const protocol::RoleRecord& r) { return r.results.access != 0; }
bool editsResults(const protocol::RoleRecord& r) { return r.results.edit != 0; }
bool initialisesResults(const protocol::RoleRecord& r) { return r.init_results != 0; }
bool browses(const protocol::RoleRecord& r) { return r.browse.access != 0; }
bool createsListings(const protocol::RoleRecord& r) { return r.listings.create != 0; }
bool accessesListings(const protocol::RoleRecord& r) { return r.listings.access != 0; }
bool initialisesAny(const protocol::RoleRecord& r) { return r.init_timers != 0 || r.init_results != 0; }
// The server stores a time of the keyboard as it stores a device's read.
bool recordsReads(const protocol::RoleRecord& r) { return canRecordReads(r); }

constexpr CommandRight kRights[] = {
    {CM_ENTER_EDIT_NAMES, "Data entry: Access", "the data entry", entersNames},
    {CM_EDITOR_ENTER_EDIT_NAMES, "Data entry: Access", "the data entry", entersNames},
    {CM_RESULTS, "Results: Access", "the results editor", readsResults},
    {RE_IMPORT_BOTH_REPLACE, "Results: Edit", "numbers and times replaced from a file", editsResults},
    {CM_INIT_RESULTS, "Initialize results", "the results emptied", initialisesResults},
    {CM_INIT_RESULTS_ALT, "Initialize results", "the results emptied", initialisesResults},
    {CM_INIT_EXTERNAL_TIMER, "Initialize timers", "the external timers", initialisesTimers},
    {CM_INIT_PUSH_BUTTON, "Initialize timers", "the push button", initialisesTimers},
    {CM_START_INTERNAL_TIMER, "Initialize timers", "the internal timer", initialisesTimers},
    {CM_SCROLL_LOCK, "Results: Edit or Initialize timers", "the keyboard's time", recordsReads},
    {CM_FILE_NEW, "Listings: Create", "a new text file", createsListings},
    {CM_REPORTS, "Listings: Access", "the listings window", accessesListings},
    {CM_BROWSE_DATABASE, "Browse: Access", "the database browser", browses},
    {CM_EDITOR_BROWSE_DATABASE, "Browse: Access", "the database browser", browses},
    {CM_INITIALIZE_MENU, "Initialize timers or Initialize results", "the Initialize menu", initialisesAny},
};

// The shared commands that need no right of their own, each on purpose.
constexpr int kNoRight[] = {
    // Close All and the race's Miscellaneous pop-up: the work windows of this desk, and items
    // that ask for their own rights.
    CM_CLOSE_CHILDREN, CM_MISCELLANEOUS_MENU,
    // Help, About and the desk's preferences.
    CM_HELP, CM_HELP_CONTENTS, CM_HELP_ABOUT, CM_PREFERENCES,
    // Files: one of this desk opened, or a race file fetched, which the server sends only when
    // the role may read it and takes back only when the role may write it (and says so).
    CM_FILE_OPEN, CM_VIEW_MERGE_PROB, CM_VIEW_GUNTIME, CM_EDIT_EVENTS_MAPPING,
    // Printing what this desk shows, and its printer.
    CM_FILE_PRINT, CM_FILE_PAGE_SETUP,
    // The chip options, settings of this desk, and its device rows as they are (setting them
    // up needs Initialize timers).
    CM_CHIP_AUTO_LOAD, CM_CHIP_TO_RESULTS, CM_CHIP_INSERT_AUTO_SAVE, CM_CHIP_INSERT_MANUAL_SAVE, CM_CHIP_TO_KEYBOARD,
    CM_CHIP_TO_KEYBOARD_AND_RESULTS, CM_CHIP_BIB_ID, CM_CHIP_CHIP_ID, CM_CONNECTED_DEVICES,
    // "All" of the Listings window's events pop-up (the numbered choices are below).
    CM_MENU_CHOICE_ALL,
};

}  // namespace

const CommandRight* commandRight(int command) {
    for (const CommandRight& right : kRights)
        if (right.command == command) return &right;
    return nullptr;
}

bool needsNoRight(int command) {
    // A numbered choice: an interval or event of the Listings window's pop-ups, or an event
    // whose results editor asks for Results: Access as it opens.
    if (command >= CM_MENU_CHOICE_FIRST && command <= CM_MENU_CHOICE_LAST) return true;
    return std::find(std::begin(kNoRight), std::end(kNoRight), command) != std::end(kNoRight);
}

std::string commandRefusalText(const CommandRight& right, const std::string& roleName) {
    return "Refused: the role \"" + roleName + "\" lacks the right " + right.right + " (" + right.what + ").";
}
