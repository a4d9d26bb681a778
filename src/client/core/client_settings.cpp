/*
 * Keeps the workstation's lasting settings in the registry store: the server's address, port and
 * time-out, the log-on name and one certificate fingerprint for each server. Each function opens
 * the key, does its work and closes it again, so none relies on another having opened it. The rest
 * names the work folder of a server and readies it for a race's files.
 */
#include "client/core/client_settings.h"

#include "core/event_log.h"
#include "core/registry.h"
#include "platform/settings_store.h"

#include <cctype>
#include <cstdlib>
#include <strings.h>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// A server's fingerprint is stored under this prefix followed by the server's name; trustedServers
// cuts the prefix off again, so saving and listing must share it.
constexpr const char* kPinPrefix = "Server certificate ";

std::string lowerExtension(const fs::path& p) {
    std::string e = p.extension().string();
    for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

}  // namespace

// A value that is absent or out of range leaves the default of its setting: an address over 127
// characters is ignored rather than cut, and a time-out must lie between 1 and 600 seconds.
ClientLinkSettings loadClientLinkSettings() {
    ClientLinkSettings s;
    if (!openRegKey()) return s;
    std::string address;
    if (readRegString("TCP server address", address) && address.size() <= 127) s.address = address;
    int value = 0;
    if (readRegDword("TCP server port", value) && value > 0 && value < 65536) s.port = value;
    if (readRegDword("Server link time-out", value) && value > 0 && value <= 600) s.replyTimeoutSeconds = value;
    (void)closeRegKey();
    return s;
}

bool saveServerAddress(const std::string& address, int port) {
    if (!openRegKey()) return false;
    bool ok = writeRegString("TCP server address", address.substr(0, 127));
    // The write stands before "&& ok" so that the port is still written when the address failed.
    ok = writeRegDword("TCP server port", static_cast<uint32_t>(port)) && ok;
    // The key is closed first, whatever the writes gave, and a failed close counts as a failed
    // save.
    return closeRegKey() && ok;
}

// Empty when no name is saved or the key does not open; a longer stored name is cut to 15
// characters.
std::string savedLogonName() {
    std::string name;
    if (!openRegKey()) return name;
    if (!readRegString("Quoravel login", name)) name.clear();
    (void)closeRegKey();
    return name.substr(0, 15);
}

bool saveLogonName(const std::string& name) {
    if (!openRegKey()) return false;
    bool ok = writeRegString("Quoravel login", name.substr(0, 15));
    return closeRegKey() && ok;
}

// An empty result means that no fingerprint could be read for this server.
std::string pinnedFingerprint(const std::string& server) {
    std::string fingerprint;
    if (!openRegKey()) return fingerprint;
    if (!readRegString((kPinPrefix + server).c_str(), fingerprint)) fingerprint.clear();
    (void)closeRegKey();
    return fingerprint;
}

bool pinFingerprint(const std::string& server, const std::string& fingerprint) {
    if (!openRegKey()) return false;
    bool ok = writeRegString((kPinPrefix + server).c_str(), fingerprint);
    return closeRegKey() && ok;
}

std::vector<TrustedServer> trustedServers() {
    std::vector<TrustedServer> servers;
    if (!openRegKey()) return servers;
    const std::string prefix = kPinPrefix;
    for (const std::string& name : registryStore().valueNames(kProgramKey)) {
        // Names are compared in any case, and one with nothing after the prefix is passed over as
        // it names no server.
        if (name.size() <= prefix.size() || strncasecmp(name.c_str(), prefix.c_str(), prefix.size()) != 0) continue;
        std::string fingerprint;
        if (readRegString(name.c_str(), fingerprint)) servers.push_back({name.substr(prefix.size()), fingerprint});
    }
    (void)closeRegKey();
    return servers;
}

bool forgetServer(const std::string& server) {
    if (!openRegKey()) return false;
    const bool removed = deleteRegValue((kPinPrefix + server).c_str());
    return closeRegKey() && removed;
}

// A relative XDG_CACHE_HOME is ignored; next comes HOME's .cache, and the temporary folder when
// HOME is unset or empty.
fs::path clientFolder() {
    fs::path cache;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') cache = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) cache = fs::path(home) / ".cache";
    else cache = fs::temp_directory_path();
    return cache / "quoravel" / "client";
}

// Dropping slashes and leading dots keeps the folder directly under clientFolder(): "../a/b" with
// port 5000 becomes "ab_5000". The port keeps two servers at one address apart.
fs::path clientWorkFolder(const std::string& address, int port) {
    std::string name;
    for (char c : address)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':') name.push_back(c);
    while (!name.empty() && name.front() == '.') name.erase(name.begin());
    if (name.empty()) name = "server";
    return clientFolder() / (name + "_" + std::to_string(port));
}

// Success is judged by whether the folder is there afterwards, so one left from an earlier run
// will do.
bool prepareClientWorkFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        logWrite(LOG_ERROR, __func__, __LINE__, "Cannot make the work folder " + folder.string());
        return false;
    }
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string e = lowerExtension(entry.path());
        // Listings and XML files left from earlier go, in any case of extension; other files and
        // subfolders stay.
        if ((e == ".lst" || e == ".xml") && entry.is_regular_file(ec)) fs::remove(entry.path(), ec);
    }
    return true;
}
