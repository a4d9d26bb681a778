// The File menu's Print (the active work window, through the window printout) and Page Setup
// (the printer settings every print job starts from).

#include "ui/output/print_commands.h"

#include "core/message_boxes.h"
#include "ui/base/child.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/base/workspace_host.h"
#include "ui/base/wx_ui_host.h"
#include "ui/output/print_jobs.h"
#include "ui/output/window_printout.h"

#include <wx/mdi.h>

static void cmFilePrint(CommandSite& ws) {
    auto* child = dynamic_cast<Child*>(ws.frame()->GetActiveChild());
    if (!child || !child->workWindow()) return;
    wxWindow* owner = wxGetActiveWindow();
    const std::string title = WxUiHost::fromWx(child->GetTitle().Left(260));
    if (printWindow(child->workWindow(), title, owner ? owner : ws.window()) == PrintResult::NoPrinter) {
        infoBox("No default printer");
    }
}

static void cmPageSetup(CommandSite& ws) { showPageSetup(ws.window()); }

void addPrintCommands(CommandTable& table, const CommandProfile& profile) {
    table.add(CM_FILE_PRINT, cmFilePrint, profile.printEnabled ? profile.printEnabled : profile.raceOpen);
    // Page Setup needs no race.
    table.add(CM_FILE_PAGE_SETUP, cmPageSetup);
}
