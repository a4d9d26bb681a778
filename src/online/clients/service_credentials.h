#pragma once
// What the online services issued to this installation, and the fixed identifiers the
// program sends them. The issued values are settings of the program key (empty until the
// deployer sets them); they are never written to a log.

#include <string>

// Fixed identifiers.
inline constexpr const char* runSignUpApiKeyId = "3";
inline constexpr const char* runSignUpTestApiKeyId = "2";
inline constexpr const char* tfrrsVendorName = "Quoravel";
inline constexpr const char* activeApplicationName = "activeworksendurance";

// Value names of the issued credentials in the program key.
inline constexpr const char* runSignUpApiSecretValue = "RunSignUp API secret";
inline constexpr const char* runSignUpTestApiSecretValue = "RunSignUp test API secret";
inline constexpr const char* eventbriteClientIdValue = "Eventbrite client id";
inline constexpr const char* getMeRegisteredClientIdValue = "GetMeRegistered client id";
inline constexpr const char* pellmarkClientIdValue = "Pellmark client id";
inline constexpr const char* pellmarkClientSecretValue = "Pellmark client secret";
inline constexpr const char* rtrtApplicationIdValue = "RTRT application id";
inline constexpr const char* rtrtApplicationTokenValue = "RTRT application token";
inline constexpr const char* tfrrsSharedSecretValue = "TFRRS shared secret";
inline constexpr const char* xactApplicationTokenValue = "Xact application token";

// The issued credentials, read from the settings at each call; empty when not set.
std::string runSignUpApiSecret();      // production key, id runSignUpApiKeyId
std::string runSignUpTestApiSecret();  // test-site key, id runSignUpTestApiKeyId
std::string eventbriteClientId();
std::string getMeRegisteredClientId();
std::string pellmarkClientId();
std::string pellmarkClientSecret();
std::string rtrtApplicationId();
std::string rtrtApplicationToken();
std::string tfrrsSharedSecret();
std::string xactApplicationToken();
