#include "ui/command_ids.h"
#include "ui/pending_commands.h"
#include "ui/workspace.h"

#include <algorithm>
#include <iterator>

// Commands whose work comes with later parts of the program. Their items stay grey until the
// part that does the work gives the handler its body and takes the id off this list.
namespace {

constexpr int kPendingCommands[] = {CM_ACTIVE_DOWNLOAD_AUTO,
                                    CM_ACTIVE_DOWNLOAD_MANUAL,
                                    CM_ACTIVE_SAVE_LOGIN,
                                    CM_RACE_IT_SAVE_LOGIN,
                                    CM_RACE_IT_DOWNLOAD,
                                    CM_CT_LIVE_SAVE_LOGIN,
                                    CM_CT_LIVE_SELECT_ALL_EVENTS,
                                    CM_RACE_IT_SELECT_EVENT,
                                    CM_CT_LIVE_SYNC_DOWNLOAD,
                                    CM_CT_LIVE_EVENT_DETAILS,
                                    CM_RACE_IT_RACE_DETAILS,
                                    CM_CT_LIVE_FIELD_MAPPING,
                                    CM_RACE_ITEM_40111,
                                    CM_XACT_LOGIN,
                                    CM_XACT_LOGOUT,
                                    CM_XACT_SELECT_EVENT,
                                    CM_XACT_DOWNLOAD_REGISTRATIONS,
                                    CM_XACT_EVENT_DETAILS,
                                    CM_RACE_ITEM_40133,
                                    CM_CT_LIVE_VIEW_RESULTS,
                                    CM_CT_LIVE_OPTION_TOGGLE,
                                    CM_CT_LIVE_VIEW_CUSTOM_RESULTS,
                                    CM_CT_LIVE_DOWNLOAD_ALL,
                                    CM_CT_LIVE_DOWNLOAD_SELECTED,
                                    CM_CT_LIVE_SELECT_FUTURE_EVENTS,
                                    CM_CT_LIVE_UPLOAD_ALL,
                                    CM_CT_LIVE_UPLOAD_CHANGED,
                                    CM_CT_LIVE_DOWNLOAD_TEAMS,
                                    CM_CT_LIVE_DOWNLOAD_GROUPS,
                                    CM_QUORAVEL_RESULTS_UPLOAD_NEW};

static_assert(std::is_sorted(std::begin(kPendingCommands), std::end(kPendingCommands)));

}  // namespace

bool isPendingCommand(int id) {
    return std::binary_search(std::begin(kPendingCommands), std::end(kPendingCommands), id);
}

void Workspace::CmActiveDownloadAuto(wxCommandEvent&) {}
void Workspace::CmActiveDownloadManual(wxCommandEvent&) {}
void Workspace::CmActiveSaveLogin(wxCommandEvent&) {}
void Workspace::CmCTLiveDownloadAll(wxCommandEvent&) {}
void Workspace::CmCTLiveDownloadGroups(wxCommandEvent&) {}
void Workspace::CmCTLiveDownloadSelected(wxCommandEvent&) {}
void Workspace::CmCTLiveDownloadTeams(wxCommandEvent&) {}
void Workspace::CmCTLiveEventDetails(wxCommandEvent&) {}
void Workspace::CmCTLiveFieldMapping(wxCommandEvent&) {}
void Workspace::CmCTLiveOptionToggle(wxCommandEvent&) {}
void Workspace::CmCTLiveSaveLogin(wxCommandEvent&) {}
void Workspace::CmCTLiveSelectAllEvents(wxCommandEvent&) {}
void Workspace::CmCTLiveSelectFutureEvents(wxCommandEvent&) {}
void Workspace::CmCTLiveSyncDownload(wxCommandEvent&) {}
void Workspace::CmCTLiveUploadAll(wxCommandEvent&) {}
void Workspace::CmCTLiveUploadChanged(wxCommandEvent&) {}
void Workspace::CmCTLiveViewCustomResults(wxCommandEvent&) {}
void Workspace::CmCTLiveViewResults(wxCommandEvent&) {}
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
