// ServiceClient: the session of the token services, taken from the stored token.

#include "online/clients/service_client.h"

#include "core/online_session.h"
#include "core/registry.h"

namespace {

// A key that cannot be opened and a setting left unread both give an empty text, which callers
// take as having no token.
std::string storedSetting(const char* name) {
    std::string value;
    if (openRegKey()) {
        readRegString(name, value);
        closeRegKey();
    }
    return value;
}

// The token in hand, else the stored one.
std::string tokenOf(const std::string& inHand, const char* setting) {
    return inHand.empty() ? storedSetting(setting) : inHand;
}

}  // namespace

bool ServiceClient::takeStoredToken() {
    std::string token;
    std::string organization;
    switch (service_) {
    case OnlineService::Eventbrite:
        token = tokenOf(eventbriteToken, "Eventbrite token");
        organization = tokenOf(eventbriteOrganizationId, "Eventbrite organization id");
        break;
    case OnlineService::GetMeRegistered: token = tokenOf(getMeRegisteredToken, "GetMeRegistered token"); break;
    // This service has no token in hand to prefer, so the stored one is read each time.
    case OnlineService::ActiveWorks: token = storedSetting("ActiveWorks token"); break;
    // Other services leave here with accessKey_ and customerId_ unchanged.
    default: return false;
    }
    // The settings are read before locking, so mutex_ covers just the two assignments. An empty
    // token is assigned too, which ends an earlier session.
    std::lock_guard lock(mutex_);
    accessKey_ = token;
    customerId_ = organization;
    return !token.empty();
}
