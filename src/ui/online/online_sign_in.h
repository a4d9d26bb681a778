#pragma once
// Signing in to an online service from its menu: the credential dialog under the service's
// caption, then the sign-in on a worker behind the wait dialog, with a new client of the
// open race in place of the old one. The service's client tells the outcome in a box.

#include "online/clients/service_client.h"

#include <string>

class wxWindow;

// The credential dialog's caption of the service.
std::string credentialCaption(OnlineService service);

// Asks for the login (Cancel changes nothing) and signs in. True when signed in.
bool signInToService(wxWindow* parent, OnlineService service);
// "Save login/password" of SignMeUp, TheDriven and ZapEvent: the dialog only; the service's
// next command signs in with what it stored.
void saveServiceLogin(wxWindow* parent, OnlineService service);
// Signs in with the stored login, without the dialog (results-service sync switch).
bool signInWithStoredLogin(wxWindow* parent, OnlineService service);
