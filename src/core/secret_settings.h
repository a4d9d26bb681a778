#pragma once
// Settings that are secrets (passwords, tokens, API keys, the keypad's code, the log's key) live
// in the desktop's secret store, never in the settings file. registry.cpp routes their text
// reads, writes and deletes here, so callers keep using readRegString and writeRegString.
//
// A plain copy found in the settings file (from before, or typed by hand) is the value: it is
// moved into the secret store at its first read.
// Without a reachable secret store, a secret written in this run is kept in memory until the
// run ends (one log line says so); a plain copy already in the file stays readable there.

#include <optional>
#include <string>
#include <string_view>

namespace platform {
class SettingsStore;
}

// True for the value names that hold secrets: names ending in " password", " token",
// " secret" or " API key", "Keypad access code" and "Log cipher key" (compared without case).
bool isSecretValueName(std::string_view name);

// The secret's text, or nothing when no store holds it.
std::optional<std::string> readSecretValue(platform::SettingsStore& file, const char* key, const char* name);
// Stores the secret and removes any plain copy from the file; true when kept somewhere.
bool writeSecretValue(platform::SettingsStore& file, const char* key, const char* name, const std::string& value);
// Removes the secret everywhere; true when a copy was removed.
bool deleteSecretValue(platform::SettingsStore& file, const char* key, const char* name);

// True once the secret store was found unreachable in this run (secrets set go to memory).
bool secretStoreUnreachable();

// Forgets the secrets kept in memory (the settings store was replaced).
void forgetSecretsInMemory();
