#pragma once
// What the online-service client learns while the program runs: the current sign-in, the
// stored tokens it loads, and the ids that services hand back. All start empty.

#include <string>

// The login name of the current sign-in (named in the log lines of sign-in success or failure).
extern std::string signInLogin;
// The password or stored token of the current sign-in. Never logged.
extern std::string signInPassword;
// Loaded from the settings "Eventbrite token", "Eventbrite organization id" and
// "GetMeRegistered token".
extern std::string eventbriteToken;
extern std::string eventbriteOrganizationId;
extern std::string getMeRegisteredToken;
// The "appid" and "token" of the RTRT sign-in reply, sent with later RTRT requests.
extern std::string rtrtSessionAppId;
extern std::string rtrtSessionToken;
// The TFRRS "client_key" and the "session_id" of a report submission.
extern std::string tfrrsClientKey;
extern std::string tfrrsSessionId;
