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
                                    CM_RUN_SIGN_UP_LOGIN,
                                    CM_RTRT_SYNC_DOWNLOAD,
                                    CM_RACE_IT_SELECT_EVENT,
                                    CM_RUN_SIGN_UP_VIEW_RESULTS,
                                    CM_RUN_SIGN_UP_SYNC_DOWNLOAD,
                                    CM_RUN_SIGN_UP_SET_UP_SPLITS,
                                    CM_CT_LIVE_SYNC_DOWNLOAD,
                                    CM_CT_LIVE_EVENT_DETAILS,
                                    CM_RACE_IT_RACE_DETAILS,
                                    CM_CT_LIVE_FIELD_MAPPING,
                                    CM_ZAP_EVENT_SAVE_LOGIN,
                                    CM_RACE_ITEM_40111,
                                    CM_XACT_LOGIN,
                                    CM_XACT_LOGOUT,
                                    CM_XACT_SELECT_EVENT,
                                    CM_XACT_DOWNLOAD_REGISTRATIONS,
                                    CM_XACT_EVENT_DETAILS,
                                    CM_RACE_ITEM_40133,
                                    CM_RUN_SIGN_UP_DOWNLOAD_ALL,
                                    CM_RTRT_LOGIN,
                                    CM_ZAP_EVENT_DOWNLOAD_ALL,
                                    CM_RTRT_DOWNLOAD,
                                    CM_QUORAVEL_RESULTS_SIGN_IN,
                                    CM_QUORAVEL_RESULTS_CREATE_RACE,
                                    CM_QUORAVEL_RESULTS_VIEW_RESULTS,
                                    CM_CT_LIVE_VIEW_RESULTS,
                                    CM_CT_LIVE_OPTION_TOGGLE,
                                    CM_THE_DRIVEN_SAVE_LOGIN,
                                    CM_RUN_SIGN_UP_VIEW_CUSTOM_RESULTS,
                                    CM_CT_LIVE_VIEW_CUSTOM_RESULTS,
                                    CM_RUN_SIGN_UP_DOWNLOAD_SELECTED,
                                    CM_CT_LIVE_DOWNLOAD_ALL,
                                    CM_CT_LIVE_DOWNLOAD_SELECTED,
                                    CM_EVENTBRITE_GET_NEW_TOKEN,
                                    CM_EVENTBRITE_SELECT_FUTURE_EVENTS,
                                    CM_EVENTBRITE_SELECT_ALL_EVENTS,
                                    CM_EVENTBRITE_DOWNLOAD,
                                    CM_EVENTBRITE_EVENT_DETAILS,
                                    CM_EVENTBRITE_PASTE_TOKEN,
                                    CM_ZAP_EVENT_DOWNLOAD_SELECTED,
                                    CM_SIGN_ME_UP_SAVE_LOGIN,
                                    CM_SIGN_ME_UP_DOWNLOAD,
                                    CM_THE_DRIVEN_DOWNLOAD_ALL,
                                    CM_THE_DRIVEN_DOWNLOAD_SELECTED,
                                    CM_CT_LIVE_SELECT_FUTURE_EVENTS,
                                    CM_RTRT_UPLOAD_ALL,
                                    CM_RTRT_UPLOAD_CHANGED,
                                    CM_RACE_ENTRY_DOWNLOAD,
                                    CM_RACE_ENTRY_LOGIN,
                                    CM_PELLMARK_LOGIN,
                                    CM_ACTIVE_WORKS_SAVE_TOKEN,
                                    CM_ACTIVE_WORKS_SELECT_ALL_EVENTS,
                                    CM_ACTIVE_WORKS_DOWNLOAD,
                                    CM_ACTIVE_WORKS_EVENT_DETAILS,
                                    CM_ACTIVE_WORKS_SELECT_FUTURE_EVENTS,
                                    CM_IMATHLETE_LOGIN,
                                    CM_IMATHLETE_DOWNLOAD,
                                    CM_QUORAVEL_RESULTS_UPLOAD_NEW_AND_MODIFIED,
                                    CM_QUORAVEL_RESULTS_UPLOAD_ALL,
                                    CM_CT_LIVE_UPLOAD_ALL,
                                    CM_CT_LIVE_UPLOAD_CHANGED,
                                    CM_TFRRS_LOGIN,
                                    CM_TFRRS_VIEW_RESULTS,
                                    CM_CT_LIVE_DOWNLOAD_TEAMS,
                                    CM_MY_LAPS_DOWNLOAD_ALL,
                                    CM_MY_LAPS_DOWNLOAD_SELECTED,
                                    CM_MY_LAPS_LOGIN,
                                    CM_CT_LIVE_DOWNLOAD_GROUPS,
                                    CM_LIGHTBOX_SELECT_RACE,
                                    CM_RACE_ITEM_40475,
                                    CM_LIGHTBOX_DOWNLOAD,
                                    CM_LIGHTBOX_LOGIN,
                                    CM_GET_ME_REGISTERED_GET_NEW_TOKEN,
                                    CM_GET_ME_REGISTERED_EVENT_DETAILS,
                                    CM_GET_ME_REGISTERED_SELECT_ALL_EVENTS,
                                    CM_GET_ME_REGISTERED_SELECT_FUTURE_EVENTS,
                                    CM_GET_ME_REGISTERED_DOWNLOAD,
                                    CM_GET_ME_REGISTERED_PASTE_TOKEN,
                                    CM_ACTIVE_WORKS_CREATE_EVENT,
                                    CM_ACTIVE_WORKS_VIEW_EVENT_ONLINE,
                                    CM_PELLMARK_DOWNLOAD_ALL,
                                    CM_PELLMARK_DOWNLOAD_SELECTED,
                                    CM_PELLMARK_VIEW_DASHBOARD,
                                    CM_PELLMARK_VIEW_RESULTS,
                                    CM_ESEO_LOGIN,
                                    CM_QUORAVEL_RESULTS_SIGN_UP,
                                    CM_QUORAVEL_RESULTS_DOWNLOAD_ALL,
                                    CM_QUORAVEL_RESULTS_DOWNLOAD_SELECTED,
                                    CM_QUORAVEL_RESULTS_VIEW_CUSTOM_RESULTS,
                                    CM_RACE_ITEM_41292,
                                    CM_QUORAVEL_RESULTS_DASHBOARD,
                                    CM_QUORAVEL_RESULTS_UPLOAD_NEW,
                                    CM_QUORAVEL_RESULTS_NOTIFICATIONS,
                                    CM_QUORAVEL_RESULTS_YOUR_CREDITS,
                                    CM_QUORAVEL_RESULTS_EDIT_RACE,
                                    CM_MY_LAPS_VIEW_CUSTOM_RESULTS,
                                    CM_ZAP_EVENT_SYNC_DOWNLOAD,
                                    CM_ESEO_DOWNLOAD,
                                    CM_PELLMARK_DOWNLOAD_TEAMS};

static_assert(std::is_sorted(std::begin(kPendingCommands), std::end(kPendingCommands)));

}  // namespace

bool isPendingCommand(int id) {
    return std::binary_search(std::begin(kPendingCommands), std::end(kPendingCommands), id);
}

void Workspace::CmActiveDownloadAuto(wxCommandEvent&) {}
void Workspace::CmActiveDownloadManual(wxCommandEvent&) {}
void Workspace::CmActiveSaveLogin(wxCommandEvent&) {}
void Workspace::CmActiveWorksCreateEvent(wxCommandEvent&) {}
void Workspace::CmActiveWorksDownload(wxCommandEvent&) {}
void Workspace::CmActiveWorksEventDetails(wxCommandEvent&) {}
void Workspace::CmActiveWorksSaveToken(wxCommandEvent&) {}
void Workspace::CmActiveWorksSelectAllEvents(wxCommandEvent&) {}
void Workspace::CmActiveWorksSelectFutureEvents(wxCommandEvent&) {}
void Workspace::CmActiveWorksViewEventOnline(wxCommandEvent&) {}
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
void Workspace::CmESEODownload(wxCommandEvent&) {}
void Workspace::CmESEOLogin(wxCommandEvent&) {}
void Workspace::CmEventbriteDownload(wxCommandEvent&) {}
void Workspace::CmEventbriteEventDetails(wxCommandEvent&) {}
void Workspace::CmEventbriteGetNewToken(wxCommandEvent&) {}
void Workspace::CmEventbritePasteToken(wxCommandEvent&) {}
void Workspace::CmEventbriteSelectAllEvents(wxCommandEvent&) {}
void Workspace::CmEventbriteSelectFutureEvents(wxCommandEvent&) {}
void Workspace::CmGetMeRegisteredDownload(wxCommandEvent&) {}
void Workspace::CmGetMeRegisteredEventDetails(wxCommandEvent&) {}
void Workspace::CmGetMeRegisteredGetNewToken(wxCommandEvent&) {}
void Workspace::CmGetMeRegisteredPasteToken(wxCommandEvent&) {}
void Workspace::CmGetMeRegisteredSelectAllEvents(wxCommandEvent&) {}
void Workspace::CmGetMeRegisteredSelectFutureEvents(wxCommandEvent&) {}
void Workspace::CmLightboxLogin(wxCommandEvent&) {}
void Workspace::CmMyLapsDownloadAll(wxCommandEvent&) {}
void Workspace::CmMyLapsDownloadSelected(wxCommandEvent&) {}
void Workspace::CmMyLapsLogin(wxCommandEvent&) {}
void Workspace::CmMyLapsViewCustomResults(wxCommandEvent&) {}
void Workspace::CmPellmarkDownloadAll(wxCommandEvent&) {}
void Workspace::CmPellmarkDownloadSelected(wxCommandEvent&) {}
void Workspace::CmPellmarkDownloadTeams(wxCommandEvent&) {}
void Workspace::CmPellmarkEditTeamMapping(wxCommandEvent&) {}
void Workspace::CmPellmarkLogin(wxCommandEvent&) {}
void Workspace::CmPellmarkViewDashboard(wxCommandEvent&) {}
void Workspace::CmPellmarkViewResults(wxCommandEvent&) {}
void Workspace::CmQuoravelResultsCreateRace(wxCommandEvent&) {}
void Workspace::CmQuoravelResultsDashboard(wxCommandEvent&) {}
void Workspace::CmQuoravelResultsDownloadAll(wxCommandEvent&) {}
void Workspace::CmQuoravelResultsDownloadSelected(wxCommandEvent&) {}
void Workspace::CmQuoravelResultsEditRace(wxCommandEvent&) {}
void Workspace::CmQuoravelResultsNotifications(wxCommandEvent&) {}
void Workspace::CmQuoravelResultsSignIn(wxCommandEvent&) {}
void Workspace::CmQuoravelResultsSignUp(wxCommandEvent&) {}
void Workspace::CmQuoravelResultsUploadAll(wxCommandEvent&) {}
void Workspace::CmQuoravelResultsUploadNew(wxCommandEvent&) {}
void Workspace::CmQuoravelResultsUploadNewAndModified(wxCommandEvent&) {}
void Workspace::CmQuoravelResultsViewCustomResults(wxCommandEvent&) {}
void Workspace::CmQuoravelResultsViewResults(wxCommandEvent&) {}
void Workspace::CmQuoravelResultsYourCredits(wxCommandEvent&) {}
void Workspace::CmRTRTDownload(wxCommandEvent&) {}
void Workspace::CmRTRTLogin(wxCommandEvent&) {}
void Workspace::CmRTRTSyncDownload(wxCommandEvent&) {}
void Workspace::CmRTRTUploadAll(wxCommandEvent&) {}
void Workspace::CmRTRTUploadChanged(wxCommandEvent&) {}
void Workspace::CmRaceEntryDownload(wxCommandEvent&) {}
void Workspace::CmRaceEntryLogin(wxCommandEvent&) {}
void Workspace::CmRaceItDownload(wxCommandEvent&) {}
void Workspace::CmRaceItRaceDetails(wxCommandEvent&) {}
void Workspace::CmRaceItSaveLogin(wxCommandEvent&) {}
void Workspace::CmRaceItSelectEvent(wxCommandEvent&) {}
void Workspace::CmRunSignUpDownloadAll(wxCommandEvent&) {}
void Workspace::CmRunSignUpDownloadSelected(wxCommandEvent&) {}
void Workspace::CmRunSignUpLogin(wxCommandEvent&) {}
void Workspace::CmRunSignUpSetUpSplits(wxCommandEvent&) {}
void Workspace::CmRunSignUpSyncDownload(wxCommandEvent&) {}
void Workspace::CmRunSignUpViewCustomResults(wxCommandEvent&) {}
void Workspace::CmRunSignUpViewResults(wxCommandEvent&) {}
void Workspace::CmSignMeUpDownload(wxCommandEvent&) {}
void Workspace::CmSignMeUpSaveLogin(wxCommandEvent&) {}
void Workspace::CmTFRRSLogin(wxCommandEvent&) {}
void Workspace::CmTFRRSViewResults(wxCommandEvent&) {}
void Workspace::CmTheDrivenDownloadAll(wxCommandEvent&) {}
void Workspace::CmTheDrivenDownloadSelected(wxCommandEvent&) {}
void Workspace::CmTheDrivenSaveLogin(wxCommandEvent&) {}
void Workspace::CmXactDownloadRegistrations(wxCommandEvent&) {}
void Workspace::CmXactEventDetails(wxCommandEvent&) {}
void Workspace::CmXactLogin(wxCommandEvent&) {}
void Workspace::CmXactLogout(wxCommandEvent&) {}
void Workspace::CmXactSelectEvent(wxCommandEvent&) {}
void Workspace::CmZapEventDownloadAll(wxCommandEvent&) {}
void Workspace::CmZapEventDownloadSelected(wxCommandEvent&) {}
void Workspace::CmZapEventSaveLogin(wxCommandEvent&) {}
void Workspace::CmZapEventSyncDownload(wxCommandEvent&) {}
void Workspace::CmimATHLETEDownload(wxCommandEvent&) {}
void Workspace::CmimATHLETELogin(wxCommandEvent&) {}
