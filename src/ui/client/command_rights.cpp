#include "ui/client/command_rights.h"

#include "ui/base/command_ids.h"
#include "ui/racedb/results_editor_window.h"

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
    {CM_FILE_NEW, "Listings: Create", "a new text file", createsListings},
    {CM_REPORTS, "Listings: Access", "the listings window", accessesListings},
    {CM_BROWSE_DATABASE, "Browse: Access", "the database browser", browses},
    {CM_EDITOR_BROWSE_DATABASE, "Browse: Access", "the database browser", browses},
    {CM_INITIALIZE_MENU, "Initialize timers or Initialize results", "the Initialize menu", initialisesAny},
};

}  // namespace

const CommandRight* commandRight(int command) {
    for (const CommandRight& right : kRights)
        if (right.command == command) return &right;
    return nullptr;
}

std::string commandRefusalText(const CommandRight& right, const std::string& roleName) {
    return "Refused: the role \"" + roleName + "\" lacks the right " + right.right + " (" + right.what + ").";
}
