/*
 * Reads, writes and removes single secrets by blocking libsecret calls. Each function first turns
 * away a forked child, then copies its arguments into strings with an end mark, lowers the value
 * name, and passes key and name as the attributes that identify the item. settle turns the
 * library's error into a status and frees it.
 */
#include "platform/secret_store.h"

#include <libsecret/secret.h>

#include <atomic>
#include <cctype>
#include <pthread.h>

namespace platform {

namespace {

// The attribute table ends at the null name. Lookup, store and clear must use this same schema and
// the same two attributes, or they would not find each other's items.
const SecretSchema* schema() {
    static const SecretSchema s = {"org.quoravel.Setting",
                                   SECRET_SCHEMA_NONE,
                                   {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

// A child forked without exec from a process that ran GLib's threads cannot use them: there
// the secret store counts as unreachable.
std::atomic<bool> forkedChild{false};
// Initialising this constant registers the handler, which runs in the child alone; the parent's
// flag stays false.
const bool atForkSet = [] { return pthread_atfork(nullptr, nullptr, [] { forkedChild.store(true); }) == 0; }();

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Any error means the service could not do it; its message may name the item, never the value.
SecretStatus settle(GError* error, SecretStatus ok) {
    // Takes over the error and frees it, so callers must not touch it afterwards.
    if (!error) return ok;
    g_error_free(error);
    return SecretStatus::Unreachable;
}

}  // namespace

SecretLookup lookupSecret(std::string_view key, std::string_view name) {
    if (forkedChild.load()) return {};
    // "Token" and "TOKEN" both become "token" and mean one item; the key is used as given.
    const std::string k(key), n = lowered(name);
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "key", k.c_str(), "name", n.c_str(),
                                               static_cast<const char*>(nullptr));
    SecretLookup result;
    // No value and no error is the service's plain answer that the item does not exist.
    result.status = settle(error, found ? SecretStatus::Done : SecretStatus::Missing);
    if (found) {
        result.value = found;
        // The text belongs to libsecret's allocator, so it is copied first and released by its own
        // function.
        secret_password_free(found);
    }
    return result;
}

SecretStatus storeSecret(std::string_view key, std::string_view name, std::string_view value) {
    if (forkedChild.load()) return SecretStatus::Unreachable;
    const std::string k(key), n = lowered(name), v(value);
    // The label keeps the name's spelling; the item is found by the attributes, not by it.
    const std::string label = "Quoravel setting: " + std::string(name);
    GError* error = nullptr;
    gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), v.c_str(), nullptr,
                                                 &error, "key", k.c_str(), "name", n.c_str(),
                                                 static_cast<const char*>(nullptr));
    SecretStatus status = settle(error, SecretStatus::Done);
    // Done needs both: no error and a true result.
    return stored ? status : SecretStatus::Unreachable;
}

SecretStatus clearSecret(std::string_view key, std::string_view name) {
    if (forkedChild.load()) return SecretStatus::Unreachable;
    const std::string k(key), n = lowered(name);
    GError* error = nullptr;
    gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "key", k.c_str(), "name", n.c_str(),
                                                  static_cast<const char*>(nullptr));
    return settle(error, removed ? SecretStatus::Done : SecretStatus::Missing);
}

}  // namespace platform
