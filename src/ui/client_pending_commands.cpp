#include "ui/client.h"
#include "ui/command_ids.h"
#include "ui/pending_commands.h"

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
                                    CM_RUN_SIGN_UP_SELECT_FUTURE_RACES,
                                    CM_RUN_SIGN_UP_SELECT_ALL_RACES,
                                    CM_RACE_IT_SELECT_EVENT,
                                    CM_RUN_SIGN_UP_VIEW_RESULTS,
                                    CM_RUN_SIGN_UP_SYNC_DOWNLOAD,
                                    CM_RUN_SIGN_UP_SET_UP_SPLITS,
                                    CM_CT_LIVE_SYNC_DOWNLOAD,
                                    CM_CT_LIVE_EVENT_DETAILS,
                                    CM_RUN_SIGN_UP_RACE_DETAILS,
                                    CM_RACE_IT_RACE_DETAILS,
                                    CM_CT_LIVE_FIELD_MAPPING,
                                    CM_ZAP_EVENT_SAVE_LOGIN,
                                    CM_ZAP_EVENT_SELECT_FUTURE_EVENTS,
                                    CM_RACE_ITEM_40111,
                                    CM_ZAP_EVENT_RACE_DETAILS,
                                    CM_XACT_LOGIN,
                                    CM_XACT_LOGOUT,
                                    CM_XACT_SELECT_EVENT,
                                    CM_XACT_DOWNLOAD_REGISTRATIONS,
                                    CM_XACT_EVENT_DETAILS,
                                    CM_RACE_ITEM_40133,
                                    CM_RTRT_SELECT_EVENT,
                                    CM_RTRT_EVENT_DETAILS,
                                    CM_RUN_SIGN_UP_DOWNLOAD_ALL,
                                    CM_RTRT_LOGIN,
                                    CM_ZAP_EVENT_DOWNLOAD_ALL,
                                    CM_RTRT_DOWNLOAD,
                                    CM_QUORAVEL_RESULTS_SIGN_IN,
                                    CM_QUORAVEL_RESULTS_SELECT_ALL_RACES,
                                    CM_QUORAVEL_RESULTS_SELECT_FUTURE_RACES,
                                    CM_QUORAVEL_RESULTS_CREATE_RACE,
                                    CM_QUORAVEL_RESULTS_VIEW_RESULTS,
                                    CM_QUORAVEL_RESULTS_DETAILS,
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
                                    CM_SIGN_ME_UP_SELECT_RACE,
                                    CM_SIGN_ME_UP_RACE_DETAILS,
                                    CM_SIGN_ME_UP_SAVE_LOGIN,
                                    CM_SIGN_ME_UP_DOWNLOAD,
                                    CM_THE_DRIVEN_SELECT_RACE,
                                    CM_THE_DRIVEN_DOWNLOAD_ALL,
                                    CM_THE_DRIVEN_RACE_DETAILS,
                                    CM_THE_DRIVEN_DOWNLOAD_SELECTED,
                                    CM_CT_LIVE_SELECT_FUTURE_EVENTS,
                                    CM_ZAP_EVENT_SELECT_ALL_EVENTS,
                                    CM_RTRT_UPLOAD_ALL,
                                    CM_RTRT_UPLOAD_CHANGED,
                                    CM_RACE_ENTRY_DOWNLOAD,
                                    CM_RACE_ENTRY_RACE_DETAILS,
                                    CM_RACE_ENTRY_LOGIN,
                                    CM_PELLMARK_LOGIN,
                                    CM_RACE_ENTRY_SELECT_FUTURE_RACES,
                                    CM_RACE_ENTRY_SELECT_ALL_RACES,
                                    CM_PELLMARK_SELECT_ALL_RACES,
                                    CM_PELLMARK_RACE_DETAILS,
                                    CM_ACTIVE_WORKS_SAVE_TOKEN,
                                    CM_ACTIVE_WORKS_SELECT_ALL_EVENTS,
                                    CM_ACTIVE_WORKS_DOWNLOAD,
                                    CM_ACTIVE_WORKS_EVENT_DETAILS,
                                    CM_ACTIVE_WORKS_SELECT_FUTURE_EVENTS,
                                    CM_IMATHLETE_LOGIN,
                                    CM_IMATHLETE_SELECT_RACE,
                                    CM_IMATHLETE_DOWNLOAD,
                                    CM_IMATHLETE_RACE_DETAILS,
                                    CM_QUORAVEL_RESULTS_UPLOAD_NEW_AND_MODIFIED,
                                    CM_QUORAVEL_RESULTS_UPLOAD_ALL,
                                    CM_CT_LIVE_UPLOAD_ALL,
                                    CM_CT_LIVE_UPLOAD_CHANGED,
                                    CM_TFRRS_LOGIN,
                                    CM_TFRRS_SELECT_ALL_MEETS,
                                    CM_TFRRS_MEET_DETAILS,
                                    CM_PELLMARK_SELECT_FUTURE_RACES,
                                    CM_TFRRS_VIEW_RESULTS,
                                    CM_TFRRS_SELECT_FUTURE_MEETS,
                                    CM_CT_LIVE_DOWNLOAD_TEAMS,
                                    CM_MY_LAPS_SELECT_RACE,
                                    CM_MY_LAPS_DOWNLOAD_ALL,
                                    CM_MY_LAPS_DOWNLOAD_SELECTED,
                                    CM_MY_LAPS_LOGIN,
                                    CM_MY_LAPS_RACE_DETAILS,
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
                                    CM_ESEO_SELECT_RACE,
                                    CM_ESEO_DETAILS,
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

void Client::CmActiveDownloadAuto(wxCommandEvent&) {}
void Client::CmActiveDownloadManual(wxCommandEvent&) {}
void Client::CmActiveSaveLogin(wxCommandEvent&) {}
void Client::CmActiveWorksCreateEvent(wxCommandEvent&) {}
void Client::CmActiveWorksDownload(wxCommandEvent&) {}
void Client::CmActiveWorksEventDetails(wxCommandEvent&) {}
void Client::CmActiveWorksSaveToken(wxCommandEvent&) {}
void Client::CmActiveWorksSelectAllEvents(wxCommandEvent&) {}
void Client::CmActiveWorksSelectFutureEvents(wxCommandEvent&) {}
void Client::CmActiveWorksViewEventOnline(wxCommandEvent&) {}
void Client::CmCTLiveDownloadAll(wxCommandEvent&) {}
void Client::CmCTLiveDownloadGroups(wxCommandEvent&) {}
void Client::CmCTLiveDownloadSelected(wxCommandEvent&) {}
void Client::CmCTLiveDownloadTeams(wxCommandEvent&) {}
void Client::CmCTLiveEventDetails(wxCommandEvent&) {}
void Client::CmCTLiveFieldMapping(wxCommandEvent&) {}
void Client::CmCTLiveOptionToggle(wxCommandEvent&) {}
void Client::CmCTLiveSaveLogin(wxCommandEvent&) {}
void Client::CmCTLiveSelectAllEvents(wxCommandEvent&) {}
void Client::CmCTLiveSelectFutureEvents(wxCommandEvent&) {}
void Client::CmCTLiveSyncDownload(wxCommandEvent&) {}
void Client::CmCTLiveUploadAll(wxCommandEvent&) {}
void Client::CmCTLiveUploadChanged(wxCommandEvent&) {}
void Client::CmCTLiveViewCustomResults(wxCommandEvent&) {}
void Client::CmCTLiveViewResults(wxCommandEvent&) {}
void Client::CmESEODetails(wxCommandEvent&) {}
void Client::CmESEODownload(wxCommandEvent&) {}
void Client::CmESEOLogin(wxCommandEvent&) {}
void Client::CmESEOSelectRace(wxCommandEvent&) {}
void Client::CmEventbriteDownload(wxCommandEvent&) {}
void Client::CmEventbriteEventDetails(wxCommandEvent&) {}
void Client::CmEventbriteGetNewToken(wxCommandEvent&) {}
void Client::CmEventbritePasteToken(wxCommandEvent&) {}
void Client::CmEventbriteSelectAllEvents(wxCommandEvent&) {}
void Client::CmEventbriteSelectFutureEvents(wxCommandEvent&) {}
void Client::CmGetMeRegisteredDownload(wxCommandEvent&) {}
void Client::CmGetMeRegisteredEventDetails(wxCommandEvent&) {}
void Client::CmGetMeRegisteredGetNewToken(wxCommandEvent&) {}
void Client::CmGetMeRegisteredPasteToken(wxCommandEvent&) {}
void Client::CmGetMeRegisteredSelectAllEvents(wxCommandEvent&) {}
void Client::CmGetMeRegisteredSelectFutureEvents(wxCommandEvent&) {}
void Client::CmLightboxLogin(wxCommandEvent&) {}
void Client::CmMyLapsDownloadAll(wxCommandEvent&) {}
void Client::CmMyLapsDownloadSelected(wxCommandEvent&) {}
void Client::CmMyLapsLogin(wxCommandEvent&) {}
void Client::CmMyLapsRaceDetails(wxCommandEvent&) {}
void Client::CmMyLapsSelectRace(wxCommandEvent&) {}
void Client::CmMyLapsViewCustomResults(wxCommandEvent&) {}
void Client::CmPellmarkDownloadAll(wxCommandEvent&) {}
void Client::CmPellmarkDownloadSelected(wxCommandEvent&) {}
void Client::CmPellmarkDownloadTeams(wxCommandEvent&) {}
void Client::CmPellmarkEditTeamMapping(wxCommandEvent&) {}
void Client::CmPellmarkLogin(wxCommandEvent&) {}
void Client::CmPellmarkRaceDetails(wxCommandEvent&) {}
void Client::CmPellmarkSelectAllRaces(wxCommandEvent&) {}
void Client::CmPellmarkSelectFutureRaces(wxCommandEvent&) {}
void Client::CmPellmarkViewDashboard(wxCommandEvent&) {}
void Client::CmPellmarkViewResults(wxCommandEvent&) {}
void Client::CmQuoravelResultsCreateRace(wxCommandEvent&) {}
void Client::CmQuoravelResultsDashboard(wxCommandEvent&) {}
void Client::CmQuoravelResultsDetails(wxCommandEvent&) {}
void Client::CmQuoravelResultsDownloadAll(wxCommandEvent&) {}
void Client::CmQuoravelResultsDownloadSelected(wxCommandEvent&) {}
void Client::CmQuoravelResultsEditRace(wxCommandEvent&) {}
void Client::CmQuoravelResultsNotifications(wxCommandEvent&) {}
void Client::CmQuoravelResultsSelectAllRaces(wxCommandEvent&) {}
void Client::CmQuoravelResultsSelectFutureRaces(wxCommandEvent&) {}
void Client::CmQuoravelResultsSignIn(wxCommandEvent&) {}
void Client::CmQuoravelResultsSignUp(wxCommandEvent&) {}
void Client::CmQuoravelResultsUploadAll(wxCommandEvent&) {}
void Client::CmQuoravelResultsUploadNew(wxCommandEvent&) {}
void Client::CmQuoravelResultsUploadNewAndModified(wxCommandEvent&) {}
void Client::CmQuoravelResultsViewCustomResults(wxCommandEvent&) {}
void Client::CmQuoravelResultsViewResults(wxCommandEvent&) {}
void Client::CmQuoravelResultsYourCredits(wxCommandEvent&) {}
void Client::CmRTRTDownload(wxCommandEvent&) {}
void Client::CmRTRTEventDetails(wxCommandEvent&) {}
void Client::CmRTRTLogin(wxCommandEvent&) {}
void Client::CmRTRTSelectEvent(wxCommandEvent&) {}
void Client::CmRTRTSyncDownload(wxCommandEvent&) {}
void Client::CmRTRTUploadAll(wxCommandEvent&) {}
void Client::CmRTRTUploadChanged(wxCommandEvent&) {}
void Client::CmRaceEntryDownload(wxCommandEvent&) {}
void Client::CmRaceEntryLogin(wxCommandEvent&) {}
void Client::CmRaceEntryRaceDetails(wxCommandEvent&) {}
void Client::CmRaceEntrySelectAllRaces(wxCommandEvent&) {}
void Client::CmRaceEntrySelectFutureRaces(wxCommandEvent&) {}
void Client::CmRaceItDownload(wxCommandEvent&) {}
void Client::CmRaceItRaceDetails(wxCommandEvent&) {}
void Client::CmRaceItSaveLogin(wxCommandEvent&) {}
void Client::CmRaceItSelectEvent(wxCommandEvent&) {}
void Client::CmRunSignUpDownloadAll(wxCommandEvent&) {}
void Client::CmRunSignUpDownloadSelected(wxCommandEvent&) {}
void Client::CmRunSignUpLogin(wxCommandEvent&) {}
void Client::CmRunSignUpRaceDetails(wxCommandEvent&) {}
void Client::CmRunSignUpSelectAllRaces(wxCommandEvent&) {}
void Client::CmRunSignUpSelectFutureRaces(wxCommandEvent&) {}
void Client::CmRunSignUpSetUpSplits(wxCommandEvent&) {}
void Client::CmRunSignUpSyncDownload(wxCommandEvent&) {}
void Client::CmRunSignUpViewCustomResults(wxCommandEvent&) {}
void Client::CmRunSignUpViewResults(wxCommandEvent&) {}
void Client::CmSignMeUpDownload(wxCommandEvent&) {}
void Client::CmSignMeUpRaceDetails(wxCommandEvent&) {}
void Client::CmSignMeUpSaveLogin(wxCommandEvent&) {}
void Client::CmSignMeUpSelectRace(wxCommandEvent&) {}
void Client::CmTFRRSLogin(wxCommandEvent&) {}
void Client::CmTFRRSMeetDetails(wxCommandEvent&) {}
void Client::CmTFRRSSelectAllMeets(wxCommandEvent&) {}
void Client::CmTFRRSSelectFutureMeets(wxCommandEvent&) {}
void Client::CmTFRRSViewResults(wxCommandEvent&) {}
void Client::CmTheDrivenDownloadAll(wxCommandEvent&) {}
void Client::CmTheDrivenDownloadSelected(wxCommandEvent&) {}
void Client::CmTheDrivenRaceDetails(wxCommandEvent&) {}
void Client::CmTheDrivenSaveLogin(wxCommandEvent&) {}
void Client::CmTheDrivenSelectRace(wxCommandEvent&) {}
void Client::CmXactDownloadRegistrations(wxCommandEvent&) {}
void Client::CmXactEventDetails(wxCommandEvent&) {}
void Client::CmXactLogin(wxCommandEvent&) {}
void Client::CmXactLogout(wxCommandEvent&) {}
void Client::CmXactSelectEvent(wxCommandEvent&) {}
void Client::CmZapEventDownloadAll(wxCommandEvent&) {}
void Client::CmZapEventDownloadSelected(wxCommandEvent&) {}
void Client::CmZapEventRaceDetails(wxCommandEvent&) {}
void Client::CmZapEventSaveLogin(wxCommandEvent&) {}
void Client::CmZapEventSelectAllEvents(wxCommandEvent&) {}
void Client::CmZapEventSelectFutureEvents(wxCommandEvent&) {}
void Client::CmZapEventSyncDownload(wxCommandEvent&) {}
void Client::CmimATHLETEDownload(wxCommandEvent&) {}
void Client::CmimATHLETELogin(wxCommandEvent&) {}
void Client::CmimATHLETERaceDetails(wxCommandEvent&) {}
void Client::CmimATHLETESelectRace(wxCommandEvent&) {}
