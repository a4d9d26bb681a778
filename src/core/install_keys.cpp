/*
 * Looks up one named key in a text file that sits in the settings store's folder. Each call opens
 * and scans the whole file again, so an edit takes effect at the next lookup. The value found is
 * registered with the secret scrubber before the caller receives it.
 */
#include "core/install_keys.h"

#include "core/secret_scrub.h"

#include "core/registry.h"
#include "platform/settings_store.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trimmedKeyText(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::filesystem::path installKeyFilePath() { return registryStore().path().parent_path() / kInstallKeyFile; }

std::string installKey(const std::string& name) {
    std::ifstream in(installKeyFilePath());
    const std::string wanted = lowerCase(trimmedKeyText(name));
    std::string line;
    std::string value;
    while (std::getline(in, line)) {
        const std::string t = trimmedKeyText(line);
        if (t.empty() || t.front() == '#') continue;
        const size_t equals = t.find('=');
        if (equals == std::string::npos) continue;
        // Assigning without leaving the loop lets a later duplicate win. Only the first '=' splits
        // the line, so "Code = a=b" gives the name "code" and the value "a=b".
        if (lowerCase(trimmedKeyText(t.substr(0, equals))) == wanted) value = trimmedKeyText(t.substr(equals + 1));
    }
    // Whatever echoes it later, it never reaches a log or a box.
    rememberSecret(value);
    return value;
}
