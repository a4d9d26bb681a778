#include "ui/client/server_listing_command.h"

#include "client/core/tcp_client.h"
#include "core/event_log.h"
#include "core/message_boxes.h"
#include "ui/client/client_text_view.h"
#include "ui/client/query_prompts.h"
#include "ui/wx_ui_host.h"

#include <wx/choicdlg.h>

namespace {

void noBrowser(const std::vector<int>& records) {
    logWrite(LOG_WARNING, "runServerListing", __LINE__,
             "A browser over " + std::to_string(records.size()) + " records is not opened on this workstation");
}

}  // namespace

ListingRunQuestions listingRunQuestions() {
    ListingRunQuestions q;
    q.okCancel = [](const std::string& text) { return okCancelBox("%s", text.c_str()); };
    q.warn = [](const std::string& text) { warningBox("%s", text.c_str()); };
    q.inform = [](const std::string& text) { infoBox("%s", text.c_str()); };
    q.askNumber = askQueryNumber;
    q.askText = askQueryString;
    q.browseListing = noBrowser;
    q.browseDuplicates = noBrowser;
    return q;
}

bool runServerListing(wxMDIParentFrame& frame, TCPClient& link, const std::filesystem::path& workFolder,
                      const ListingRunQuestions& questions) {
    std::optional<std::vector<std::string>> names = getLstFiles(link);
    if (!names) return false;
    if (names->empty()) {
        infoBox("The server has no listing that you may run");
        return false;
    }
    wxArrayString choices;
    for (const std::string& n : *names) choices.Add(WxUiHost::toWx(n));
    wxSingleChoiceDialog dialog(&frame, "Listing to run on the server:", kProductCaption, choices);
    dialog.SetName("listings");
    if (dialog.ShowModal() != wxID_OK) return false;
    const std::string listing = (*names)[static_cast<size_t>(dialog.GetSelection())];

    PrtCtl prt;
    prt.toEditor = true;
    ListingRunEnd end;
    const ListingRunStatus status = DoThisFile(link, listing, prt, workFolder, questions, end);
    logWrite(LOG_INFO, "runServerListing", __LINE__,
             "Listing " + listing + " run on the server: " +
                 (status == ListingRunStatus::Ok          ? "ended"
                  : status == ListingRunStatus::Cancelled ? "cancelled"
                                                          : "failed"));
    if (status != ListingRunStatus::Ok || end.output.empty()) return false;
    auto* view = new ClientTextView(&frame, end.output);
    view->Show();
    return true;
}
