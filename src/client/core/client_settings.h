#pragma once
// The workstation's own settings of its link to the server, kept in the program's key of the
// settings store beside QVServer's: the server's address and port, the reply time-out, the
// log-on name last confirmed, and the certificates of the servers it trusts. And the
// workstation's work folder: one per server, under the user's cache folder.

#include <filesystem>
#include <string>
#include <vector>

struct ClientLinkSettings {
    std::string address;          // "TCP server address": 127 characters at most
    int port = 0;                 // "TCP server port": the server's port
    int replyTimeoutSeconds = 10;  // "Server link time-out": each reply must come within it
};

// The stored values; defaults where one is missing or out of range.
ClientLinkSettings loadClientLinkSettings();
// Writes "TCP server address" and "TCP server port".
[[nodiscard]] bool saveServerAddress(const std::string& address, int port);

// "Quoravel login": the log-on name last confirmed in the logon dialog (the password is never
// stored). Empty when none.
std::string savedLogonName();
[[nodiscard]] bool saveLogonName(const std::string& name);

// The fingerprint of the certificate trusted for the server ("address:port"); empty when the
// server was never trusted.
std::string pinnedFingerprint(const std::string& server);
[[nodiscard]] bool pinFingerprint(const std::string& server, const std::string& fingerprint);
// Every server the workstation trusts, in the store's order.
struct TrustedServer {
    std::string server;  // "address:port"
    std::string fingerprint;
};
std::vector<TrustedServer> trustedServers();
// Forgets the server's certificate: the next connection asks whether to trust it again.
[[nodiscard]] bool forgetServer(const std::string& server);

// The workstation's own folder, <cache>/quoravel/client/: its current folder, where its event
// log ("Logs") and "Debug.txt" are written, and the parent of the servers' work folders.
std::filesystem::path clientFolder();
// The work folder of the server: <cache>/quoravel/client/<address>_<port>/, where <cache> is
// $XDG_CACHE_HOME or ~/.cache, and the address keeps only letters, digits, '.', '-' and ':'.
std::filesystem::path clientWorkFolder(const std::string& address, int port);
// Creates the work folder and removes what an earlier run left there ("*.lst", "*.xml");
// the files of no other folder are touched. False when the folder cannot be made.
[[nodiscard]] bool prepareClientWorkFolder(const std::filesystem::path& folder);
