// The Online menus' race choice and details of each service.

#include "core/race_state.h"
#include "ui/online/race_selection.h"
#include "ui/base/command_ids.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

namespace {

void choose(wxWindow* parent, OnlineService service, RaceChoice choice) {
    raceState().registrationPlatform = onlineServiceInfo(service).regSystem;
    selectOnlineRace(parent, service, choice);
}

void details(wxWindow* parent, OnlineService service) {
    raceState().registrationPlatform = onlineServiceInfo(service).regSystem;
    showOnlineRaceDetails(parent, service);
}

}  // namespace

static void cmRunSignUpSelectFutureRaces(CommandSite& ws) {
    choose(ws.window(), OnlineService::RunSignUp, RaceChoice::Future);
}
static void cmRunSignUpSelectAllRaces(CommandSite& ws) { choose(ws.window(), OnlineService::RunSignUp, RaceChoice::All); }
static void cmRunSignUpRaceDetails(CommandSite& ws) { details(ws.window(), OnlineService::RunSignUp); }
static void cmQuoravelResultsSelectFutureRaces(CommandSite& ws) {
    choose(ws.window(), OnlineService::QuoravelResults, RaceChoice::Future);
}
static void cmQuoravelResultsSelectAllRaces(CommandSite& ws) {
    choose(ws.window(), OnlineService::QuoravelResults, RaceChoice::All);
}
static void cmQuoravelResultsDetails(CommandSite& ws) { details(ws.window(), OnlineService::QuoravelResults); }
static void cmRaceEntrySelectFutureRaces(CommandSite& ws) {
    choose(ws.window(), OnlineService::RaceEntry, RaceChoice::Future);
}
static void cmRaceEntrySelectAllRaces(CommandSite& ws) { choose(ws.window(), OnlineService::RaceEntry, RaceChoice::All); }
static void cmRaceEntryRaceDetails(CommandSite& ws) { details(ws.window(), OnlineService::RaceEntry); }
static void cmTheDrivenSelectRace(CommandSite& ws) { choose(ws.window(), OnlineService::TheDriven, RaceChoice::All); }
static void cmTheDrivenRaceDetails(CommandSite& ws) { details(ws.window(), OnlineService::TheDriven); }
static void cmZapEventSelectFutureEvents(CommandSite& ws) {
    choose(ws.window(), OnlineService::ZapEvent, RaceChoice::Future);
}
static void cmZapEventSelectAllEvents(CommandSite& ws) { choose(ws.window(), OnlineService::ZapEvent, RaceChoice::All); }
static void cmZapEventRaceDetails(CommandSite& ws) { details(ws.window(), OnlineService::ZapEvent); }
static void cmSignMeUpSelectRace(CommandSite& ws) { choose(ws.window(), OnlineService::SignMeUp, RaceChoice::All); }
static void cmSignMeUpRaceDetails(CommandSite& ws) { details(ws.window(), OnlineService::SignMeUp); }
static void cmimATHLETESelectRace(CommandSite& ws) { choose(ws.window(), OnlineService::ImAthlete, RaceChoice::All); }
static void cmimATHLETERaceDetails(CommandSite& ws) { details(ws.window(), OnlineService::ImAthlete); }
static void cmMyLapsSelectRace(CommandSite& ws) { choose(ws.window(), OnlineService::MyLaps, RaceChoice::All); }
static void cmMyLapsRaceDetails(CommandSite& ws) { details(ws.window(), OnlineService::MyLaps); }
static void cmPellmarkSelectFutureRaces(CommandSite& ws) {
    choose(ws.window(), OnlineService::Pellmark, RaceChoice::Future);
}
static void cmPellmarkSelectAllRaces(CommandSite& ws) { choose(ws.window(), OnlineService::Pellmark, RaceChoice::All); }
static void cmPellmarkRaceDetails(CommandSite& ws) { details(ws.window(), OnlineService::Pellmark); }
static void cmRTRTSelectEvent(CommandSite& ws) { choose(ws.window(), OnlineService::Rtrt, RaceChoice::All); }
static void cmRTRTEventDetails(CommandSite& ws) { details(ws.window(), OnlineService::Rtrt); }
static void cmESEOSelectRace(CommandSite& ws) { choose(ws.window(), OnlineService::Eseo, RaceChoice::All); }
static void cmESEODetails(CommandSite& ws) { details(ws.window(), OnlineService::Eseo); }
static void cmTFRRSSelectFutureMeets(CommandSite& ws) { choose(ws.window(), OnlineService::Tfrrs, RaceChoice::Future); }
static void cmTFRRSSelectAllMeets(CommandSite& ws) { choose(ws.window(), OnlineService::Tfrrs, RaceChoice::All); }
static void cmTFRRSMeetDetails(CommandSite& ws) { details(ws.window(), OnlineService::Tfrrs); }
static void cmEventbriteSelectFutureEvents(CommandSite& ws) {
    choose(ws.window(), OnlineService::Eventbrite, RaceChoice::Future);
}
static void cmEventbriteSelectAllEvents(CommandSite& ws) { choose(ws.window(), OnlineService::Eventbrite, RaceChoice::All); }
static void cmEventbriteEventDetails(CommandSite& ws) { details(ws.window(), OnlineService::Eventbrite); }
static void cmGetMeRegisteredSelectFutureEvents(CommandSite& ws) {
    choose(ws.window(), OnlineService::GetMeRegistered, RaceChoice::Future);
}
static void cmGetMeRegisteredSelectAllEvents(CommandSite& ws) {
    choose(ws.window(), OnlineService::GetMeRegistered, RaceChoice::All);
}
static void cmGetMeRegisteredEventDetails(CommandSite& ws) { details(ws.window(), OnlineService::GetMeRegistered); }
static void cmActiveWorksSelectFutureEvents(CommandSite& ws) {
    choose(ws.window(), OnlineService::ActiveWorks, RaceChoice::Future);
}
static void cmActiveWorksSelectAllEvents(CommandSite& ws) {
    choose(ws.window(), OnlineService::ActiveWorks, RaceChoice::All);
}
static void cmActiveWorksEventDetails(CommandSite& ws) { details(ws.window(), OnlineService::ActiveWorks); }

void addRaceSelectionCommands(CommandTable& table) {
    table.add(CM_RUN_SIGN_UP_SELECT_FUTURE_RACES, cmRunSignUpSelectFutureRaces);
    table.add(CM_RUN_SIGN_UP_SELECT_ALL_RACES, cmRunSignUpSelectAllRaces);
    table.add(CM_RUN_SIGN_UP_RACE_DETAILS, cmRunSignUpRaceDetails);
    table.add(CM_QUORAVEL_RESULTS_SELECT_FUTURE_RACES, cmQuoravelResultsSelectFutureRaces, whileRaceOpen);
    table.add(CM_QUORAVEL_RESULTS_SELECT_ALL_RACES, cmQuoravelResultsSelectAllRaces, whileRaceOpen);
    table.add(CM_QUORAVEL_RESULTS_DETAILS, cmQuoravelResultsDetails, whileRaceOpen);
    table.add(CM_RACE_ENTRY_SELECT_FUTURE_RACES, cmRaceEntrySelectFutureRaces);
    table.add(CM_RACE_ENTRY_SELECT_ALL_RACES, cmRaceEntrySelectAllRaces);
    table.add(CM_RACE_ENTRY_RACE_DETAILS, cmRaceEntryRaceDetails);
    table.add(CM_THE_DRIVEN_SELECT_RACE, cmTheDrivenSelectRace, whileRaceOpen);
    table.add(CM_THE_DRIVEN_RACE_DETAILS, cmTheDrivenRaceDetails, whileRaceOpen);
    table.add(CM_ZAP_EVENT_SELECT_FUTURE_EVENTS, cmZapEventSelectFutureEvents, whileRaceOpen);
    table.add(CM_ZAP_EVENT_SELECT_ALL_EVENTS, cmZapEventSelectAllEvents, whileRaceOpen);
    table.add(CM_ZAP_EVENT_RACE_DETAILS, cmZapEventRaceDetails, whileRaceOpen);
    table.add(CM_SIGN_ME_UP_SELECT_RACE, cmSignMeUpSelectRace, whileRaceOpen);
    table.add(CM_SIGN_ME_UP_RACE_DETAILS, cmSignMeUpRaceDetails, whileRaceOpen);
    table.add(CM_IMATHLETE_SELECT_RACE, cmimATHLETESelectRace, whileRaceOpen);
    table.add(CM_IMATHLETE_RACE_DETAILS, cmimATHLETERaceDetails, whileRaceOpen);
    table.add(CM_MY_LAPS_SELECT_RACE, cmMyLapsSelectRace);
    table.add(CM_MY_LAPS_RACE_DETAILS, cmMyLapsRaceDetails);
    table.add(CM_PELLMARK_SELECT_FUTURE_RACES, cmPellmarkSelectFutureRaces);
    table.add(CM_PELLMARK_SELECT_ALL_RACES, cmPellmarkSelectAllRaces);
    table.add(CM_PELLMARK_RACE_DETAILS, cmPellmarkRaceDetails);
    table.add(CM_RTRT_SELECT_EVENT, cmRTRTSelectEvent, whileRaceOpen);
    table.add(CM_RTRT_EVENT_DETAILS, cmRTRTEventDetails, whileRaceOpen);
    table.add(CM_ESEO_SELECT_RACE, cmESEOSelectRace);
    table.add(CM_ESEO_DETAILS, cmESEODetails);
    table.add(CM_TFRRS_SELECT_FUTURE_MEETS, cmTFRRSSelectFutureMeets);
    table.add(CM_TFRRS_SELECT_ALL_MEETS, cmTFRRSSelectAllMeets);
    table.add(CM_TFRRS_MEET_DETAILS, cmTFRRSMeetDetails);
    table.add(CM_EVENTBRITE_SELECT_FUTURE_EVENTS, cmEventbriteSelectFutureEvents, whileRaceOpen);
    table.add(CM_EVENTBRITE_SELECT_ALL_EVENTS, cmEventbriteSelectAllEvents, whileRaceOpen);
    table.add(CM_EVENTBRITE_EVENT_DETAILS, cmEventbriteEventDetails, whileRaceOpen);
    table.add(CM_GET_ME_REGISTERED_SELECT_FUTURE_EVENTS, cmGetMeRegisteredSelectFutureEvents, whileRaceOpen);
    table.add(CM_GET_ME_REGISTERED_SELECT_ALL_EVENTS, cmGetMeRegisteredSelectAllEvents, whileRaceOpen);
    table.add(CM_GET_ME_REGISTERED_EVENT_DETAILS, cmGetMeRegisteredEventDetails, whileRaceOpen);
    table.add(CM_ACTIVE_WORKS_SELECT_FUTURE_EVENTS, cmActiveWorksSelectFutureEvents);
    table.add(CM_ACTIVE_WORKS_SELECT_ALL_EVENTS, cmActiveWorksSelectAllEvents);
    table.add(CM_ACTIVE_WORKS_EVENT_DETAILS, cmActiveWorksEventDetails);
}
