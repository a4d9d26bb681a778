#include "ui/workspace.h"

#include "core/app_globals.h"
#include "core/program_parts.h"
#include "ui/base/workspace_state.h"
#include "core/debug_log.h"
#include "core/help.h"
#include "core/main_loop.h"
#include "core/message_boxes.h"
#include "core/race_paths.h"
#include "core/race_session_interface.h"
#include "core/settings.h"
#include "core/version.h"
#include "platform/dynamic_library.h"
#include "ui/base/about_dialog.h"
#include "ui/timing/external_timers_dialog.h"
#include "ui/base/preferences_dialog.h"
#include "ui/base/command_ids.h"
#include "ui/main_frame.h"
#include "ui/base/menus.h"
#include "ui/pending_commands.h"
#include "ui/base/work_window.h"
#include "ui/editor/edit_file.h"
#include "ui/editor/editor_windows.h"
#include "ui/base/engine_clock.h"
#include "ui/base/wx_ui_host.h"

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
wxBEGIN_EVENT_TABLE(Workspace, wxWindow)
    EVT_MENU(CM_ESCAPE, Workspace::CmEscape)
    EVT_MENU(CM_SCROLL_LOCK, Workspace::CmSL)
    EVT_MENU(CM_HELP_ABOUT, Workspace::CmAbout)
    EVT_MENU(CM_RESULTS, Workspace::CmResults)
    EVT_MENU(CM_ACTIVE_DOWNLOAD_AUTO, Workspace::CmActiveDownloadAuto)
    EVT_MENU(CM_ACTIVE_DOWNLOAD_MANUAL, Workspace::CmActiveDownloadManual)
    EVT_MENU(CM_ACTIVE_SAVE_LOGIN, Workspace::CmActiveSaveLogin)
    EVT_MENU(CM_OPEN_RACE, Workspace::CmOpenRace)
    EVT_MENU(CM_EDIT_ALT_KEYS, Workspace::CmEditAltKeys)
    EVT_MENU(CM_CHIP_BIB_ID, Workspace::CmChipBibId)
    EVT_MENU(CM_CHIP_CHIP_ID, Workspace::CmChipChipId)
    EVT_MENU(CM_CHIP_TO_KEYBOARD_AND_RESULTS, Workspace::CmChipToKeyboardAndResults)
    EVT_MENU(CM_CONNECTED_DEVICES, Workspace::CmConnectedDevices)
    EVT_MENU(CM_EDIT_ENTRIES_INI, Workspace::CmEditEntriesIni)
    EVT_MENU(CM_ERASE_ALL_NAMES, Workspace::CmEraseAllNames)
    EVT_MENU(CM_VIEW_MERGE_PROB, Workspace::CmViewMergeProb)
    EVT_MENU(CM_HELP_CONTENTS, Workspace::CmHelpContents)
    EVT_MENU(CM_ENTER_SEARCH, Workspace::CmEnterSearch)
    EVT_MENU(CM_DISPLAY_ACTIVE_CLIENTS, Workspace::CmDisplayActiveClients)
    EVT_MENU(CM_SAVE_RACE_AS, Workspace::CmSaveRaceAs)
    EVT_MENU(CM_ENTER_EDIT_NAMES, Workspace::CmEnterEditNames)
    EVT_MENU(CM_BROWSE_DATABASE, Workspace::CmBrowseDatabase)
    // The Database items of the results editor's and the text editor's menus do the same.
    EVT_MENU(CM_EDITOR_ENTER_EDIT_NAMES, Workspace::CmEnterEditNames)
    EVT_MENU(CM_EDITOR_BROWSE_DATABASE, Workspace::CmBrowseDatabase)
    EVT_MENU(CM_INIT_RESULTS, Workspace::CmInitResults)
    EVT_MENU(CM_IMPORT, Workspace::CmImport)
    EVT_MENU(CM_MENU_CHOICE_ALL, Workspace::CmMenuChoiceAll)
    EVT_MENU(CM_EDIT_DIVISIONS, Workspace::CmEditDivisions)
    EVT_MENU(CM_EDIT_EVENTS_MAPPING, Workspace::CmEditEventsMapping)
    EVT_MENU(CM_CLOSE_RACE, Workspace::CmCloseRace)
    EVT_MENU(CM_VIEW_GUNTIME, Workspace::CmViewGuntime)
    EVT_MENU(CM_PREFERENCES, Workspace::CmPreferences)
    EVT_MENU(CM_EXPORT, Workspace::CmExport)
    EVT_MENU(CM_DESIGN_SCREEN, Workspace::CmDesignScreen)
    EVT_MENU(CM_FILE_NEW, Workspace::CmFileNew)
    EVT_MENU(CM_FILE_OPEN, Workspace::CmFileOpen)
    EVT_MENU(CM_FILE_SAVE_AS, Workspace::CmNothing)
    EVT_MENU(CM_FILE_PRINT, Workspace::CmFilePrint)
    EVT_MENU(CM_FILE_PAGE_SETUP, Workspace::CmPageSetup)
    EVT_MENU(CM_CLOSE_CHILDREN, Workspace::CmCloseChildren)
    EVT_MENU(CM_MISCELLANEOUS_MENU, Workspace::CmMiscellaneousMenu)
    EVT_MENU(CM_REPORTS, Workspace::CmListings)
    EVT_MENU(CM_EDIT_CLIENTS_TABLE, Workspace::CmEditClientsTable)
    EVT_MENU(CM_EDIT_ROLES_TABLE, Workspace::CmEditRolesTable)
    EVT_MENU(CM_CLOSE_RACE_BUTTON, Workspace::CmCloseRace)
    EVT_MENU(CM_INITIALIZE_MENU, Workspace::CmInitializeMenu)
    EVT_MENU(CM_HELP, Workspace::CmHelpContents)
    EVT_MENU(CM_INIT_RESULTS_ALT, Workspace::CmInitResults)
    EVT_MENU(CM_START_INTERNAL_TIMER, Workspace::CmStartInternalTimer)
    EVT_MENU(CM_INIT_EXTERNAL_TIMER, Workspace::CmInitExternalTimer)
    EVT_MENU(CM_INIT_PUSH_BUTTON, Workspace::CmInitPushButton)
    EVT_MENU(CM_EDIT_EVENT_LIST, Workspace::CmEditEventList)
    EVT_MENU(CM_SIMULATE_RACE, Workspace::CmSimulateRace)
    EVT_MENU(CM_CHIP_AUTO_LOAD, Workspace::CmChipAutoLoad)
    EVT_MENU(CM_CHIP_TO_KEYBOARD, Workspace::CmChipToKeyboard)
    EVT_MENU(CM_CHIP_INSERT_MANUAL_SAVE, Workspace::CmChipInsertManualSave)
    EVT_MENU(CM_CHIP_INSERT_AUTO_SAVE, Workspace::CmChipInsertAutoSave)
    EVT_MENU(CM_CHIP_TO_RESULTS, Workspace::CmChipToResults)
    EVT_MENU(CM_EDIT_UNREGISTERED_RUNNER, Workspace::CmEditUnregisteredRunner)
    EVT_MENU(CM_JCHIP_FILE_LOADING, Workspace::CmJChipFileLoading)
    EVT_MENU(CM_RACE_IT_SAVE_LOGIN, Workspace::CmRaceItSaveLogin)
    EVT_MENU(CM_RACE_IT_DOWNLOAD, Workspace::CmRaceItDownload)
    EVT_MENU(CM_ONLINE_SYSTEM_CT_LIVE, Workspace::CmOnlineSystemCTLive)
    EVT_MENU(CM_CT_LIVE_SAVE_LOGIN, Workspace::CmCTLiveSaveLogin)
    EVT_MENU(CM_CT_LIVE_SELECT_ALL_EVENTS, Workspace::CmCTLiveSelectAllEvents)
    EVT_MENU(CM_RUN_SIGN_UP_LOGIN, Workspace::CmRunSignUpLogin)
    EVT_MENU(CM_RTRT_SYNC_DOWNLOAD, Workspace::CmRTRTSyncDownload)
    EVT_MENU(CM_RUN_SIGN_UP_SELECT_FUTURE_RACES, Workspace::CmRunSignUpSelectFutureRaces)
    EVT_MENU(CM_RUN_SIGN_UP_SELECT_ALL_RACES, Workspace::CmRunSignUpSelectAllRaces)
    EVT_MENU(CM_RACE_IT_SELECT_EVENT, Workspace::CmRaceItSelectEvent)
    EVT_MENU(CM_RUN_SIGN_UP_VIEW_RESULTS, Workspace::CmRunSignUpViewResults)
    EVT_MENU(CM_RUN_SIGN_UP_SYNC_DOWNLOAD, Workspace::CmRunSignUpSyncDownload)
    EVT_MENU(CM_RUN_SIGN_UP_SET_UP_SPLITS, Workspace::CmRunSignUpSetUpSplits)
    EVT_MENU(CM_CT_LIVE_SYNC_DOWNLOAD, Workspace::CmCTLiveSyncDownload)
    EVT_MENU(CM_CT_LIVE_EVENT_DETAILS, Workspace::CmCTLiveEventDetails)
    EVT_MENU(CM_RUN_SIGN_UP_RACE_DETAILS, Workspace::CmRunSignUpRaceDetails)
    EVT_MENU(CM_RACE_IT_RACE_DETAILS, Workspace::CmRaceItRaceDetails)
    EVT_MENU(CM_CT_LIVE_SYNC_TOGGLE, Workspace::CmCTLiveSyncToggle)
    EVT_MENU(CM_CT_LIVE_FIELD_MAPPING, Workspace::CmCTLiveFieldMapping)
    EVT_MENU(CM_ZAP_EVENT_SAVE_LOGIN, Workspace::CmZapEventSaveLogin)
    EVT_MENU(CM_ZAP_EVENT_SELECT_FUTURE_EVENTS, Workspace::CmZapEventSelectFutureEvents)
    EVT_MENU(CM_ZAP_EVENT_RACE_DETAILS, Workspace::CmZapEventRaceDetails)
    EVT_MENU(CM_ONLINE_MENU, Workspace::CmOnlineMenu)
    EVT_MENU(CM_XACT_LOGIN, Workspace::CmXactLogin)
    EVT_MENU(CM_XACT_LOGOUT, Workspace::CmXactLogout)
    EVT_MENU(CM_XACT_SELECT_EVENT, Workspace::CmXactSelectEvent)
    EVT_MENU(CM_XACT_DOWNLOAD_REGISTRATIONS, Workspace::CmXactDownloadRegistrations)
    EVT_MENU(CM_XACT_EVENT_DETAILS, Workspace::CmXactEventDetails)
    EVT_MENU(CM_RTRT_SELECT_EVENT, Workspace::CmRTRTSelectEvent)
    EVT_MENU(CM_RTRT_EVENT_DETAILS, Workspace::CmRTRTEventDetails)
    EVT_MENU(CM_XACT_SYNC_TOGGLE, Workspace::CmXactSyncToggle)
    EVT_MENU(CM_RUN_SIGN_UP_DOWNLOAD_ALL, Workspace::CmRunSignUpDownloadAll)
    EVT_MENU(CM_RTRT_LOGIN, Workspace::CmRTRTLogin)
    EVT_MENU(CM_ZAP_EVENT_DOWNLOAD_ALL, Workspace::CmZapEventDownloadAll)
    EVT_MENU(CM_RTRT_DOWNLOAD, Workspace::CmRTRTDownload)
    EVT_MENU(CM_QUORAVEL_RESULTS_SIGN_IN, Workspace::CmQuoravelResultsSignIn)
    EVT_MENU(CM_QUORAVEL_RESULTS_SELECT_ALL_RACES, Workspace::CmQuoravelResultsSelectAllRaces)
    EVT_MENU(CM_QUORAVEL_RESULTS_SELECT_FUTURE_RACES, Workspace::CmQuoravelResultsSelectFutureRaces)
    EVT_MENU(CM_QUORAVEL_RESULTS_CREATE_RACE, Workspace::CmQuoravelResultsCreateRace)
    EVT_MENU(CM_QUORAVEL_RESULTS_VIEW_RESULTS, Workspace::CmQuoravelResultsViewResults)
    EVT_MENU(CM_QUORAVEL_RESULTS_DETAILS, Workspace::CmQuoravelResultsDetails)
    EVT_MENU(CM_CT_LIVE_VIEW_RESULTS, Workspace::CmCTLiveViewResults)
    EVT_MENU(CM_CT_LIVE_OPTION_TOGGLE, Workspace::CmCTLiveOptionToggle)
    EVT_MENU(CM_RUN_SIGN_UP_OPTION_TOGGLE, Workspace::CmRunSignUpOptionToggle)
    EVT_MENU(CM_ONLINE_SYSTEM_ACTIVE, Workspace::CmOnlineSystemActive)
    EVT_MENU(CM_ONLINE_SYSTEM_RACE_IT, Workspace::CmOnlineSystemRaceIt)
    EVT_MENU(CM_ONLINE_SYSTEM_RUN_SIGN_UP_ALIAS, Workspace::CmOnlineSystemRunSignUpAlias)
    EVT_MENU(CM_ONLINE_SYSTEM_RTRT, Workspace::CmOnlineSystemRTRT)
    EVT_MENU(CM_ONLINE_SYSTEM_SMS, Workspace::CmOnlineSystemSms)
    EVT_MENU(CM_ONLINE_SYSTEM_XACT, Workspace::CmOnlineSystemXact)
    EVT_MENU(CM_ONLINE_SYSTEM_ZAP_EVENT, Workspace::CmOnlineSystemZapEvent)
    EVT_MENU(CM_RUN_SIGN_UP_SYNC_TOGGLE, Workspace::CmRunSignUpSyncToggle)
    EVT_MENU(CM_THE_DRIVEN_SAVE_LOGIN, Workspace::CmTheDrivenSaveLogin)
    EVT_MENU(CM_RUN_SIGN_UP_VIEW_CUSTOM_RESULTS, Workspace::CmRunSignUpViewCustomResults)
    EVT_MENU(CM_CT_LIVE_VIEW_CUSTOM_RESULTS, Workspace::CmCTLiveViewCustomResults)
    EVT_MENU(CM_ZAP_EVENT_SYNC_TOGGLE, Workspace::CmZapEventSyncToggle)
    EVT_MENU(CM_RUN_SIGN_UP_DOWNLOAD_SELECTED, Workspace::CmRunSignUpDownloadSelected)
    EVT_MENU(CM_CT_LIVE_DOWNLOAD_ALL, Workspace::CmCTLiveDownloadAll)
    EVT_MENU(CM_CT_LIVE_DOWNLOAD_SELECTED, Workspace::CmCTLiveDownloadSelected)
    EVT_MENU(CM_ONLINE_SYSTEM_EVENTBRITE, Workspace::CmOnlineSystemEventbrite)
    EVT_MENU(CM_EVENTBRITE_GET_NEW_TOKEN, Workspace::CmEventbriteGetNewToken)
    EVT_MENU(CM_EVENTBRITE_SELECT_FUTURE_EVENTS, Workspace::CmEventbriteSelectFutureEvents)
    EVT_MENU(CM_EVENTBRITE_SELECT_ALL_EVENTS, Workspace::CmEventbriteSelectAllEvents)
    EVT_MENU(CM_EVENTBRITE_DOWNLOAD, Workspace::CmEventbriteDownload)
    EVT_MENU(CM_EVENTBRITE_EVENT_DETAILS, Workspace::CmEventbriteEventDetails)
    EVT_MENU(CM_EVENTBRITE_PASTE_TOKEN, Workspace::CmEventbritePasteToken)
    EVT_MENU(CM_ZAP_EVENT_DOWNLOAD_SELECTED, Workspace::CmZapEventDownloadSelected)
    EVT_MENU(CM_ONLINE_SYSTEM_SIGN_ME_UP, Workspace::CmOnlineSystemSignMeUp)
    EVT_MENU(CM_SIGN_ME_UP_SELECT_RACE, Workspace::CmSignMeUpSelectRace)
    EVT_MENU(CM_SIGN_ME_UP_RACE_DETAILS, Workspace::CmSignMeUpRaceDetails)
    EVT_MENU(CM_SIGN_ME_UP_SAVE_LOGIN, Workspace::CmSignMeUpSaveLogin)
    EVT_MENU(CM_SIGN_ME_UP_DOWNLOAD, Workspace::CmSignMeUpDownload)
    EVT_MENU(CM_ONLINE_SYSTEM_THE_DRIVEN, Workspace::CmOnlineSystemTheDriven)
    EVT_MENU(CM_THE_DRIVEN_SELECT_RACE, Workspace::CmTheDrivenSelectRace)
    EVT_MENU(CM_THE_DRIVEN_DOWNLOAD_ALL, Workspace::CmTheDrivenDownloadAll)
    EVT_MENU(CM_THE_DRIVEN_RACE_DETAILS, Workspace::CmTheDrivenRaceDetails)
    EVT_MENU(CM_THE_DRIVEN_DOWNLOAD_SELECTED, Workspace::CmTheDrivenDownloadSelected)
    EVT_MENU(CM_CT_LIVE_SELECT_FUTURE_EVENTS, Workspace::CmCTLiveSelectFutureEvents)
    EVT_MENU(CM_ZAP_EVENT_SELECT_ALL_EVENTS, Workspace::CmZapEventSelectAllEvents)
    EVT_MENU(CM_RTRT_UPLOAD_ALL, Workspace::CmRTRTUploadAll)
    EVT_MENU(CM_RTRT_UPLOAD_CHANGED, Workspace::CmRTRTUploadChanged)
    EVT_MENU(CM_RTRT_SYNC_TOGGLE, Workspace::CmRTRTSyncToggle)
    EVT_MENU(CM_ONLINE_SYSTEM_ACTIVE_WORKS, Workspace::CmOnlineSystemActiveWorks)
    EVT_MENU(CM_ONLINE_SYSTEM_RACE_ENTRY, Workspace::CmOnlineSystemRaceEntry)
    EVT_MENU(CM_ONLINE_SYSTEM_PELLMARK, Workspace::CmOnlineSystemPellmark)
    EVT_MENU(CM_RACE_ENTRY_DOWNLOAD, Workspace::CmRaceEntryDownload)
    EVT_MENU(CM_RACE_ENTRY_RACE_DETAILS, Workspace::CmRaceEntryRaceDetails)
    EVT_MENU(CM_RACE_ENTRY_LOGIN, Workspace::CmRaceEntryLogin)
    EVT_MENU(CM_PELLMARK_LOGIN, Workspace::CmPellmarkLogin)
    EVT_MENU(CM_RACE_ENTRY_SELECT_FUTURE_RACES, Workspace::CmRaceEntrySelectFutureRaces)
    EVT_MENU(CM_RACE_ENTRY_SELECT_ALL_RACES, Workspace::CmRaceEntrySelectAllRaces)
    EVT_MENU(CM_PELLMARK_SELECT_ALL_RACES, Workspace::CmPellmarkSelectAllRaces)
    EVT_MENU(CM_PELLMARK_RACE_DETAILS, Workspace::CmPellmarkRaceDetails)
    EVT_MENU(CM_ACTIVE_WORKS_SAVE_TOKEN, Workspace::CmActiveWorksSaveToken)
    EVT_MENU(CM_ACTIVE_WORKS_SELECT_ALL_EVENTS, Workspace::CmActiveWorksSelectAllEvents)
    EVT_MENU(CM_ACTIVE_WORKS_DOWNLOAD, Workspace::CmActiveWorksDownload)
    EVT_MENU(CM_ACTIVE_WORKS_EVENT_DETAILS, Workspace::CmActiveWorksEventDetails)
    EVT_MENU(CM_ACTIVE_WORKS_SELECT_FUTURE_EVENTS, Workspace::CmActiveWorksSelectFutureEvents)
    EVT_MENU(CM_ONLINE_SYSTEM_IMATHLETE, Workspace::CmOnlineSystemimATHLETE)
    EVT_MENU(CM_ONLINE_SYSTEM_MY_LAPS, Workspace::CmOnlineSystemMyLaps)
    EVT_MENU(CM_IMATHLETE_LOGIN, Workspace::CmimATHLETELogin)
    EVT_MENU(CM_IMATHLETE_SELECT_RACE, Workspace::CmimATHLETESelectRace)
    EVT_MENU(CM_IMATHLETE_DOWNLOAD, Workspace::CmimATHLETEDownload)
    EVT_MENU(CM_IMATHLETE_RACE_DETAILS, Workspace::CmimATHLETERaceDetails)
    EVT_MENU(CM_QUORAVEL_RESULTS_UPLOAD_NEW_AND_MODIFIED, Workspace::CmQuoravelResultsUploadNewAndModified)
    EVT_MENU(CM_QUORAVEL_RESULTS_UPLOAD_ALL, Workspace::CmQuoravelResultsUploadAll)
    EVT_MENU(CM_ONLINE_SYSTEM_TFRRS, Workspace::CmOnlineSystemTFRRS)
    EVT_MENU(CM_CT_LIVE_UPLOAD_ALL, Workspace::CmCTLiveUploadAll)
    EVT_MENU(CM_CT_LIVE_UPLOAD_CHANGED, Workspace::CmCTLiveUploadChanged)
    EVT_MENU(CM_TFRRS_LOGIN, Workspace::CmTFRRSLogin)
    EVT_MENU(CM_TFRRS_SELECT_ALL_MEETS, Workspace::CmTFRRSSelectAllMeets)
    EVT_MENU(CM_TFRRS_MEET_DETAILS, Workspace::CmTFRRSMeetDetails)
    EVT_MENU(CM_PELLMARK_SELECT_FUTURE_RACES, Workspace::CmPellmarkSelectFutureRaces)
    EVT_MENU(CM_TFRRS_VIEW_RESULTS, Workspace::CmTFRRSViewResults)
    EVT_MENU(CM_TFRRS_SELECT_FUTURE_MEETS, Workspace::CmTFRRSSelectFutureMeets)
    EVT_MENU(CM_CT_LIVE_DOWNLOAD_TEAMS, Workspace::CmCTLiveDownloadTeams)
    EVT_MENU(CM_SMS_SAVE_LOGIN, Workspace::CmSmsSaveLogin)
    EVT_MENU(CM_IMPORT_REPLACE, Workspace::CmImportReplace)
    EVT_MENU(CM_MY_LAPS_SELECT_RACE, Workspace::CmMyLapsSelectRace)
    EVT_MENU(CM_MY_LAPS_DOWNLOAD_ALL, Workspace::CmMyLapsDownloadAll)
    EVT_MENU(CM_MY_LAPS_DOWNLOAD_SELECTED, Workspace::CmMyLapsDownloadSelected)
    EVT_MENU(CM_MY_LAPS_LOGIN, Workspace::CmMyLapsLogin)
    EVT_MENU(CM_MY_LAPS_RACE_DETAILS, Workspace::CmMyLapsRaceDetails)
    EVT_MENU(CM_CT_LIVE_DOWNLOAD_GROUPS, Workspace::CmCTLiveDownloadGroups)
    EVT_MENU(CM_ONLINE_SYSTEM_LIGHTBOX, Workspace::CmOnlineSystemLightbox)
    EVT_MENU(CM_LIGHTBOX_LOGIN, Workspace::CmLightboxLogin)
    EVT_MENU(CM_LIGHTBOX_SELECT_RACE, Workspace::CmLightboxSelectRace)
    EVT_MENU(CM_LIGHTBOX_DOWNLOAD, Workspace::CmLightboxDownload)
    EVT_MENU(CM_TFRRS_LOGOUT, Workspace::CmTFRRSLogout)
    EVT_MENU(CM_GET_ME_REGISTERED_GET_NEW_TOKEN, Workspace::CmGetMeRegisteredGetNewToken)
    EVT_MENU(CM_GET_ME_REGISTERED_EVENT_DETAILS, Workspace::CmGetMeRegisteredEventDetails)
    EVT_MENU(CM_ONLINE_SYSTEM_GET_ME_REGISTERED, Workspace::CmOnlineSystemGetMeRegistered)
    EVT_MENU(CM_GET_ME_REGISTERED_SELECT_ALL_EVENTS, Workspace::CmGetMeRegisteredSelectAllEvents)
    EVT_MENU(CM_GET_ME_REGISTERED_SELECT_FUTURE_EVENTS, Workspace::CmGetMeRegisteredSelectFutureEvents)
    EVT_MENU(CM_GET_ME_REGISTERED_DOWNLOAD, Workspace::CmGetMeRegisteredDownload)
    EVT_MENU(CM_GET_ME_REGISTERED_PASTE_TOKEN, Workspace::CmGetMeRegisteredPasteToken)
    EVT_MENU(CM_ACTIVE_WORKS_CREATE_EVENT, Workspace::CmActiveWorksCreateEvent)
    EVT_MENU(CM_ACTIVE_WORKS_VIEW_EVENT_ONLINE, Workspace::CmActiveWorksViewEventOnline)
    EVT_MENU(CM_PELLMARK_DOWNLOAD_ALL, Workspace::CmPellmarkDownloadAll)
    EVT_MENU(CM_PELLMARK_DOWNLOAD_SELECTED, Workspace::CmPellmarkDownloadSelected)
    EVT_MENU(CM_PELLMARK_VIEW_DASHBOARD, Workspace::CmPellmarkViewDashboard)
    EVT_MENU(CM_PELLMARK_VIEW_RESULTS, Workspace::CmPellmarkViewResults)
    EVT_MENU(CM_CTRL_ALT_T, Workspace::CmNothing)
    EVT_MENU(CM_ESEO_LOGIN, Workspace::CmESEOLogin)
    EVT_MENU(CM_ESEO_SELECT_RACE, Workspace::CmESEOSelectRace)
    EVT_MENU(CM_ESEO_DETAILS, Workspace::CmESEODetails)
    EVT_MENU(CM_QUORAVEL_RESULTS_SIGN_UP, Workspace::CmQuoravelResultsSignUp)
    EVT_MENU(CM_ONLINE_SYSTEM_RUN_SIGN_UP, Workspace::CmOnlineSystemRunSignUp)
    EVT_MENU(CM_QUORAVEL_RESULTS_DOWNLOAD_ALL, Workspace::CmQuoravelResultsDownloadAll)
    EVT_MENU(CM_QUORAVEL_RESULTS_DOWNLOAD_SELECTED, Workspace::CmQuoravelResultsDownloadSelected)
    EVT_MENU(CM_QUORAVEL_RESULTS_VIEW_CUSTOM_RESULTS, Workspace::CmQuoravelResultsViewCustomResults)
    EVT_MENU(CM_QUORAVEL_RESULTS_DASHBOARD, Workspace::CmQuoravelResultsDashboard)
    EVT_MENU(CM_QUORAVEL_RESULTS_UPLOAD_NEW, Workspace::CmQuoravelResultsUploadNew)
    EVT_MENU(CM_QUORAVEL_RESULTS_NOTIFICATIONS, Workspace::CmQuoravelResultsNotifications)
    EVT_MENU(CM_QUORAVEL_RESULTS_YOUR_CREDITS, Workspace::CmQuoravelResultsYourCredits)
    EVT_MENU(CM_QUORAVEL_RESULTS_SYNC_TOGGLE, Workspace::CmQuoravelResultsSyncToggle)
    EVT_MENU(CM_QUORAVEL_RESULTS_EDIT_RACE, Workspace::CmQuoravelResultsEditRace)
    EVT_MENU(CM_MY_LAPS_VIEW_CUSTOM_RESULTS, Workspace::CmMyLapsViewCustomResults)
    EVT_MENU(CM_ZAP_EVENT_SYNC_DOWNLOAD, Workspace::CmZapEventSyncDownload)
    EVT_MENU(CM_ONLINE_SYSTEM_ESEO, Workspace::CmOnlineSystemESEO)
    EVT_MENU(CM_ESEO_DOWNLOAD, Workspace::CmESEODownload)
    EVT_MENU(CM_PELLMARK_DOWNLOAD_TEAMS, Workspace::CmPellmarkDownloadTeams)
    EVT_MENU(CM_PELLMARK_EDIT_TEAM_MAPPING, Workspace::CmPellmarkEditTeamMapping)
    EVT_MENU(CM_EDIT_IGNORED_CHIPS, Workspace::CmEditIgnoredChips)
    EVT_MENU(CM_READS_WITHOUT_EVENT, Workspace::CmReadsWithoutEvent)
    EVT_UPDATE_UI(CM_RESULTS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_ACTIVE_DOWNLOAD_AUTO, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_ACTIVE_DOWNLOAD_MANUAL, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_ACTIVE_SAVE_LOGIN, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_EDIT_ALT_KEYS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_CONNECTED_DEVICES, Workspace::CeConnectedDevices)
    EVT_UPDATE_UI(CM_EDIT_ENTRIES_INI, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_ERASE_ALL_NAMES, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_VIEW_MERGE_PROB, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_READS_WITHOUT_EVENT, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_ENTER_SEARCH, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_DISPLAY_ACTIVE_CLIENTS, Workspace::CeActiveClients)
    EVT_UPDATE_UI(CM_SAVE_RACE_AS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_ENTER_EDIT_NAMES, Workspace::CeEnterEditNames)
    EVT_UPDATE_UI(CM_BROWSE_DATABASE, Workspace::CeBrowseDatabase)
    EVT_UPDATE_UI(CM_EDITOR_ENTER_EDIT_NAMES, Workspace::CeEnterEditNames)
    EVT_UPDATE_UI(CM_EDITOR_BROWSE_DATABASE, Workspace::CeBrowseDatabase)
    EVT_UPDATE_UI(CM_INIT_RESULTS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_IMPORT, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_EDIT_DIVISIONS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_CLOSE_RACE, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_EXPORT, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_DESIGN_SCREEN, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_FILE_PRINT, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_CLOSE_CHILDREN, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_MISCELLANEOUS_MENU, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_REPORTS, Workspace::CeListings)
    EVT_UPDATE_UI(CM_EDIT_CLIENTS_TABLE, Workspace::CeServerRunning)
    EVT_UPDATE_UI(CM_EDIT_ROLES_TABLE, Workspace::CeServerRunning)
    EVT_UPDATE_UI(CM_CLOSE_RACE_BUTTON, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_INITIALIZE_MENU, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_START_INTERNAL_TIMER, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_INIT_EXTERNAL_TIMER, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_INIT_PUSH_BUTTON, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_EDIT_EVENT_LIST, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_SIMULATE_RACE, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_EDIT_UNREGISTERED_RUNNER, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_RACE_IT_SAVE_LOGIN, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_RACE_IT_DOWNLOAD, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_SAVE_LOGIN, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_SELECT_ALL_EVENTS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_RACE_IT_SELECT_EVENT, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_RUN_SIGN_UP_SET_UP_SPLITS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_EVENT_DETAILS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_RACE_IT_RACE_DETAILS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_SYNC_TOGGLE, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_FIELD_MAPPING, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_ZAP_EVENT_SAVE_LOGIN, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_ZAP_EVENT_SELECT_FUTURE_EVENTS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_ZAP_EVENT_RACE_DETAILS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_RTRT_SELECT_EVENT, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_RTRT_EVENT_DETAILS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_RTRT_DOWNLOAD, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_QUORAVEL_RESULTS_SIGN_IN, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_QUORAVEL_RESULTS_SELECT_ALL_RACES, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_QUORAVEL_RESULTS_SELECT_FUTURE_RACES, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_QUORAVEL_RESULTS_VIEW_RESULTS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_QUORAVEL_RESULTS_DETAILS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_VIEW_RESULTS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_OPTION_TOGGLE, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_RUN_SIGN_UP_OPTION_TOGGLE, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_THE_DRIVEN_SAVE_LOGIN, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_VIEW_CUSTOM_RESULTS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_ZAP_EVENT_SYNC_TOGGLE, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_DOWNLOAD_ALL, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_DOWNLOAD_SELECTED, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_EVENTBRITE_GET_NEW_TOKEN, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_EVENTBRITE_SELECT_FUTURE_EVENTS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_EVENTBRITE_SELECT_ALL_EVENTS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_EVENTBRITE_DOWNLOAD, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_EVENTBRITE_EVENT_DETAILS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_EVENTBRITE_PASTE_TOKEN, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_ZAP_EVENT_DOWNLOAD_SELECTED, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_SIGN_ME_UP_SELECT_RACE, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_SIGN_ME_UP_RACE_DETAILS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_SIGN_ME_UP_SAVE_LOGIN, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_SIGN_ME_UP_DOWNLOAD, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_THE_DRIVEN_SELECT_RACE, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_THE_DRIVEN_DOWNLOAD_ALL, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_THE_DRIVEN_RACE_DETAILS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_THE_DRIVEN_DOWNLOAD_SELECTED, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_CT_LIVE_SELECT_FUTURE_EVENTS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_ZAP_EVENT_SELECT_ALL_EVENTS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_IMATHLETE_LOGIN, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_IMATHLETE_SELECT_RACE, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_IMATHLETE_DOWNLOAD, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_IMATHLETE_RACE_DETAILS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_SMS_SAVE_LOGIN, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_IMPORT_REPLACE, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_MY_LAPS_DOWNLOAD_SELECTED, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_LIGHTBOX_LOGIN, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_TFRRS_LOGOUT, Workspace::CeTFRRSLogout)
    EVT_UPDATE_UI(CM_GET_ME_REGISTERED_GET_NEW_TOKEN, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_GET_ME_REGISTERED_EVENT_DETAILS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_GET_ME_REGISTERED_SELECT_ALL_EVENTS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_GET_ME_REGISTERED_SELECT_FUTURE_EVENTS, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_GET_ME_REGISTERED_DOWNLOAD, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_GET_ME_REGISTERED_PASTE_TOKEN, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_QUORAVEL_RESULTS_SIGN_UP, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_QUORAVEL_RESULTS_UPLOAD_NEW, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_LIGHTBOX_SELECT_RACE, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_LIGHTBOX_DOWNLOAD, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_RACE_ITEM_40475, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_RACE_ITEM_40133, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_RACE_ITEM_40111, Workspace::CeRaceOpen)
    EVT_UPDATE_UI(CM_RACE_ITEM_41292, Workspace::CeRaceOpen)
    EVT_MENU_RANGE(CM_MENU_CHOICE_FIRST, CM_MENU_CHOICE_LAST, Workspace::CmMenuChoice)
    EVT_TIMER(wxID_ANY, Workspace::EvTimer)
    EVT_COMMAND(wxID_ANY, EVT_OPEN_RESULTS, Workspace::EvOpenResults)
    EVT_COMMAND(wxID_ANY, EVT_OPEN_ENTER, Workspace::EvOpenEnter)
    EVT_PAINT(Workspace::Paint)
    EVT_CHAR(Workspace::EvChar)
    EVT_SIZE(Workspace::EvSize)
    EVT_LEFT_DOWN(Workspace::EvLButtonDown)
    EVT_MOTION(Workspace::EvMouseMove)
wxEND_EVENT_TABLE()
// clang-format on

namespace {
// The main window whose figures the main loop shows.
Workspace* figuresWindow_ = nullptr;
}  // namespace

Workspace::Workspace(MainFrame* frame)
    : wxWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      frame_(frame),
      openTimer_(this, kOpenTimer),
      closeTimer_(this, kCloseTimer) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    DebugLog("Workspace constructor");
    textColumns = 80;
    textRows = 24;
    WorkspaceState& state = workspaceState();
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
    // QVServer's editors edit the race folder's files where they are; F9 opens the file named
    // at the caret.
    editors_ = std::make_unique<EditorWindows>(
        *frame,
        [this] {
            EditFileProfile profile;
            profile.openPath = [this](const std::string& path) { (void)openEditFile(path, true, false); };
            return profile;
        },
        MENU_TEXT_EDITOR);
}

void Workspace::ShowRaceFiguresOfMainWindow() {
    if (figuresWindow_) figuresWindow_->showRaceFigures();
}

void Workspace::SignInChosenSystemOfMainWindow() {
    if (figuresWindow_) figuresWindow_->signInChosenSystem();
}

void Workspace::OpenEnterOfMainWindow(int record) {
    if (!wxTheApp) return;
    wxTheApp->CallAfter([record] {
        if (figuresWindow_) figuresWindow_->openEnter(record);
    });
}

Workspace::~Workspace() {
    if (figuresWindow_ == this) figuresWindow_ = nullptr;
    hookListingBrowser(false);
    mainLoop().stop();
    openTimer_.Stop();
    closeTimer_.Stop();
    if (focusWindow == this) focusWindow = nullptr;
}

void Workspace::SetupWindow() {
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
    mainLoop().start(engineClock(), [this] {
        if (raceState().raceOpen) focusWindow = wxWindow::FindFocus();
        frame_->refreshBarMenus();
    });
    SetCursor(wxCursor(wxCURSOR_ARROW));
}

bool Workspace::CanClose() {
    if (yesNoBox("Exit from Quoravel?") != 'Y') return false;
    frame_->savePlacement();
    return true;
}

bool Workspace::closeForExit(bool force) {
    SaveSettings(true);
    if (raceState().raceOpen && !CmRaceClose(false, force)) return false;
    mainLoop().stop();
    openTimer_.Stop();
    closeTimer_.Stop();
    return true;
}

bool Workspace::handlesCommand(int id) const { return eventTableHasCommand(GetEventTable(), id); }

// ---- Timers ----

void Workspace::startCloseTimer() { closeTimer_.StartOnce(100); }

void Workspace::raceCommand(int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(this);
    ProcessWindowEventLocally(command);
}

void Workspace::EvTimer(wxTimerEvent& event) {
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

void Workspace::enable(wxUpdateUIEvent& ce, bool condition) { ce.Enable(condition && !isPendingCommand(ce.GetId())); }

void Workspace::CeRaceOpen(wxUpdateUIEvent& ce) { enable(ce, raceState().raceOpen); }

void Workspace::CeBrowseDatabase(wxUpdateUIEvent& ce) {
    enable(ce, raceState().raceOpen && !workspaceState().browseOpen);
}

void Workspace::CeEnterEditNames(wxUpdateUIEvent& ce) {
    enable(ce, raceState().raceOpen && !workspaceState().enterOpen);
}

void Workspace::CeListings(wxUpdateUIEvent& ce) {
    enable(ce, raceState().raceOpen && !workspaceState().listingsOpen);
}

void Workspace::CeActiveClients(wxUpdateUIEvent& ce) {
    RaceSession* session = raceSession();
    enable(ce, raceState().raceOpen && session && session->serverClientCount() > 0);
}

void Workspace::CeServerRunning(wxUpdateUIEvent& ce) {
    RaceSession* session = raceSession();
    enable(ce, raceState().raceOpen && session && session->server().has_value());
}

void Workspace::CeConnectedDevices(wxUpdateUIEvent& ce) {
    enable(ce, programParts().deviceRowCount() > 0);
}

// ---- Pop-up menus and small commands ----

wxWindow* Workspace::clientArea() { return IsShown() ? static_cast<wxWindow*>(this) : frame_->GetClientWindow(); }

void Workspace::trackPopup(int resource, wxPoint at) {
    std::unique_ptr<wxMenu> menu(buildPopupMenu(resource));
    if (menu) trackMenu(*menu, at);
}

void Workspace::trackMenu(wxMenu& menu, wxPoint at) {
    // The items take their state from the commands' enablers on the frame's route, as the menu
    // bar and the tool bars do (the pop-up itself asks nobody).
    menu.UpdateUI(frame_->GetEventHandler());
    int chosen = clientArea()->GetPopupMenuSelectionFromUser(menu, at);
    if (chosen == wxID_NONE) return;
    wxCommandEvent command(wxEVT_MENU, chosen);
    command.SetEventObject(frame_);
    frame_->ProcessWindowEvent(command);
}

void Workspace::showInitializeMenu() { trackPopup(MENU_INITIALIZE, wxPoint(210, 0)); }
void Workspace::showMiscellaneousMenu() { trackPopup(MENU_MISCELLANEOUS, wxPoint(270, 0)); }

void Workspace::CmInitializeMenu(wxCommandEvent&) { showInitializeMenu(); }
void Workspace::CmMiscellaneousMenu(wxCommandEvent&) { showMiscellaneousMenu(); }

void Workspace::CmEscape(wxCommandEvent&) {
    if (raceState().raceOpen) CmRaceClose(true);
    else frame_->Close();
}

void Workspace::CmAbout(wxCommandEvent&) {
    // While the race is served, the fingerprint workstations compare.
    std::string fingerprint;
    if (RaceSession* session = raceSession(); session && raceState().raceOpen)
        if (auto server = session->server()) fingerprint = server->fingerprint;
    AboutDlg about(this, AboutDlg::IDD_ABOUT, fingerprint);
    about.ShowModal();
}

void Workspace::CmPreferences(wxCommandEvent&) {
    const int port = Settings.tcpServerPort;
    PreferencesDialog preferences(this);
    if (preferences.ShowModal() != wxID_OK) return;
    SaveSettings(false);
    // The server starts with the race: a new port says when it counts.
    const std::string note = serverPortNote(port, Settings.tcpServerPort, raceState().raceOpen);
    if (!note.empty()) ui::uiHost().showMessageBox(ui::BoxKind::Info, "Preferences", note);
}

void Workspace::CmInitExternalTimer(wxCommandEvent&) {
    ExternalTimersDialog timers(this);
    timers.ShowModal();
}

void Workspace::CmInitPushButton(wxCommandEvent&) {
    PushButtonDialog pushButton(this);
    pushButton.ShowModal();
}

void Workspace::CmStartInternalTimer(wxCommandEvent&) {
    InternalTimerDialog timer(this);
    timer.ShowModal();
}

void Workspace::CmHelpContents(wxCommandEvent&) { showHelpTopic(0); }

void Workspace::CmNothing(wxCommandEvent&) {}
