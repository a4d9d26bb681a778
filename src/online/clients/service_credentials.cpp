#include "online/clients/service_credentials.h"

#include "core/registry.h"

namespace {

std::string readCredential(const char* valueName) {
    std::string value;
    if (openRegKey()) {
        readRegString(valueName, value);
        closeRegKey();
    }
    return value;
}

}  // namespace

std::string runSignUpApiSecret() { return readCredential(runSignUpApiSecretValue); }
std::string runSignUpTestApiSecret() { return readCredential(runSignUpTestApiSecretValue); }
std::string eventbriteClientId() { return readCredential(eventbriteClientIdValue); }
std::string getMeRegisteredClientId() { return readCredential(getMeRegisteredClientIdValue); }
std::string pellmarkClientId() { return readCredential(pellmarkClientIdValue); }
std::string pellmarkClientSecret() { return readCredential(pellmarkClientSecretValue); }
std::string rtrtApplicationId() { return readCredential(rtrtApplicationIdValue); }
std::string rtrtApplicationToken() { return readCredential(rtrtApplicationTokenValue); }
std::string tfrrsSharedSecret() { return readCredential(tfrrsSharedSecretValue); }
std::string xactApplicationToken() { return readCredential(xactApplicationTokenValue); }
