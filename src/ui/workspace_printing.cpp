// The File menu's Print (the active work window, through the window printout) and Page Setup
// (the printer settings every print job starts from).

#include "core/message_boxes.h"
#include "ui/base/child.h"
#include "ui/main_frame.h"
#include "ui/output/print_jobs.h"
#include "ui/output/window_printout.h"
#include "ui/workspace.h"
#include "ui/base/wx_ui_host.h"

void Workspace::CmFilePrint(wxCommandEvent&) {
    Child* child = frame_->activeChild();
    if (!child || !child->workWindow()) return;
    wxWindow* owner = wxGetActiveWindow();
    const std::string title = WxUiHost::fromWx(child->GetTitle().Left(260));
    if (printWindow(child->workWindow(), title, owner ? owner : this) == PrintResult::NoPrinter) {
        infoBox("No default printer");
    }
}

void Workspace::CmPageSetup(wxCommandEvent&) { showPageSetup(this); }
