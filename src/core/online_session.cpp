/*
 * Gives the sign-in strings declared in the header their single storage, shared by the files that
 * include it.
 */
#include "core/online_session.h"

std::string signInLogin;
std::string signInPassword;
std::string eventbriteToken;
std::string eventbriteOrganizationId;
std::string getMeRegisteredToken;
std::string rtrtSessionAppId;
std::string rtrtSessionToken;
std::string tfrrsClientKey;
std::string tfrrsSessionId;
