/*
 * Fills the set of callbacks through which a listing run talks to the person: boxes for messages,
 * prompts for questions, and a log warning in place of each browser.
 */
#include "ui/client/server_listing_command.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "core/message_boxes.h"
#include "ui/client/query_prompts.h"

namespace {

void noBrowser(const std::vector<int>& records) {
    logWrite(LOG_WARNING, QV_HERE, __LINE__,
             "A browser over " + std::to_string(records.size()) + " records is not opened on this workstation");
}

}  // namespace

ListingRunQuestions listingRunQuestions() {
    ListingRunQuestions q;
    // The text is passed as an argument to "%s", so a percent sign in it is shown and not read as
    // a format.
    q.okCancel = [](const std::string& text) { return okCancelBox("%s", text.c_str()); };
    q.warn = [](const std::string& text) { warningBox("%s", text.c_str()); };
    q.inform = [](const std::string& text) { infoBox("%s", text.c_str()); };
    q.askNumber = askQueryNumber;
    q.askText = askQueryString;
    q.browseListing = noBrowser;
    q.browseDuplicates = noBrowser;
    return q;
}
