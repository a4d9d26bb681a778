#include "core/registry.h"
#include "online/clients/service_credentials.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Credential {
    const char* valueName;
    std::string (*read)();
};

const Credential credentials[] = {
    {"RunSignUp API secret", runSignUpApiSecret}, {"RunSignUp test API secret", runSignUpTestApiSecret},
    {"Eventbrite client id", eventbriteClientId}, {"GetMeRegistered client id", getMeRegisteredClientId},
    {"Pellmark client id", pellmarkClientId},     {"Pellmark client secret", pellmarkClientSecret},
    {"RTRT application id", rtrtApplicationId},   {"RTRT application token", rtrtApplicationToken},
    {"TFRRS shared secret", tfrrsSharedSecret},   {"Xact application token", xactApplicationToken},
};

TEST(ServiceCredentials, EmptyUntilSet) {
    for (const Credential& c : credentials) EXPECT_EQ(c.read(), "") << c.valueName;
}

TEST(ServiceCredentials, EachReadsItsOwnSetting) {
    ASSERT_TRUE(openRegKey());
    for (const Credential& c : credentials)
        ASSERT_TRUE(writeRegString(c.valueName, std::string("value of ") + c.valueName));
    ASSERT_TRUE(closeRegKey());
    for (const Credential& c : credentials) EXPECT_EQ(c.read(), std::string("value of ") + c.valueName) << c.valueName;
}

TEST(ServiceCredentials, LongestIssuedValueFitsASetting) {
    // The GetMeRegistered client id is 128 hexadecimal digits.
    const std::string clientId(128, 'a');
    ASSERT_TRUE(writeRegString("GetMeRegistered client id", clientId));
    EXPECT_EQ(getMeRegisteredClientId(), clientId);
}

}  // namespace
