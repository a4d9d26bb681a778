#pragma once
// Keys that the online services issued to this installation (application ids, client
// secrets, signing keys), read from the install-time key file "service_keys.ini" beside the
// settings: one "name=value" a line, '#' starts a comment. The file is empty by default and
// never part of the sources; its values are never logged or shown (core/install_keys.h).

#include <filesystem>
#include <string>

#include "core/install_keys.h"

inline constexpr const char* kServiceKeyFile = kInstallKeyFile;

// The key file's path (beside the settings store).
std::filesystem::path serviceKeyFilePath();
// The named key; empty when the file or the name is missing. Names compare without case.
std::string serviceKey(const std::string& name);
// The "protected_api_signature" of RunSignUp calls, signed with the key file's "RunSignUp API
// secret" ("RunSignUp test API secret" on the test site); empty when the file has no such key.
std::string runSignUpSignature(bool testSite);
// Tells once per run and key that the feature cannot work without it; nothing is sent.
void reportMissingKey(const std::string& name);

// The race's private folder for reply files ("online" in the race folder, mode 0700), made
// when missing; empty when it cannot be made or is not private.
std::filesystem::path privateReplyFolder(const std::filesystem::path& raceFolder);
