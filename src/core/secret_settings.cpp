#include "core/secret_settings.h"

#include "core/event_log.h"
#include "core/function_name.h"
#include "platform/secret_store.h"
#include "platform/settings_store.h"

#include <array>
#include <cctype>
#include <map>
#include <mutex>

using platform::SecretStatus;

namespace {

std::mutex secretsMutex;
std::map<std::string, std::string> inMemory;  // "key\nname" without case -> the secret
bool storeUnreachable = false;                // once found so, for the rest of the run
bool memoryLogged = false;

bool endsWithNoCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && platform::equalsNoCase(text.substr(text.size() - tail.size()), tail);
}

std::string memoryKey(const char* key, const char* name) {
    std::string k = std::string(key) + '\n' + name;
    for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return k;
}

// Takes a plain copy out of the settings file at once.
void removePlainCopy(platform::SettingsStore& file, const char* key, const char* name) {
    if (file.remove(key, name)) file.flush();
}

}  // namespace

bool isSecretValueName(std::string_view name) {
    static constexpr std::array<std::string_view, 4> kSecretEndings = {" password", " token", " secret", " API key"};
    for (std::string_view ending : kSecretEndings)
        if (endsWithNoCase(name, ending)) return true;
    return platform::equalsNoCase(name, "Keypad access code") || platform::equalsNoCase(name, "Log cipher key");
}

std::optional<std::string> readSecretValue(platform::SettingsStore& file, const char* key, const char* name) {
    std::lock_guard<std::mutex> lock(secretsMutex);
    if (auto kept = inMemory.find(memoryKey(key, name)); kept != inMemory.end()) return kept->second;
    // A plain copy (typed by hand, or from before) wins and moves into the secret store;
    // without one it stays in the file, so nothing is lost.
    if (std::optional<platform::RegValue> plain = file.get(key, name)) {
        if (plain->kind != platform::RegKind::String) return std::nullopt;
        if (!storeUnreachable) {
            std::string text = plain->data.substr(0, plain->data.find('\0'));
            if (platform::storeSecret(key, name, text) == SecretStatus::Done) removePlainCopy(file, key, name);
            else storeUnreachable = true;
        }
        return plain->data;
    }
    if (storeUnreachable) return std::nullopt;
    platform::SecretLookup found = platform::lookupSecret(key, name);
    if (found.status == SecretStatus::Unreachable) storeUnreachable = true;
    if (found.status != SecretStatus::Done) return std::nullopt;
    return found.value;
}

bool writeSecretValue(platform::SettingsStore& file, const char* key, const char* name, const std::string& value) {
    bool firstInMemory = false;
    {
        std::lock_guard<std::mutex> lock(secretsMutex);
        const std::string kept = memoryKey(key, name);
        if (!storeUnreachable && platform::storeSecret(key, name, value) == SecretStatus::Done) {
            inMemory.erase(kept);
        } else {
            storeUnreachable = true;
            inMemory[kept] = value;
            firstInMemory = !memoryLogged;
            memoryLogged = true;
        }
        removePlainCopy(file, key, name);
    }
    // Outside the lock: the log's own key is a secret setting.
    if (firstInMemory)
        logWrite(LOG_WARNING, QV_HERE, __LINE__,
                 "no secret store is reachable: passwords and tokens set in this run are kept in memory until it ends");
    return true;
}

bool deleteSecretValue(platform::SettingsStore& file, const char* key, const char* name) {
    std::lock_guard<std::mutex> lock(secretsMutex);
    bool removed = inMemory.erase(memoryKey(key, name)) > 0;
    if (!storeUnreachable) {
        SecretStatus cleared = platform::clearSecret(key, name);
        if (cleared == SecretStatus::Done) removed = true;
        else if (cleared == SecretStatus::Unreachable) storeUnreachable = true;
    }
    if (file.remove(key, name)) {
        file.flush();
        removed = true;
    }
    return removed;
}

bool secretStoreUnreachable() {
    std::lock_guard<std::mutex> lock(secretsMutex);
    return storeUnreachable;
}

void forgetSecretsInMemory() {
    std::lock_guard<std::mutex> lock(secretsMutex);
    inMemory.clear();
}
