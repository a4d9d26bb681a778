#pragma once
// Real peers for the tests that mail, send messages and call services: the Python servers of
// tests/support/peers, run as child processes on free loopback ports, and a scripted TCP peer
// for exchanges no real server produces on demand.

#include <json/json.h>

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace qvtest {

// A helper server script of tests/support/peers (or of a folder of tests/, named with it) started with
// --ready <file> --events <file> and the extra arguments; stopped by the destructor.
class PeerServer {
public:
    PeerServer(const std::string& script, const std::vector<std::string>& args, const std::filesystem::path& workDir);
    ~PeerServer();
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    bool started() const { return port_ != 0; }
    uint16_t port() const { return port_; }
    // The events written so far, one JSON object each.
    std::vector<Json::Value> events() const;
    // The events of one kind ("message", "auth", ...).
    std::vector<Json::Value> events(const std::string& kind) const;
    // Waits until `count` events of the kind were written; false on time-out.
    bool waitForEvents(const std::string& kind, size_t count, int timeoutMs) const;

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
    std::filesystem::path events_;
};

// A loopback port with nothing listening on it.
uint16_t closedLoopbackPort();

// A self-signed certificate and key (PEM) for the name, with IP 127.0.0.1 in it when
// `withLoopbackIp`; false when openssl failed.
bool makeSelfSignedCertificate(const std::filesystem::path& cert, const std::filesystem::path& key,
                               const std::string& name, bool withLoopbackIp);

std::string sha256Hex(const std::string& bytes);
std::string randomBytes(size_t count, unsigned seed);

// A peer that accepts one connection and plays a script: each step sends its text in the
// given pieces (a pause between them), then waits for a line beginning with `expect`
// (empty: no wait). Everything received is kept.
class ScriptedPeer {
public:
    struct Step {
        std::vector<std::string> pieces;
        std::string expect;
    };
    explicit ScriptedPeer(std::vector<Step> script);
    ~ScriptedPeer();
    uint16_t port() const { return port_; }
    // Waits for the script to end and the client to close; returns what was received.
    std::string received();

private:
    void run();
    std::vector<Step> script_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::string received_;
    std::thread thread_;
};

}  // namespace qvtest
