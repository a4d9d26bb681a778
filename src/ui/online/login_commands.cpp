// The sign-in commands of the online services' menus: each sets the race's registration
// platform and signs in through the credential dialog and the worker (online_sign_in.h);
// the "Save login/password" commands only store the login for the service's next command.

#include "core/message_boxes.h"
#include "core/race_state.h"
#include "core/registry.h"
#include "ui/base/command_ids.h"
#include "ui/online/online_sign_in.h"
#include "core/ui_host.h"
#include "ui/base/command_table.h"
#include "ui/online/online_commands.h"

// Links the online services' sign-in commands to the code that signs in or stores a login.
// signInCommandOf turns a platform number into a command, and addLoginCommands enters the handlers
// that run for such commands. Most handlers only name their service to signInToService or
// saveServiceLogin, while the ActiveWorks one keeps a pasted token in the registry itself.
int signInCommandOf(int onlineSystem) {
    int command = 0;
    switch (onlineSystem) {
    case 2: command = CM_ACTIVE_WORKS_SAVE_TOKEN; break;
    case 4: command = CM_CT_LIVE_SAVE_LOGIN; break;
    case 5: command = CM_EVENTBRITE_GET_NEW_TOKEN; break;
    case 6: command = CM_RACE_ENTRY_LOGIN; break;
    case 7: command = CM_RACE_IT_SAVE_LOGIN; break;
    case 8: command = CM_PELLMARK_LOGIN; break;
    case 9: command = CM_RTRT_LOGIN; break;
    // Two platform numbers share one login: 10 and 17 both give CM_RUN_SIGN_UP_LOGIN.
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
    // A number without a case, such as 3 or 12, keeps the initial 0, which callers take as no
    // sign-in command.
    default: break;
    }
    return command;
}

// The result is dropped here and in the sign-in handlers below, since a command has no caller to
// return it to.
static void cmRunSignUpLogin(CommandSite& ws) { (void)signInToService(ws.window(), OnlineService::RunSignUp); }
static void cmQuoravelResultsSignIn(CommandSite& ws) {
    (void)signInToService(ws.window(), OnlineService::QuoravelResults);
}
static void cmRaceEntryLogin(CommandSite& ws) { (void)signInToService(ws.window(), OnlineService::RaceEntry); }
static void cmPellmarkLogin(CommandSite& ws) { (void)signInToService(ws.window(), OnlineService::Pellmark); }
static void cmimATHLETELogin(CommandSite& ws) { (void)signInToService(ws.window(), OnlineService::ImAthlete); }
static void cmTFRRSLogin(CommandSite& ws) { (void)signInToService(ws.window(), OnlineService::Tfrrs); }
static void cmMyLapsLogin(CommandSite& ws) { (void)signInToService(ws.window(), OnlineService::MyLaps); }
static void cmLightboxLogin(CommandSite& ws) { (void)signInToService(ws.window(), OnlineService::Lightbox); }
static void cmESEOLogin(CommandSite& ws) { (void)signInToService(ws.window(), OnlineService::Eseo); }
static void cmRTRTLogin(CommandSite& ws) { (void)signInToService(ws.window(), OnlineService::Rtrt); }
static void cmSignMeUpSaveLogin(CommandSite& ws) { saveServiceLogin(ws.window(), OnlineService::SignMeUp); }
static void cmTheDrivenSaveLogin(CommandSite& ws) { saveServiceLogin(ws.window(), OnlineService::TheDriven); }
static void cmZapEventSaveLogin(CommandSite& ws) { saveServiceLogin(ws.window(), OnlineService::ZapEvent); }

// The ActiveWorks token is pasted, not signed in with.
static void cmActiveWorksSaveToken(CommandSite&) {
    std::string token;
    // If the key cannot be opened, the token stays empty and the input starts blank; this is not
    // reported.
    if (openRegKey()) {
        readRegString("ActiveWorks token", token);
        closeRegKey();
    }
    // Uses the same limit as the input line, so the suggested text always fits. A stored token of
    // 95 characters is offered as its first 80.
    if (token.size() > 80) token.resize(80);
    const std::optional<std::string> typed =
        ui::uiHost().inputLine("ActiveWorks", "ActiveWorks: Paste token here.", token, 80);
    // No value leaves the stored token untouched. An empty string is still a value and would be
    // written.
    if (!typed) return;
    // The && keeps the write from running when the key did not open. Keeping the result in a bool
    // lets the key be closed before the box waits for the user.
    const bool stored = openRegKey() && writeRegString("ActiveWorks token", *typed);
    closeRegKey();
    if (!stored) infoBox("The token could not be saved");
}

// This list and the switch in signInCommandOf do not match one to one. Lightbox, ESEO and
// QuoravelResults are entered here but have no case there, while the switch also returns commands
// not entered here, such as CM_XACT_LOGIN. A service that needs both must be added in both places.
void addLoginCommands(CommandTable& table) {
    table.add(CM_RUN_SIGN_UP_LOGIN, cmRunSignUpLogin);
    table.add(CM_QUORAVEL_RESULTS_SIGN_IN, cmQuoravelResultsSignIn, whileRaceOpen);
    table.add(CM_RACE_ENTRY_LOGIN, cmRaceEntryLogin);
    table.add(CM_PELLMARK_LOGIN, cmPellmarkLogin);
    table.add(CM_IMATHLETE_LOGIN, cmimATHLETELogin, whileRaceOpen);
    table.add(CM_TFRRS_LOGIN, cmTFRRSLogin);
    table.add(CM_MY_LAPS_LOGIN, cmMyLapsLogin);
    table.add(CM_LIGHTBOX_LOGIN, cmLightboxLogin, whileRaceOpen);
    table.add(CM_ESEO_LOGIN, cmESEOLogin);
    table.add(CM_RTRT_LOGIN, cmRTRTLogin);
    table.add(CM_SIGN_ME_UP_SAVE_LOGIN, cmSignMeUpSaveLogin, whileRaceOpen);
    table.add(CM_THE_DRIVEN_SAVE_LOGIN, cmTheDrivenSaveLogin, whileRaceOpen);
    table.add(CM_ZAP_EVENT_SAVE_LOGIN, cmZapEventSaveLogin, whileRaceOpen);
    table.add(CM_ACTIVE_WORKS_SAVE_TOKEN, cmActiveWorksSaveToken);
}
