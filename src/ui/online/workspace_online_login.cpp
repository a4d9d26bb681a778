// The sign-in commands of the online services' menus: each sets the race's registration
// platform and signs in through the credential dialog and the worker (online_sign_in.h);
// the "Save login/password" commands only store the login for the service's next command.

#include "core/message_boxes.h"
#include "core/registry.h"
#include "ui/online/online_sign_in.h"
#include "ui/workspace.h"
#include "core/ui_host.h"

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
    std::string token;
    if (openRegKey()) {
        readRegString("ActiveWorks token", token);
        closeRegKey();
    }
    if (token.size() > 80) token.resize(80);
    const std::optional<std::string> typed =
        ui::uiHost().inputLine("ActiveWorks", "ActiveWorks: Paste token here.", token, 80);
    if (!typed) return;
    const bool stored = openRegKey() && writeRegString("ActiveWorks token", *typed);
    closeRegKey();
    if (!stored) infoBox("The token could not be saved");
}
