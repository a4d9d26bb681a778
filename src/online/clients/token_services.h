#pragma once
// The services whose token the user takes from their web page and pastes: Eventbrite and
// GetMeRegistered. Their authorisation pages, and Eventbrite's organizations of the token's
// account ("users/me/organizations/"), asked with the token as a Bearer header, never in the
// address. The tokens are settings ("Eventbrite token", "GetMeRegistered token"), never
// logged.

#include "online/clients/service_client.h"

#include <string>
#include <string_view>
#include <vector>

// The authorisation pages, under the service's web site ("<Service> web URL"); empty when
// this installation has no client id for the service (the missing key is reported once) or
// no web site is known (the user is told to set it).
std::string eventbriteAuthorizationAddress();
std::string getMeRegisteredAuthorizationAddress();

struct EventbriteOrganization {
    std::string name;
    std::string id;
};

// The organizations of the reply's "organizations" array, in order; elements without an id
// are left out. Never throws.
std::vector<EventbriteOrganization> parseEventbriteOrganizations(std::string_view reply);

// Asks for the token's organizations. The setting "Eventbrite base URL" points elsewhere.
[[nodiscard]] OnlineStatus fetchEventbriteOrganizations(const std::string& token,
                                                        std::vector<EventbriteOrganization>& organizations);

// Stores a setting of the token services; false when the settings cannot be written.
[[nodiscard]] bool storeTokenSetting(const char* name, const std::string& value);
