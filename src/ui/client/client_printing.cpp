// The workstation's "&Print..." and "Page Setup...": the active work window printed as
// QVServer prints it (a window that prints for itself, such as the listings window or the
// editor, takes the command first), and the page set-up of the shared printer settings.

#include "core/message_boxes.h"
#include "ui/base/child.h"
#include "ui/client/workstation.h"
#include "ui/output/print_jobs.h"
#include "ui/output/window_printout.h"
#include "ui/base/wx_ui_host.h"

void Workstation::CmFilePrint(wxCommandEvent&) {
    auto* child = dynamic_cast<Child*>(frame_->GetActiveChild());
    if (!child || !child->workWindow()) return;
    const std::string title = WxUiHost::fromWx(child->GetTitle().Left(260));
    if (printWindow(child->workWindow(), title, frame_) == PrintResult::NoPrinter) infoBox("No default printer");
}

bool Workstation::printEnabled() const { return !raceWindow_ || frame_->GetActiveChild() != nullptr; }

void Workstation::CmPageSetup(wxCommandEvent&) { (void)showPageSetup(frame_); }
