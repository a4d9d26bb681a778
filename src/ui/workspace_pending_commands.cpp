#include "ui/command_ids.h"
#include "ui/pending_commands.h"
#include "ui/workspace.h"

#include <algorithm>
#include <iterator>

// Commands whose work comes with later parts of the program. Their items stay grey until the
// part that does the work gives the handler its body and takes the id off this list.
namespace {

constexpr int kPendingCommands[] = {CM_RACE_IT_SAVE_LOGIN,
                                    CM_RACE_IT_DOWNLOAD,
                                    CM_RACE_IT_SELECT_EVENT,
                                    CM_RACE_IT_RACE_DETAILS,
                                    CM_RACE_ITEM_40111,
                                    CM_XACT_LOGIN,
                                    CM_XACT_LOGOUT,
                                    CM_XACT_SELECT_EVENT,
                                    CM_XACT_DOWNLOAD_REGISTRATIONS,
                                    CM_XACT_EVENT_DETAILS,
                                    CM_RACE_ITEM_40133,
                                    CM_LIGHTBOX_SELECT_RACE,
                                    CM_RACE_ITEM_40475,
                                    CM_LIGHTBOX_DOWNLOAD,
                                    CM_RACE_ITEM_41292,
                                    CM_QUORAVEL_RESULTS_UPLOAD_NEW};

static_assert(std::is_sorted(std::begin(kPendingCommands), std::end(kPendingCommands)));

}  // namespace

bool isPendingCommand(int id) {
    return std::binary_search(std::begin(kPendingCommands), std::end(kPendingCommands), id);
}

void Workspace::CmQuoravelResultsUploadNew(wxCommandEvent&) {}
void Workspace::CmRaceItDownload(wxCommandEvent&) {}
void Workspace::CmRaceItRaceDetails(wxCommandEvent&) {}
void Workspace::CmRaceItSaveLogin(wxCommandEvent&) {}
void Workspace::CmRaceItSelectEvent(wxCommandEvent&) {}
void Workspace::CmXactDownloadRegistrations(wxCommandEvent&) {}
void Workspace::CmXactEventDetails(wxCommandEvent&) {}
void Workspace::CmXactLogin(wxCommandEvent&) {}
void Workspace::CmXactLogout(wxCommandEvent&) {}
void Workspace::CmXactSelectEvent(wxCommandEvent&) {}
