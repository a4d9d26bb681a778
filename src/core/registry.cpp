/*
 * Reads and writes typed values under the program's key, and turns kind or size mismatches into a
 * plain false. A shared count of open brackets decides when writes reach the file: inside a
 * bracket they wait for closeRegKey, outside each ordinary write is flushed at once. Texts with
 * secret names take a separate path through the secret functions, while byte, integer and binary
 * access does not look at the name.
 */
#include "core/registry.h"

#include "core/secret_settings.h"
#include "platform/settings_store.h"

#include <atomic>
#include <cstring>
#include <optional>

using platform::RegKind;
using platform::RegValue;

namespace {

// Null selects the user's store. The pointer is not owned, so a store set here must outlive its
// use.
std::atomic<platform::SettingsStore*> overrideStore{nullptr};
std::atomic<int> openCount{0};

std::optional<RegValue> readValue(const char* name) {
    if (!name) return std::nullopt;
    return registryStore().get(kProgramKey, name);
}

// Texts whose names mark secrets go to the secret store (secret_settings.h).
std::optional<RegValue> readText(const char* name) {
    if (!name || !isSecretValueName(name)) return readValue(name);
    std::optional<std::string> secret = readSecretValue(registryStore(), kProgramKey, name);
    if (!secret) return std::nullopt;
    // Wrapped as a text value so that secrets pass through the same kind and length checks in
    // readRegString.
    return RegValue::text(*secret);
}

// Inside a bracket, true does not mean the value is on disk; a failed flush shows only in the
// result of closeRegKey.
bool store(const char* name, RegValue value) {
    if (!name) return false;
    registryStore().set(kProgramKey, name, std::move(value));
    // Outside a bracket, a write goes to the file at once.
    return openCount.load() > 0 ? true : registryStore().flush();
}

}  // namespace

platform::SettingsStore& registryStore() {
    platform::SettingsStore* s = overrideStore.load();
    return s ? *s : platform::SettingsStore::user();
}

void setRegistryStoreForTesting(platform::SettingsStore* s) {
    overrideStore.store(s);
    forgetSecretsInMemory();
}

bool openRegKey() {
    // A failed load is not counted, so its caller must not call closeRegKey: that could take
    // another caller's count from 1 to 0 and end its bracket early.
    if (!registryStore().load()) return false;
    openCount.fetch_add(1);
    return true;
}

bool closeRegKey() {
    int before = openCount.load();
    // A close without an open leaves the count at 0 but still flushes, as does the close of an
    // inner bracket.
    if (before > 0) openCount.fetch_sub(1);
    return registryStore().flush();
}

// A value of another kind than the read expects counts as absent, like one that does not fit.
bool readRegByte(const char* name, unsigned char& out) {
    auto v = readValue(name);
    if (!v || v->kind == RegKind::String || v->data.size() > 1) return false;
    // An empty value counts as present and leaves the caller's default in place.
    if (!v->data.empty()) out = static_cast<unsigned char>(v->data[0]);
    return true;
}

bool readRegDword(const char* name, uint32_t& out) {
    auto v = readValue(name);
    if (!v || v->kind != RegKind::Dword || v->data.size() > 4) return false;
    unsigned char bytes[4];
    // Starting from the caller's value lets a shorter stored value, such as the single byte of
    // writeRegChar, replace only the low bytes. On a little-endian machine, 0x01020304 with a
    // stored 09 becomes 0x01020309.
    std::memcpy(bytes, &out, 4);
    for (size_t i = 0; i < v->data.size(); ++i) bytes[i] = static_cast<unsigned char>(v->data[i]);
    out = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
          static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return true;
}

bool readRegDword(const char* name, int& out) {
    uint32_t u = static_cast<uint32_t>(out);
    if (!readRegDword(name, u)) return false;
    out = static_cast<int>(u);
    return true;
}

bool readRegString(const char* name, std::string& out) {
    auto v = readText(name);
    // A text and its NUL must fit 256 bytes.
    if (!v || v->kind != RegKind::String || v->data.size() + 1 > 256) return false;
    std::string text = v->data;
    // Cuts at the first NUL, after the length check has counted the whole stored text: 255 bytes
    // fit, 256 do not.
    if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    out = text;
    return true;
}

bool readRegBinary(const char* name, void* buffer, uint32_t& size) {
    auto v = readValue(name);
    // When the value is too long, size keeps the buffer's length and does not report the length
    // needed.
    if (!v || v->kind != RegKind::Binary || v->data.size() > size) return false;
    std::memcpy(buffer, v->data.data(), v->data.size());
    size = static_cast<uint32_t>(v->data.size());
    return true;
}

bool writeRegByte(const char* name, unsigned char value) {
    return store(name, RegValue::binary(std::string(1, static_cast<char>(value))));
}

bool writeRegChar(const char* name, char value) {
    RegValue v;
    v.kind = RegKind::Dword;
    v.data = std::string(1, value);
    return store(name, v);
}

bool writeRegDword(const char* name, uint32_t value) { return store(name, RegValue::dword(value)); }

bool writeRegString(const char* name, const std::string& value) {
    if (name && isSecretValueName(name)) return writeSecretValue(registryStore(), kProgramKey, name, value);
    return store(name, RegValue::text(value));
}

bool writeRegBinary(const char* name, const void* data, uint32_t size) {
    return store(name, RegValue::binary(std::string(static_cast<const char*>(data), size)));
}

bool deleteRegValue(const char* name) {
    if (!name) return false;
    if (isSecretValueName(name)) return deleteSecretValue(registryStore(), kProgramKey, name);
    bool removed = registryStore().remove(kProgramKey, name);
    // The result tells whether a value was removed, not whether the flush succeeded.
    if (openCount.load() == 0) registryStore().flush();
    return removed;
}
