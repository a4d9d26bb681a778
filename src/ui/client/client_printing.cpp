// The workstation's "&Print..." and "Page Setup...": the active work window printed as
// QVServer prints it (a window that prints for itself, such as the listings window or the
// editor, takes the command first), and the page set-up of the shared printer settings.

#include "core/message_boxes.h"
#include "ui/base/child.h"
#include "ui/client/client_main_frame.h"
#include "ui/output/print_jobs.h"
#include "ui/output/window_printout.h"
#include "ui/base/wx_ui_host.h"

void ClientMainFrame::CmFilePrint(wxCommandEvent&) {
    auto* child = dynamic_cast<Child*>(GetActiveChild());
    if (!child || !child->workWindow()) return;
    const std::string title = WxUiHost::fromWx(child->GetTitle().Left(260));
    if (printWindow(child->workWindow(), title, this) == PrintResult::NoPrinter) infoBox("No default printer");
}

void ClientMainFrame::CmPageSetup(wxCommandEvent&) { (void)showPageSetup(this); }
