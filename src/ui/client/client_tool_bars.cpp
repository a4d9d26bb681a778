// The workstation's two tool bars, QVServer's but for its connection (ui/base/tool_bars.h; the
// main frame builds them from the workstation's style). A button whose command only a work
// window carries out is greyed while no active work window takes it; the workstation's
// enablers set the others.

#include "ui/client/workstation.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/base/tool_bars.h"

namespace {

// The commands of the work windows among the buttons: the editor's, the data-entry
// window's, the browser's delete and the listings window's.
constexpr int kWorkWindowCommands[] = {
    CM_FILE_SAVE,       CM_EDIT_CUT,      CM_EDIT_COPY,    CM_EDIT_PASTE,      CM_EDIT_UNDO,
    CM_EDIT_FIND,       CM_EDIT_FIND_NEXT, CM_EDIT_REPLACE, CM_FIRST_RECORD,    CM_PREVIOUS_RECORD,
    CM_NEXT_RECORD,     CM_LAST_RECORD,   CM_NEW_RECORD,   CM_DITTO_ENTRY,     CM_DITTO_FIELD,
    CM_UPDATE_RECORD,   CM_SAVE_RECORD,   9006,            CM_EDIT_FILE,       CM_OUTPUT_TO_EDITOR,
    CM_OUTPUT_TO_BROWSER, CM_PREVIEW,
};

}  // namespace

void Workstation::greyWorkWindowButtons(CommandTable& table) {
    // The active work window's enabler answers first; without one these stay greyed.
    for (int id : kWorkWindowCommands) table.add(id, {}, [] { return false; });
}
