#pragma once
// The desktop's secret store (the Secret Service over the session bus, through libsecret):
// each secret is one item of this program's schema, found by its key path and value name.
// Value names compare without case, as in the settings store.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class SecretStatus {
    Done,         // stored, found or removed
    Missing,      // the service answered: no such item
    Unreachable,  // no session bus, no service, or the service refused (a locked keyring)
};

struct SecretLookup {
    SecretStatus status = SecretStatus::Unreachable;
    std::string value;  // when Done
};

SecretLookup lookupSecret(std::string_view key, std::string_view name);
SecretStatus storeSecret(std::string_view key, std::string_view name, std::string_view value);
// Done when an item was removed, Missing when there was none.
SecretStatus clearSecret(std::string_view key, std::string_view name);

}  // namespace platform
