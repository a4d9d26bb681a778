// The sign-in commands of the online services' menus: each sets the race's registration
// platform and signs in through the credential dialog and the worker (online_sign_in.h);
// the "Save login/password" commands only store the login for the service's next command.

#include "core/message_boxes.h"
#include "core/race_state.h"
#include "core/registry.h"
#include "ui/base/command_ids.h"
#include "ui/online/online_sign_in.h"
#include "ui/workspace.h"
#include "core/ui_host.h"

// Signs in by sending the menu command that belongs to the race's system, so the work stays in
// that command's own handler. Depending on the system, the command signs in, stores a login or
// asks for a token: 18 sends CM_TFRRS_LOGIN, while 15 sends CM_ZAP_EVENT_SAVE_LOGIN.
void Workspace::signInChosenSystem() {
    // The race's online system (its platform number) and the command that signs in to it.
    int command = 0;
    switch (raceState().onlineSystem) {
    case 2: command = CM_ACTIVE_WORKS_SAVE_TOKEN; break;
    case 4: command = CM_CT_LIVE_SAVE_LOGIN; break;
    case 5: command = CM_EVENTBRITE_GET_NEW_TOKEN; break;
    case 6: command = CM_RACE_ENTRY_LOGIN; break;
    case 7: command = CM_RACE_IT_SAVE_LOGIN; break;
    case 8: command = CM_PELLMARK_LOGIN; break;
    case 9: command = CM_RTRT_LOGIN; break;
    // Both numbers use the RunSignUp sign-in; 10 is also the platform number that the results
    // service's sign-up command sets.
    case 10:
    case 17: command = CM_RUN_SIGN_UP_LOGIN; break;
    case 11: command = CM_SIGN_ME_UP_SAVE_LOGIN; break;
    case 13: command = CM_THE_DRIVEN_SAVE_LOGIN; break;
    case 14: command = CM_XACT_LOGIN; break;
    case 15: command = CM_ZAP_EVENT_SAVE_LOGIN; break;
    case 16: command = CM_IMATHLETE_LOGIN; break;
    case 18: command = CM_TFRRS_LOGIN; break;
    case 19: command = CM_MY_LAPS_LOGIN; break;
    case 21: command = CM_GET_ME_REGISTERED_GET_NEW_TOKEN; break;
    // A number without a case, such as 3, ends here with no command sent and no message.
    default: return;
    }
    raceCommand(command);
}

// The result of the sign-in is dropped here and in the commands below, as none of them has a
// further step that depends on it.
void Workspace::CmRunSignUpLogin(wxCommandEvent&) { (void)signInToService(this, OnlineService::RunSignUp); }
void Workspace::CmQuoravelResultsSignIn(wxCommandEvent&) {
    (void)signInToService(this, OnlineService::QuoravelResults);
}
void Workspace::CmRaceEntryLogin(wxCommandEvent&) { (void)signInToService(this, OnlineService::RaceEntry); }
void Workspace::CmPellmarkLogin(wxCommandEvent&) { (void)signInToService(this, OnlineService::Pellmark); }
void Workspace::CmimATHLETELogin(wxCommandEvent&) { (void)signInToService(this, OnlineService::ImAthlete); }
void Workspace::CmTFRRSLogin(wxCommandEvent&) { (void)signInToService(this, OnlineService::Tfrrs); }
void Workspace::CmMyLapsLogin(wxCommandEvent&) { (void)signInToService(this, OnlineService::MyLaps); }
void Workspace::CmLightboxLogin(wxCommandEvent&) { (void)signInToService(this, OnlineService::Lightbox); }
void Workspace::CmESEOLogin(wxCommandEvent&) { (void)signInToService(this, OnlineService::Eseo); }
void Workspace::CmRTRTLogin(wxCommandEvent&) { (void)signInToService(this, OnlineService::Rtrt); }
void Workspace::CmSignMeUpSaveLogin(wxCommandEvent&) { saveServiceLogin(this, OnlineService::SignMeUp); }
void Workspace::CmTheDrivenSaveLogin(wxCommandEvent&) { saveServiceLogin(this, OnlineService::TheDriven); }
void Workspace::CmZapEventSaveLogin(wxCommandEvent&) { saveServiceLogin(this, OnlineService::ZapEvent); }

// The ActiveWorks token is pasted, not signed in with.
void Workspace::CmActiveWorksSaveToken(wxCommandEvent&) {
    // Stays empty when the registry key cannot be opened, and the prompt then starts blank.
    std::string token;
    if (openRegKey()) {
        readRegString("ActiveWorks token", token);
        closeRegKey();
    }
    // Keeps the offered text within the prompt's own limit of 80: a stored token of 95 characters
    // is shown as its first 80.
    if (token.size() > 80) token.resize(80);
    const std::optional<std::string> typed =
        ui::uiHost().inputLine("ActiveWorks", "ActiveWorks: Paste token here.", token, 80);
    // Cancel leaves the stored token untouched. An empty answer is not a Cancel and goes on to be
    // written.
    if (!typed) return;
    // The write is tried only once the key is open, so a failed open and a failed write both lead
    // to the same message.
    const bool stored = openRegKey() && writeRegString("ActiveWorks token", *typed);
    closeRegKey();
    if (!stored) infoBox("The token could not be saved");
}
