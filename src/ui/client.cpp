#include "ui/client.h"

#include "core/app_globals.h"
#include "core/program_parts.h"
#include "core/client_state.h"
#include "core/debug_log.h"
#include "core/help.h"
#include "core/main_loop.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/race_session_interface.h"
#include "core/settings.h"
#include "core/version.h"
#include "platform/dynamic_library.h"
#include "ui/about_dialog.h"
#include "ui/external_timers_dialog.h"
#include "ui/preferences_dialog.h"
#include "ui/command_ids.h"
#include "ui/main_frame.h"
#include "ui/menus.h"
#include "ui/pending_commands.h"
#include "ui/work_window.h"
#include "ui/engine_clock.h"
#include "ui/wx_ui_host.h"

#include <filesystem>

wxDEFINE_EVENT(EVT_OPEN_RESULTS, wxCommandEvent);
wxDEFINE_EVENT(EVT_OPEN_ENTER, wxCommandEvent);

wxWindow* focusWindow = nullptr;

namespace {
constexpr int kOpenTimer = 1;
constexpr int kCloseTimer = 5;
constexpr int kOpenMs = 200;
}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(Client, wxWindow)
    EVT_MENU(CM_ESCAPE, Client::CmEscape)
    EVT_MENU(CM_SCROLL_LOCK, Client::CmSL)
    EVT_MENU(CM_HELP_ABOUT, Client::CmAbout)
    EVT_MENU(CM_RESULTS, Client::CmResults)
    EVT_MENU(CM_ACTIVE_DOWNLOAD_AUTO, Client::CmActiveDownloadAuto)
    EVT_MENU(CM_ACTIVE_DOWNLOAD_MANUAL, Client::CmActiveDownloadManual)
    EVT_MENU(CM_ACTIVE_SAVE_LOGIN, Client::CmActiveSaveLogin)
    EVT_MENU(CM_OPEN_RACE, Client::CmOpenRace)
    EVT_MENU(CM_EDIT_ALT_KEYS, Client::CmEditAltKeys)
    EVT_MENU(CM_CHIP_BIB_ID, Client::CmChipBibId)
    EVT_MENU(CM_CHIP_CHIP_ID, Client::CmChipChipId)
    EVT_MENU(CM_CHIP_TO_KEYBOARD_AND_RESULTS, Client::CmChipToKeyboardAndResults)
    EVT_MENU(CM_CONNECTED_DEVICES, Client::CmConnectedDevices)
    EVT_MENU(CM_EDIT_ENTRIES_INI, Client::CmEditEntriesIni)
    EVT_MENU(CM_ERASE_ALL_NAMES, Client::CmEraseAllNames)
    EVT_MENU(CM_VIEW_MERGE_PROB, Client::CmViewMergeProb)
    EVT_MENU(CM_HELP_CONTENTS, Client::CmHelpContents)
    EVT_MENU(CM_ENTER_SEARCH, Client::CmEnterSearch)
    EVT_MENU(CM_DISPLAY_ACTIVE_CLIENTS, Client::CmDisplayActiveClients)
    EVT_MENU(CM_SAVE_RACE_AS, Client::CmSaveRaceAs)
    EVT_MENU(CM_ENTER_EDIT_NAMES, Client::CmEnterEditNames)
    EVT_MENU(CM_BROWSE_DATABASE, Client::CmBrowseDatabase)
    EVT_MENU(CM_INIT_RESULTS, Client::CmInitResults)
    EVT_MENU(CM_IMPORT, Client::CmImport)
    EVT_MENU(CM_MENU_CHOICE_ALL, Client::CmMenuChoiceAll)
    EVT_MENU(CM_EDIT_DIVISIONS, Client::CmEditDivisions)
    EVT_MENU(CM_EDIT_EVENTS_MAPPING, Client::CmEditEventsMapping)
    EVT_MENU(CM_CLOSE_RACE, Client::CmCloseRace)
    EVT_MENU(CM_VIEW_GUNTIME, Client::CmViewGuntime)
    EVT_MENU(CM_PREFERENCES, Client::CmPreferences)
    EVT_MENU(CM_EXPORT, Client::CmExport)
    EVT_MENU(CM_DESIGN_SCREEN, Client::CmDesignScreen)
    EVT_MENU(CM_FILE_NEW, Client::CmFileNew)
    EVT_MENU(CM_FILE_OPEN, Client::CmFileOpen)
    EVT_MENU(CM_FILE_SAVE_AS, Client::CmNothing)
    EVT_MENU(CM_FILE_PRINT, Client::CmFilePrint)
    EVT_MENU(CM_FILE_PAGE_SETUP, Client::CmPageSetup)
    EVT_MENU(CM_CLOSE_CHILDREN, Client::CmCloseChildren)
    EVT_MENU(CM_MISCELLANEOUS_MENU, Client::CmMiscellaneousMenu)
    EVT_MENU(CM_REPORTS, Client::CmListings)
    EVT_MENU(CM_EDIT_CLIENTS_TABLE, Client::CmEditClientsTable)
    EVT_MENU(CM_EDIT_ROLES_TABLE, Client::CmEditRolesTable)
    EVT_MENU(CM_CLOSE_RACE_BUTTON, Client::CmCloseRace)
    EVT_MENU(CM_INITIALIZE_MENU, Client::CmInitializeMenu)
    EVT_MENU(CM_HELP, Client::CmHelpContents)
    EVT_MENU(CM_INIT_RESULTS_ALT, Client::CmInitResults)
    EVT_MENU(CM_START_INTERNAL_TIMER, Client::CmStartInternalTimer)
    EVT_MENU(CM_INIT_EXTERNAL_TIMER, Client::CmInitExternalTimer)
    EVT_MENU(CM_INIT_PUSH_BUTTON, Client::CmInitPushButton)
    EVT_MENU(CM_EDIT_EVENT_LIST, Client::CmEditEventList)
    EVT_MENU(CM_SIMULATE_RACE, Client::CmSimulateRace)
    EVT_MENU(CM_CHIP_AUTO_LOAD, Client::CmChipAutoLoad)
    EVT_MENU(CM_CHIP_TO_KEYBOARD, Client::CmChipToKeyboard)
    EVT_MENU(CM_CHIP_INSERT_MANUAL_SAVE, Client::CmChipInsertManualSave)
    EVT_MENU(CM_CHIP_INSERT_AUTO_SAVE, Client::CmChipInsertAutoSave)
    EVT_MENU(CM_CHIP_TO_RESULTS, Client::CmChipToResults)
    EVT_MENU(CM_EDIT_UNREGISTERED_RUNNER, Client::CmEditUnregisteredRunner)
    EVT_MENU(CM_JCHIP_FILE_LOADING, Client::CmJChipFileLoading)
    EVT_MENU(CM_RACE_IT_SAVE_LOGIN, Client::CmRaceItSaveLogin)
    EVT_MENU(CM_RACE_IT_DOWNLOAD, Client::CmRaceItDownload)
    EVT_MENU(CM_ONLINE_SYSTEM_CT_LIVE, Client::CmOnlineSystemCTLive)
    EVT_MENU(CM_CT_LIVE_SAVE_LOGIN, Client::CmCTLiveSaveLogin)
    EVT_MENU(CM_CT_LIVE_SELECT_ALL_EVENTS, Client::CmCTLiveSelectAllEvents)
    EVT_MENU(CM_RUN_SIGN_UP_LOGIN, Client::CmRunSignUpLogin)
    EVT_MENU(CM_RTRT_SYNC_DOWNLOAD, Client::CmRTRTSyncDownload)
    EVT_MENU(CM_RUN_SIGN_UP_SELECT_FUTURE_RACES, Client::CmRunSignUpSelectFutureRaces)
    EVT_MENU(CM_RUN_SIGN_UP_SELECT_ALL_RACES, Client::CmRunSignUpSelectAllRaces)
    EVT_MENU(CM_RACE_IT_SELECT_EVENT, Client::CmRaceItSelectEvent)
    EVT_MENU(CM_RUN_SIGN_UP_VIEW_RESULTS, Client::CmRunSignUpViewResults)
    EVT_MENU(CM_RUN_SIGN_UP_SYNC_DOWNLOAD, Client::CmRunSignUpSyncDownload)
    EVT_MENU(CM_RUN_SIGN_UP_SET_UP_SPLITS, Client::CmRunSignUpSetUpSplits)
    EVT_MENU(CM_CT_LIVE_SYNC_DOWNLOAD, Client::CmCTLiveSyncDownload)
    EVT_MENU(CM_CT_LIVE_EVENT_DETAILS, Client::CmCTLiveEventDetails)
    EVT_MENU(CM_RUN_SIGN_UP_RACE_DETAILS, Client::CmRunSignUpRaceDetails)
    EVT_MENU(CM_RACE_IT_RACE_DETAILS, Client::CmRaceItRaceDetails)
    EVT_MENU(CM_CT_LIVE_SYNC_TOGGLE, Client::CmCTLiveSyncToggle)
    EVT_MENU(CM_CT_LIVE_FIELD_MAPPING, Client::CmCTLiveFieldMapping)
    EVT_MENU(CM_ZAP_EVENT_SAVE_LOGIN, Client::CmZapEventSaveLogin)
    EVT_MENU(CM_ZAP_EVENT_SELECT_FUTURE_EVENTS, Client::CmZapEventSelectFutureEvents)
    EVT_MENU(CM_ZAP_EVENT_RACE_DETAILS, Client::CmZapEventRaceDetails)
    EVT_MENU(CM_ONLINE_MENU, Client::CmOnlineMenu)
    EVT_MENU(CM_XACT_LOGIN, Client::CmXactLogin)
    EVT_MENU(CM_XACT_LOGOUT, Client::CmXactLogout)
    EVT_MENU(CM_XACT_SELECT_EVENT, Client::CmXactSelectEvent)
    EVT_MENU(CM_XACT_DOWNLOAD_REGISTRATIONS, Client::CmXactDownloadRegistrations)
    EVT_MENU(CM_XACT_EVENT_DETAILS, Client::CmXactEventDetails)
    EVT_MENU(CM_RTRT_SELECT_EVENT, Client::CmRTRTSelectEvent)
    EVT_MENU(CM_RTRT_EVENT_DETAILS, Client::CmRTRTEventDetails)
    EVT_MENU(CM_XACT_SYNC_TOGGLE, Client::CmXactSyncToggle)
    EVT_MENU(CM_RUN_SIGN_UP_DOWNLOAD_ALL, Client::CmRunSignUpDownloadAll)
    EVT_MENU(CM_RTRT_LOGIN, Client::CmRTRTLogin)
    EVT_MENU(CM_ZAP_EVENT_DOWNLOAD_ALL, Client::CmZapEventDownloadAll)
    EVT_MENU(CM_RTRT_DOWNLOAD, Client::CmRTRTDownload)
    EVT_MENU(CM_QUORAVEL_RESULTS_SIGN_IN, Client::CmQuoravelResultsSignIn)
    EVT_MENU(CM_QUORAVEL_RESULTS_SELECT_ALL_RACES, Client::CmQuoravelResultsSelectAllRaces)
    EVT_MENU(CM_QUORAVEL_RESULTS_SELECT_FUTURE_RACES, Client::CmQuoravelResultsSelectFutureRaces)
    EVT_MENU(CM_QUORAVEL_RESULTS_CREATE_RACE, Client::CmQuoravelResultsCreateRace)
    EVT_MENU(CM_QUORAVEL_RESULTS_VIEW_RESULTS, Client::CmQuoravelResultsViewResults)
    EVT_MENU(CM_QUORAVEL_RESULTS_DETAILS, Client::CmQuoravelResultsDetails)
    EVT_MENU(CM_CT_LIVE_VIEW_RESULTS, Client::CmCTLiveViewResults)
    EVT_MENU(CM_CT_LIVE_OPTION_TOGGLE, Client::CmCTLiveOptionToggle)
    EVT_MENU(CM_RUN_SIGN_UP_OPTION_TOGGLE, Client::CmRunSignUpOptionToggle)
    EVT_MENU(CM_ONLINE_SYSTEM_ACTIVE, Client::CmOnlineSystemActive)
    EVT_MENU(CM_ONLINE_SYSTEM_RACE_IT, Client::CmOnlineSystemRaceIt)
    EVT_MENU(CM_ONLINE_SYSTEM_RUN_SIGN_UP_ALIAS, Client::CmOnlineSystemRunSignUpAlias)
    EVT_MENU(CM_ONLINE_SYSTEM_RTRT, Client::CmOnlineSystemRTRT)
    EVT_MENU(CM_ONLINE_SYSTEM_SMS, Client::CmOnlineSystemSms)
    EVT_MENU(CM_ONLINE_SYSTEM_XACT, Client::CmOnlineSystemXact)
    EVT_MENU(CM_ONLINE_SYSTEM_ZAP_EVENT, Client::CmOnlineSystemZapEvent)
    EVT_MENU(CM_RUN_SIGN_UP_SYNC_TOGGLE, Client::CmRunSignUpSyncToggle)
    EVT_MENU(CM_THE_DRIVEN_SAVE_LOGIN, Client::CmTheDrivenSaveLogin)
    EVT_MENU(CM_RUN_SIGN_UP_VIEW_CUSTOM_RESULTS, Client::CmRunSignUpViewCustomResults)
    EVT_MENU(CM_CT_LIVE_VIEW_CUSTOM_RESULTS, Client::CmCTLiveViewCustomResults)
    EVT_MENU(CM_ZAP_EVENT_SYNC_TOGGLE, Client::CmZapEventSyncToggle)
    EVT_MENU(CM_RUN_SIGN_UP_DOWNLOAD_SELECTED, Client::CmRunSignUpDownloadSelected)
    EVT_MENU(CM_CT_LIVE_DOWNLOAD_ALL, Client::CmCTLiveDownloadAll)
    EVT_MENU(CM_CT_LIVE_DOWNLOAD_SELECTED, Client::CmCTLiveDownloadSelected)
    EVT_MENU(CM_ONLINE_SYSTEM_EVENTBRITE, Client::CmOnlineSystemEventbrite)
    EVT_MENU(CM_EVENTBRITE_GET_NEW_TOKEN, Client::CmEventbriteGetNewToken)
    EVT_MENU(CM_EVENTBRITE_SELECT_FUTURE_EVENTS, Client::CmEventbriteSelectFutureEvents)
    EVT_MENU(CM_EVENTBRITE_SELECT_ALL_EVENTS, Client::CmEventbriteSelectAllEvents)
    EVT_MENU(CM_EVENTBRITE_DOWNLOAD, Client::CmEventbriteDownload)
    EVT_MENU(CM_EVENTBRITE_EVENT_DETAILS, Client::CmEventbriteEventDetails)
    EVT_MENU(CM_EVENTBRITE_PASTE_TOKEN, Client::CmEventbritePasteToken)
    EVT_MENU(CM_ZAP_EVENT_DOWNLOAD_SELECTED, Client::CmZapEventDownloadSelected)
    EVT_MENU(CM_ONLINE_SYSTEM_SIGN_ME_UP, Client::CmOnlineSystemSignMeUp)
    EVT_MENU(CM_SIGN_ME_UP_SELECT_RACE, Client::CmSignMeUpSelectRace)
    EVT_MENU(CM_SIGN_ME_UP_RACE_DETAILS, Client::CmSignMeUpRaceDetails)
    EVT_MENU(CM_SIGN_ME_UP_SAVE_LOGIN, Client::CmSignMeUpSaveLogin)
    EVT_MENU(CM_SIGN_ME_UP_DOWNLOAD, Client::CmSignMeUpDownload)
    EVT_MENU(CM_ONLINE_SYSTEM_THE_DRIVEN, Client::CmOnlineSystemTheDriven)
    EVT_MENU(CM_THE_DRIVEN_SELECT_RACE, Client::CmTheDrivenSelectRace)
    EVT_MENU(CM_THE_DRIVEN_DOWNLOAD_ALL, Client::CmTheDrivenDownloadAll)
    EVT_MENU(CM_THE_DRIVEN_RACE_DETAILS, Client::CmTheDrivenRaceDetails)
    EVT_MENU(CM_THE_DRIVEN_DOWNLOAD_SELECTED, Client::CmTheDrivenDownloadSelected)
    EVT_MENU(CM_CT_LIVE_SELECT_FUTURE_EVENTS, Client::CmCTLiveSelectFutureEvents)
    EVT_MENU(CM_ZAP_EVENT_SELECT_ALL_EVENTS, Client::CmZapEventSelectAllEvents)
    EVT_MENU(CM_RTRT_UPLOAD_ALL, Client::CmRTRTUploadAll)
    EVT_MENU(CM_RTRT_UPLOAD_CHANGED, Client::CmRTRTUploadChanged)
    EVT_MENU(CM_RTRT_SYNC_TOGGLE, Client::CmRTRTSyncToggle)
    EVT_MENU(CM_ONLINE_SYSTEM_ACTIVE_WORKS, Client::CmOnlineSystemActiveWorks)
    EVT_MENU(CM_ONLINE_SYSTEM_RACE_ENTRY, Client::CmOnlineSystemRaceEntry)
    EVT_MENU(CM_ONLINE_SYSTEM_PELLMARK, Client::CmOnlineSystemPellmark)
    EVT_MENU(CM_RACE_ENTRY_DOWNLOAD, Client::CmRaceEntryDownload)
    EVT_MENU(CM_RACE_ENTRY_RACE_DETAILS, Client::CmRaceEntryRaceDetails)
    EVT_MENU(CM_RACE_ENTRY_LOGIN, Client::CmRaceEntryLogin)
    EVT_MENU(CM_PELLMARK_LOGIN, Client::CmPellmarkLogin)
    EVT_MENU(CM_RACE_ENTRY_SELECT_FUTURE_RACES, Client::CmRaceEntrySelectFutureRaces)
    EVT_MENU(CM_RACE_ENTRY_SELECT_ALL_RACES, Client::CmRaceEntrySelectAllRaces)
    EVT_MENU(CM_PELLMARK_SELECT_ALL_RACES, Client::CmPellmarkSelectAllRaces)
    EVT_MENU(CM_PELLMARK_RACE_DETAILS, Client::CmPellmarkRaceDetails)
    EVT_MENU(CM_ACTIVE_WORKS_SAVE_TOKEN, Client::CmActiveWorksSaveToken)
    EVT_MENU(CM_ACTIVE_WORKS_SELECT_ALL_EVENTS, Client::CmActiveWorksSelectAllEvents)
    EVT_MENU(CM_ACTIVE_WORKS_DOWNLOAD, Client::CmActiveWorksDownload)
    EVT_MENU(CM_ACTIVE_WORKS_EVENT_DETAILS, Client::CmActiveWorksEventDetails)
    EVT_MENU(CM_ACTIVE_WORKS_SELECT_FUTURE_EVENTS, Client::CmActiveWorksSelectFutureEvents)
    EVT_MENU(CM_ONLINE_SYSTEM_IMATHLETE, Client::CmOnlineSystemimATHLETE)
    EVT_MENU(CM_ONLINE_SYSTEM_MY_LAPS, Client::CmOnlineSystemMyLaps)
    EVT_MENU(CM_IMATHLETE_LOGIN, Client::CmimATHLETELogin)
    EVT_MENU(CM_IMATHLETE_SELECT_RACE, Client::CmimATHLETESelectRace)
    EVT_MENU(CM_IMATHLETE_DOWNLOAD, Client::CmimATHLETEDownload)
    EVT_MENU(CM_IMATHLETE_RACE_DETAILS, Client::CmimATHLETERaceDetails)
    EVT_MENU(CM_QUORAVEL_RESULTS_UPLOAD_NEW_AND_MODIFIED, Client::CmQuoravelResultsUploadNewAndModified)
    EVT_MENU(CM_QUORAVEL_RESULTS_UPLOAD_ALL, Client::CmQuoravelResultsUploadAll)
    EVT_MENU(CM_ONLINE_SYSTEM_TFRRS, Client::CmOnlineSystemTFRRS)
    EVT_MENU(CM_CT_LIVE_UPLOAD_ALL, Client::CmCTLiveUploadAll)
    EVT_MENU(CM_CT_LIVE_UPLOAD_CHANGED, Client::CmCTLiveUploadChanged)
    EVT_MENU(CM_TFRRS_LOGIN, Client::CmTFRRSLogin)
    EVT_MENU(CM_TFRRS_SELECT_ALL_MEETS, Client::CmTFRRSSelectAllMeets)
    EVT_MENU(CM_TFRRS_MEET_DETAILS, Client::CmTFRRSMeetDetails)
    EVT_MENU(CM_PELLMARK_SELECT_FUTURE_RACES, Client::CmPellmarkSelectFutureRaces)
    EVT_MENU(CM_TFRRS_VIEW_RESULTS, Client::CmTFRRSViewResults)
    EVT_MENU(CM_TFRRS_SELECT_FUTURE_MEETS, Client::CmTFRRSSelectFutureMeets)
    EVT_MENU(CM_CT_LIVE_DOWNLOAD_TEAMS, Client::CmCTLiveDownloadTeams)
    EVT_MENU(CM_SMS_SAVE_LOGIN, Client::CmSmsSaveLogin)
    EVT_MENU(CM_IMPORT_REPLACE, Client::CmImportReplace)
    EVT_MENU(CM_MY_LAPS_SELECT_RACE, Client::CmMyLapsSelectRace)
    EVT_MENU(CM_MY_LAPS_DOWNLOAD_ALL, Client::CmMyLapsDownloadAll)
    EVT_MENU(CM_MY_LAPS_DOWNLOAD_SELECTED, Client::CmMyLapsDownloadSelected)
    EVT_MENU(CM_MY_LAPS_LOGIN, Client::CmMyLapsLogin)
    EVT_MENU(CM_MY_LAPS_RACE_DETAILS, Client::CmMyLapsRaceDetails)
    EVT_MENU(CM_CT_LIVE_DOWNLOAD_GROUPS, Client::CmCTLiveDownloadGroups)
    EVT_MENU(CM_ONLINE_SYSTEM_LIGHTBOX, Client::CmOnlineSystemLightbox)
    EVT_MENU(CM_LIGHTBOX_LOGIN, Client::CmLightboxLogin)
    EVT_MENU(CM_GET_ME_REGISTERED_GET_NEW_TOKEN, Client::CmGetMeRegisteredGetNewToken)
    EVT_MENU(CM_GET_ME_REGISTERED_EVENT_DETAILS, Client::CmGetMeRegisteredEventDetails)
    EVT_MENU(CM_ONLINE_SYSTEM_GET_ME_REGISTERED, Client::CmOnlineSystemGetMeRegistered)
    EVT_MENU(CM_GET_ME_REGISTERED_SELECT_ALL_EVENTS, Client::CmGetMeRegisteredSelectAllEvents)
    EVT_MENU(CM_GET_ME_REGISTERED_SELECT_FUTURE_EVENTS, Client::CmGetMeRegisteredSelectFutureEvents)
    EVT_MENU(CM_GET_ME_REGISTERED_DOWNLOAD, Client::CmGetMeRegisteredDownload)
    EVT_MENU(CM_GET_ME_REGISTERED_PASTE_TOKEN, Client::CmGetMeRegisteredPasteToken)
    EVT_MENU(CM_ACTIVE_WORKS_CREATE_EVENT, Client::CmActiveWorksCreateEvent)
    EVT_MENU(CM_ACTIVE_WORKS_VIEW_EVENT_ONLINE, Client::CmActiveWorksViewEventOnline)
    EVT_MENU(CM_PELLMARK_DOWNLOAD_ALL, Client::CmPellmarkDownloadAll)
    EVT_MENU(CM_PELLMARK_DOWNLOAD_SELECTED, Client::CmPellmarkDownloadSelected)
    EVT_MENU(CM_PELLMARK_VIEW_DASHBOARD, Client::CmPellmarkViewDashboard)
    EVT_MENU(CM_PELLMARK_VIEW_RESULTS, Client::CmPellmarkViewResults)
    EVT_MENU(CM_CTRL_ALT_T, Client::CmNothing)
    EVT_MENU(CM_ESEO_LOGIN, Client::CmESEOLogin)
    EVT_MENU(CM_ESEO_SELECT_RACE, Client::CmESEOSelectRace)
    EVT_MENU(CM_ESEO_DETAILS, Client::CmESEODetails)
    EVT_MENU(CM_QUORAVEL_RESULTS_SIGN_UP, Client::CmQuoravelResultsSignUp)
    EVT_MENU(CM_ONLINE_SYSTEM_RUN_SIGN_UP, Client::CmOnlineSystemRunSignUp)
    EVT_MENU(CM_QUORAVEL_RESULTS_DOWNLOAD_ALL, Client::CmQuoravelResultsDownloadAll)
    EVT_MENU(CM_QUORAVEL_RESULTS_DOWNLOAD_SELECTED, Client::CmQuoravelResultsDownloadSelected)
    EVT_MENU(CM_QUORAVEL_RESULTS_VIEW_CUSTOM_RESULTS, Client::CmQuoravelResultsViewCustomResults)
    EVT_MENU(CM_QUORAVEL_RESULTS_DASHBOARD, Client::CmQuoravelResultsDashboard)
    EVT_MENU(CM_QUORAVEL_RESULTS_UPLOAD_NEW, Client::CmQuoravelResultsUploadNew)
    EVT_MENU(CM_QUORAVEL_RESULTS_NOTIFICATIONS, Client::CmQuoravelResultsNotifications)
    EVT_MENU(CM_QUORAVEL_RESULTS_YOUR_CREDITS, Client::CmQuoravelResultsYourCredits)
    EVT_MENU(CM_QUORAVEL_RESULTS_SYNC_TOGGLE, Client::CmQuoravelResultsSyncToggle)
    EVT_MENU(CM_QUORAVEL_RESULTS_EDIT_RACE, Client::CmQuoravelResultsEditRace)
    EVT_MENU(CM_MY_LAPS_VIEW_CUSTOM_RESULTS, Client::CmMyLapsViewCustomResults)
    EVT_MENU(CM_ZAP_EVENT_SYNC_DOWNLOAD, Client::CmZapEventSyncDownload)
    EVT_MENU(CM_ONLINE_SYSTEM_ESEO, Client::CmOnlineSystemESEO)
    EVT_MENU(CM_ESEO_DOWNLOAD, Client::CmESEODownload)
    EVT_MENU(CM_PELLMARK_DOWNLOAD_TEAMS, Client::CmPellmarkDownloadTeams)
    EVT_MENU(CM_PELLMARK_EDIT_TEAM_MAPPING, Client::CmPellmarkEditTeamMapping)
    EVT_MENU(CM_EDIT_IGNORED_CHIPS, Client::CmEditIgnoredChips)
    EVT_UPDATE_UI(CM_RESULTS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_ACTIVE_DOWNLOAD_AUTO, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_ACTIVE_DOWNLOAD_MANUAL, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_ACTIVE_SAVE_LOGIN, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_EDIT_ALT_KEYS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_CONNECTED_DEVICES, Client::CeConnectedDevices)
    EVT_UPDATE_UI(CM_EDIT_ENTRIES_INI, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_ERASE_ALL_NAMES, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_VIEW_MERGE_PROB, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_ENTER_SEARCH, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_DISPLAY_ACTIVE_CLIENTS, Client::CeActiveClients)
    EVT_UPDATE_UI(CM_SAVE_RACE_AS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_ENTER_EDIT_NAMES, Client::CeEnterEditNames)
    EVT_UPDATE_UI(CM_BROWSE_DATABASE, Client::CeBrowseDatabase)
    EVT_UPDATE_UI(CM_INIT_RESULTS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_IMPORT, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_EDIT_DIVISIONS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_CLOSE_RACE, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_EXPORT, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_DESIGN_SCREEN, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_FILE_PRINT, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_CLOSE_CHILDREN, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_MISCELLANEOUS_MENU, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_REPORTS, Client::CeListings)
    EVT_UPDATE_UI(CM_EDIT_CLIENTS_TABLE, Client::CeServerRunning)
    EVT_UPDATE_UI(CM_EDIT_ROLES_TABLE, Client::CeServerRunning)
    EVT_UPDATE_UI(CM_CLOSE_RACE_BUTTON, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_INITIALIZE_MENU, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_START_INTERNAL_TIMER, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_INIT_EXTERNAL_TIMER, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_INIT_PUSH_BUTTON, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_EDIT_EVENT_LIST, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_SIMULATE_RACE, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_EDIT_UNREGISTERED_RUNNER, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_RACE_IT_SAVE_LOGIN, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_RACE_IT_DOWNLOAD, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_SAVE_LOGIN, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_SELECT_ALL_EVENTS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_RACE_IT_SELECT_EVENT, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_RUN_SIGN_UP_SET_UP_SPLITS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_EVENT_DETAILS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_RACE_IT_RACE_DETAILS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_SYNC_TOGGLE, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_FIELD_MAPPING, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_ZAP_EVENT_SAVE_LOGIN, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_ZAP_EVENT_SELECT_FUTURE_EVENTS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_ZAP_EVENT_RACE_DETAILS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_RTRT_SELECT_EVENT, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_RTRT_EVENT_DETAILS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_RTRT_DOWNLOAD, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_QUORAVEL_RESULTS_SIGN_IN, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_QUORAVEL_RESULTS_SELECT_ALL_RACES, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_QUORAVEL_RESULTS_SELECT_FUTURE_RACES, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_QUORAVEL_RESULTS_VIEW_RESULTS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_QUORAVEL_RESULTS_DETAILS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_VIEW_RESULTS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_OPTION_TOGGLE, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_RUN_SIGN_UP_OPTION_TOGGLE, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_THE_DRIVEN_SAVE_LOGIN, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_VIEW_CUSTOM_RESULTS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_ZAP_EVENT_SYNC_TOGGLE, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_DOWNLOAD_ALL, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_DOWNLOAD_SELECTED, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_EVENTBRITE_GET_NEW_TOKEN, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_EVENTBRITE_SELECT_FUTURE_EVENTS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_EVENTBRITE_SELECT_ALL_EVENTS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_EVENTBRITE_DOWNLOAD, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_EVENTBRITE_EVENT_DETAILS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_EVENTBRITE_PASTE_TOKEN, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_ZAP_EVENT_DOWNLOAD_SELECTED, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_SIGN_ME_UP_SELECT_RACE, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_SIGN_ME_UP_RACE_DETAILS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_SIGN_ME_UP_SAVE_LOGIN, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_SIGN_ME_UP_DOWNLOAD, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_THE_DRIVEN_SELECT_RACE, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_THE_DRIVEN_DOWNLOAD_ALL, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_THE_DRIVEN_RACE_DETAILS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_THE_DRIVEN_DOWNLOAD_SELECTED, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_SELECT_FUTURE_EVENTS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_ZAP_EVENT_SELECT_ALL_EVENTS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_IMATHLETE_LOGIN, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_IMATHLETE_SELECT_RACE, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_IMATHLETE_DOWNLOAD, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_IMATHLETE_RACE_DETAILS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_SMS_SAVE_LOGIN, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_IMPORT_REPLACE, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_MY_LAPS_DOWNLOAD_SELECTED, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_LIGHTBOX_LOGIN, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_GET_ME_REGISTERED_GET_NEW_TOKEN, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_GET_ME_REGISTERED_EVENT_DETAILS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_GET_ME_REGISTERED_SELECT_ALL_EVENTS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_GET_ME_REGISTERED_SELECT_FUTURE_EVENTS, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_GET_ME_REGISTERED_DOWNLOAD, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_GET_ME_REGISTERED_PASTE_TOKEN, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_QUORAVEL_RESULTS_SIGN_UP, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_QUORAVEL_RESULTS_UPLOAD_NEW, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_LIGHTBOX_SELECT_RACE, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_LIGHTBOX_DOWNLOAD, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_RACE_ITEM_40475, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_RACE_ITEM_40133, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_RACE_ITEM_40111, Client::CeRaceOpen)
    EVT_UPDATE_UI(CM_RACE_ITEM_41292, Client::CeRaceOpen)
    EVT_MENU_RANGE(CM_MENU_CHOICE_FIRST, CM_MENU_CHOICE_LAST, Client::CmMenuChoice)
    EVT_TIMER(wxID_ANY, Client::EvTimer)
    EVT_COMMAND(wxID_ANY, EVT_OPEN_RESULTS, Client::EvOpenResults)
    EVT_COMMAND(wxID_ANY, EVT_OPEN_ENTER, Client::EvOpenEnter)
    EVT_PAINT(Client::Paint)
    EVT_CHAR(Client::EvChar)
    EVT_SIZE(Client::EvSize)
    EVT_LEFT_DOWN(Client::EvLButtonDown)
    EVT_MOTION(Client::EvMouseMove)
wxEND_EVENT_TABLE()
// clang-format on

namespace {
// The main window whose figures the main loop shows.
Client* figuresWindow_ = nullptr;
}  // namespace

Client::Client(MainFrame* frame)
    : wxWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      frame_(frame),
      openTimer_(this, kOpenTimer),
      closeTimer_(this, kCloseTimer) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    DebugLog("Client constructor");
    textColumns = 80;
    textRows = 24;
    ClientState& state = clientState();
    state.enterOpen = state.browseOpen = state.listingsOpen = false;
    state.autoRunIntervals = {10, 30, 60, 120, 300, 600, 900};
    DebugLog("screen width, height: %d, %d", screenWidth, screenHeight);
    const int cw = textCellSize.width > 0 ? textCellSize.width : 8;
    const int ch = textCellSize.height > 0 ? textCellSize.height : 16;
    resultsEditorRect = {2, 2, static_cast<int>(screenWidth * 0.7 / cw) + 1,
                         static_cast<int>(screenHeight * 0.7 / ch) + 1};
    browserRect = resultsEditorRect;
    listingsRect = wxRect(0, 0, static_cast<int>(screenWidth * 0.7), static_cast<int>(screenHeight * 0.7));
    std::error_code ec;
    startFolder_ = std::filesystem::current_path(ec).string();
    figuresWindow_ = this;
}

void Client::ShowRaceFiguresOfMainWindow() {
    if (figuresWindow_) figuresWindow_->showRaceFigures();
}

Client::~Client() {
    if (figuresWindow_ == this) figuresWindow_ = nullptr;
    hookListingBrowser(false);
    engineClock().stop();
    openTimer_.Stop();
    closeTimer_.Stop();
    if (focusWindow == this) focusWindow = nullptr;
}

void Client::SetupWindow() {
    std::string version = getVersionString();
    if (!version.empty()) {
        versionText_ = wxString::FromUTF8("Version " + version);
        DebugLog("Version %s", version.c_str());
    }
    platform::DynamicLibrary converter;
    if (converter.open(homePath, "Tiris2CC.DLL")) {
        if (!converter.symbol("Int2CC")) infoBox("Problem finding Int2CC()");
        else programParts().loadChipConverter();
    }
    hookListingBrowser(true);
    loadLogo();
    openTimer_.StartOnce(kOpenMs);
    // The main loop ticks from here on; the menus and tool bars follow each tick.
    engineClock().start([this] {
        if (clientState().raceOpen) focusWindow = wxWindow::FindFocus();
        frame_->refreshBarMenus();
    });
    SetCursor(wxCursor(wxCURSOR_ARROW));
}

bool Client::CanClose() {
    if (yesNoBox("Exit from Quoravel?") != 'Y') return false;
    frame_->savePlacement();
    return true;
}

bool Client::closeForExit(bool force) {
    SaveSettings(true);
    if (clientState().raceOpen && !CmRaceClose(false, force)) return false;
    engineClock().stop();
    openTimer_.Stop();
    closeTimer_.Stop();
    return true;
}

bool Client::handlesCommand(int id) const { return eventTableHasCommand(GetEventTable(), id); }

// ---- Timers ----

void Client::startCloseTimer() { closeTimer_.StartOnce(100); }

void Client::EvTimer(wxTimerEvent& event) {
    switch (event.GetId()) {
    case kOpenTimer:
        if (!commandLineRace.empty()) {
            DebugLog("Race %s opened by command line", commandLineRace.c_str());
            OpenRace(commandLineRace);
        }
        break;
    case kCloseTimer: CmRaceClose(true); break;
    default: break;
    }
}

// ---- Enablers ----

void Client::enable(wxUpdateUIEvent& ce, bool condition) { ce.Enable(condition && !isPendingCommand(ce.GetId())); }

void Client::CeRaceOpen(wxUpdateUIEvent& ce) { enable(ce, clientState().raceOpen); }

void Client::CeBrowseDatabase(wxUpdateUIEvent& ce) { enable(ce, clientState().raceOpen && !clientState().browseOpen); }

void Client::CeEnterEditNames(wxUpdateUIEvent& ce) { enable(ce, clientState().raceOpen && !clientState().enterOpen); }

void Client::CeListings(wxUpdateUIEvent& ce) { enable(ce, clientState().raceOpen && !clientState().listingsOpen); }

void Client::CeActiveClients(wxUpdateUIEvent& ce) {
    RaceSession* session = raceSession();
    enable(ce, clientState().raceOpen && session && session->serverClientCount() > 0);
}

void Client::CeServerRunning(wxUpdateUIEvent& ce) {
    RaceSession* session = raceSession();
    enable(ce, clientState().raceOpen && session && session->server().has_value());
}

void Client::CeConnectedDevices(wxUpdateUIEvent& ce) {
    enable(ce, programParts().deviceRowCount() > 0);
}

// ---- Pop-up menus and small commands ----

wxWindow* Client::clientArea() { return IsShown() ? static_cast<wxWindow*>(this) : frame_->GetClientWindow(); }

void Client::trackPopup(int resource, wxPoint at) {
    std::unique_ptr<wxMenu> menu(buildPopupMenu(resource));
    if (menu) trackMenu(*menu, at);
}

void Client::trackMenu(wxMenu& menu, wxPoint at) {
    // The items take their state from the commands' enablers on the frame's route, as the menu
    // bar and the tool bars do (the pop-up itself asks nobody).
    menu.UpdateUI(frame_->GetEventHandler());
    int chosen = clientArea()->GetPopupMenuSelectionFromUser(menu, at);
    if (chosen == wxID_NONE) return;
    wxCommandEvent command(wxEVT_MENU, chosen);
    command.SetEventObject(frame_);
    frame_->ProcessWindowEvent(command);
}

void Client::showInitializeMenu() { trackPopup(MENU_INITIALIZE, wxPoint(210, 0)); }
void Client::showMiscellaneousMenu() { trackPopup(MENU_MISCELLANEOUS, wxPoint(270, 0)); }

void Client::CmInitializeMenu(wxCommandEvent&) { showInitializeMenu(); }
void Client::CmMiscellaneousMenu(wxCommandEvent&) { showMiscellaneousMenu(); }

void Client::CmEscape(wxCommandEvent&) {
    if (clientState().raceOpen) CmRaceClose(true);
    else frame_->Close();
}

void Client::CmAbout(wxCommandEvent&) {
    AboutDlg about(this);
    about.ShowModal();
}

void Client::CmPreferences(wxCommandEvent&) {
    PreferencesDialog preferences(this);
    if (preferences.ShowModal() == wxID_OK) SaveSettings(false);
}

void Client::CmInitExternalTimer(wxCommandEvent&) {
    ExternalTimersDialog timers(this);
    timers.ShowModal();
}

void Client::CmInitPushButton(wxCommandEvent&) {
    PushButtonDialog pushButton(this);
    pushButton.ShowModal();
}

void Client::CmStartInternalTimer(wxCommandEvent&) {
    InternalTimerDialog timer(this);
    timer.ShowModal();
}

void Client::CmHelpContents(wxCommandEvent&) { showHelpTopic(0); }

void Client::CmNothing(wxCommandEvent&) {}
