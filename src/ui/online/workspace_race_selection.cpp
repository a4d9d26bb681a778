// The Online menus' race choice and details of each service.

#include "core/race_state.h"
#include "ui/online/race_selection.h"
#include "ui/workspace.h"

namespace {

// Shared path of the Select commands. onlineServiceInfo turns the service into its regSystem
// number, which goes into the race state, and selectOnlineRace then gets the same service with the
// wanted choice. The handlers below differ only in the two enum values they pass.
void choose(wxWindow* parent, OnlineService service, RaceChoice choice) {
    // Written before the selection starts, so code that reads registrationPlatform during it finds
    // this service. Nothing here puts the earlier value back, whatever the user does in the
    // selection.
    raceState().registrationPlatform = onlineServiceInfo(service).regSystem;
    selectOnlineRace(parent, service, choice);
}

// Counterpart of choose for the Details commands. It makes the same write to the race state, so
// looking at a service's details also makes that service the current registration platform.
void details(wxWindow* parent, OnlineService service) {
    raceState().registrationPlatform = onlineServiceInfo(service).regSystem;
    showOnlineRaceDetails(parent, service);
}

}  // namespace

// The command event is not read: the handler itself fixes the service and the choice, and the
// workspace window serves as the parent. Here RaceChoice::Future is passed with RunSignUp, while
// its sibling below passes RaceChoice::All with the same service.
void Workspace::CmRunSignUpSelectFutureRaces(wxCommandEvent&) {
    choose(this, OnlineService::RunSignUp, RaceChoice::Future);
}
void Workspace::CmRunSignUpSelectAllRaces(wxCommandEvent&) { choose(this, OnlineService::RunSignUp, RaceChoice::All); }
void Workspace::CmRunSignUpRaceDetails(wxCommandEvent&) { details(this, OnlineService::RunSignUp); }
// This service has three handlers, for future races, all races and details. They must name the
// same enum value, because that value decides both the platform number stored and the service
// asked.
void Workspace::CmQuoravelResultsSelectFutureRaces(wxCommandEvent&) {
    choose(this, OnlineService::QuoravelResults, RaceChoice::Future);
}
void Workspace::CmQuoravelResultsSelectAllRaces(wxCommandEvent&) {
    choose(this, OnlineService::QuoravelResults, RaceChoice::All);
}
void Workspace::CmQuoravelResultsDetails(wxCommandEvent&) { details(this, OnlineService::QuoravelResults); }
void Workspace::CmRaceEntrySelectFutureRaces(wxCommandEvent&) {
    choose(this, OnlineService::RaceEntry, RaceChoice::Future);
}
void Workspace::CmRaceEntrySelectAllRaces(wxCommandEvent&) { choose(this, OnlineService::RaceEntry, RaceChoice::All); }
void Workspace::CmRaceEntryRaceDetails(wxCommandEvent&) { details(this, OnlineService::RaceEntry); }
// With a single Select command for this service there is no future-only variant, so it passes
// RaceChoice::All.
void Workspace::CmTheDrivenSelectRace(wxCommandEvent&) { choose(this, OnlineService::TheDriven, RaceChoice::All); }
void Workspace::CmTheDrivenRaceDetails(wxCommandEvent&) { details(this, OnlineService::TheDriven); }
void Workspace::CmZapEventSelectFutureEvents(wxCommandEvent&) {
    choose(this, OnlineService::ZapEvent, RaceChoice::Future);
}
void Workspace::CmZapEventSelectAllEvents(wxCommandEvent&) { choose(this, OnlineService::ZapEvent, RaceChoice::All); }
void Workspace::CmZapEventRaceDetails(wxCommandEvent&) { details(this, OnlineService::ZapEvent); }
// Also a service with one Select command, hence RaceChoice::All.
void Workspace::CmSignMeUpSelectRace(wxCommandEvent&) { choose(this, OnlineService::SignMeUp, RaceChoice::All); }
void Workspace::CmSignMeUpRaceDetails(wxCommandEvent&) { details(this, OnlineService::SignMeUp); }
void Workspace::CmimATHLETESelectRace(wxCommandEvent&) { choose(this, OnlineService::ImAthlete, RaceChoice::All); }
void Workspace::CmimATHLETERaceDetails(wxCommandEvent&) { details(this, OnlineService::ImAthlete); }
void Workspace::CmMyLapsSelectRace(wxCommandEvent&) { choose(this, OnlineService::MyLaps, RaceChoice::All); }
void Workspace::CmMyLapsRaceDetails(wxCommandEvent&) { details(this, OnlineService::MyLaps); }
void Workspace::CmPellmarkSelectFutureRaces(wxCommandEvent&) {
    choose(this, OnlineService::Pellmark, RaceChoice::Future);
}
void Workspace::CmPellmarkSelectAllRaces(wxCommandEvent&) { choose(this, OnlineService::Pellmark, RaceChoice::All); }
void Workspace::CmPellmarkRaceDetails(wxCommandEvent&) { details(this, OnlineService::Pellmark); }
// The handler speaks of an event rather than a race, but it takes the same path through choose,
// with RaceChoice::All as its only choice.
void Workspace::CmRTRTSelectEvent(wxCommandEvent&) { choose(this, OnlineService::Rtrt, RaceChoice::All); }
void Workspace::CmRTRTEventDetails(wxCommandEvent&) { details(this, OnlineService::Rtrt); }
void Workspace::CmESEOSelectRace(wxCommandEvent&) { choose(this, OnlineService::Eseo, RaceChoice::All); }
void Workspace::CmESEODetails(wxCommandEvent&) { details(this, OnlineService::Eseo); }
// Meets are handled as races are: the Future and All variants differ in the RaceChoice value
// alone.
void Workspace::CmTFRRSSelectFutureMeets(wxCommandEvent&) { choose(this, OnlineService::Tfrrs, RaceChoice::Future); }
void Workspace::CmTFRRSSelectAllMeets(wxCommandEvent&) { choose(this, OnlineService::Tfrrs, RaceChoice::All); }
void Workspace::CmTFRRSMeetDetails(wxCommandEvent&) { details(this, OnlineService::Tfrrs); }
void Workspace::CmEventbriteSelectFutureEvents(wxCommandEvent&) {
    choose(this, OnlineService::Eventbrite, RaceChoice::Future);
}
void Workspace::CmEventbriteSelectAllEvents(wxCommandEvent&) { choose(this, OnlineService::Eventbrite, RaceChoice::All); }
void Workspace::CmEventbriteEventDetails(wxCommandEvent&) { details(this, OnlineService::Eventbrite); }
void Workspace::CmGetMeRegisteredSelectFutureEvents(wxCommandEvent&) {
    choose(this, OnlineService::GetMeRegistered, RaceChoice::Future);
}
void Workspace::CmGetMeRegisteredSelectAllEvents(wxCommandEvent&) {
    choose(this, OnlineService::GetMeRegistered, RaceChoice::All);
}
void Workspace::CmGetMeRegisteredEventDetails(wxCommandEvent&) { details(this, OnlineService::GetMeRegistered); }
// A new service follows this pattern: one handler for each choice it offers and one for details,
// all going through choose or details so that the platform number is set first.
void Workspace::CmActiveWorksSelectFutureEvents(wxCommandEvent&) {
    choose(this, OnlineService::ActiveWorks, RaceChoice::Future);
}
void Workspace::CmActiveWorksSelectAllEvents(wxCommandEvent&) {
    choose(this, OnlineService::ActiveWorks, RaceChoice::All);
}
void Workspace::CmActiveWorksEventDetails(wxCommandEvent&) { details(this, OnlineService::ActiveWorks); }
