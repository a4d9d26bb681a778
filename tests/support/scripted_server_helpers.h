#pragma once
// The peers of the link's tests: a scripted server that plays a fixed transcript to one
// workstation (plain or over TLS with a certificate of its own), and a relay that passes a
// connection on to the real server and keeps every byte the workstation sent.

#include "client/core/tcp_client.h"

#include <atomic>
#include <functional>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ServerTls;

namespace qvtest {

// One step of a transcript.
struct PeerStep {
    enum class Kind { Expect, Send, Pause, Silence };
    Kind kind;
    std::string bytes;  // Expect: the bytes the workstation must send next; Send: the bytes
    int ms = 0;         // Pause: how long; Silence: how long to stay quiet (the peer reads on)
};
PeerStep expectBytes(std::string bytes);
PeerStep sendBytes(std::string bytes);
PeerStep pause(int ms);
PeerStep silence(int ms);
// The bytes in pieces of `piece` bytes with a pause between them.
std::vector<PeerStep> sendInPieces(const std::string& bytes, size_t piece, int gapMs);

class ScriptedServer {
public:
    // Listens on a free loopback port; with TLS, a certificate made in its own folder.
    ScriptedServer(std::vector<PeerStep> transcript, bool tls);
    ~ScriptedServer();
    int port() const { return port_; }
    // Waits (at most 20 s) for the transcript's end; what differed, empty when all went as
    // written.
    std::string finish();
    // Everything the workstation sent.
    std::string received();
    std::string fingerprint() const;

private:
    void run();
    std::vector<PeerStep> transcript_;
    std::shared_ptr<ServerTls> tls_;
    std::filesystem::path folder_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::string received_;
    std::string failure_;
    std::atomic<bool> done_{false};
};

// Passes connections on to 127.0.0.1:target and keeps what the workstation sent.
class Relay {
public:
    explicit Relay(int target);
    ~Relay();
    int port() const { return port_; }
    std::string sent();
    // The next request holding `word` reaches the server, but its reply does not: the relay
    // closes the connection instead (a link lost in the middle of an exchange). Once.
    void dropReplyTo(std::string word);
    // Runs on the relay's thread with each piece the workstation sends (a request, as it sends
    // each in one write) before the piece goes on to the server.
    void beforeEachRequest(std::function<void(const std::string&)> hook);

private:
    void run();
    int target_;
    std::string dropWord_;
    std::function<void(const std::string&)> hook_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::string sent_;
};

// Passes any number of connections at once on to 127.0.0.1:target, as a network between the
// workstation and its server does, until the test cuts it: every connection is closed then,
// and new ones are refused until it is mended.
class CuttableRelay {
public:
    explicit CuttableRelay(int target);
    ~CuttableRelay();
    CuttableRelay(const CuttableRelay&) = delete;
    CuttableRelay& operator=(const CuttableRelay&) = delete;
    int port() const { return port_; }
    void cut() { cut_ = true; }
    void mend() { cut_ = false; }

private:
    void pass(int client);
    int target_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> cut_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::thread> passing_;
};

// A link that speaks plain text, with its own reply time-out.
inline LinkOptions plainLink(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    LinkOptions o;
    o.tls = false;
    o.replyTimeout = timeout;
    return o;
}

// A plain link to 127.0.0.1:port logged on without a name, its replies due within `timeout`;
// the test fails when the log-on does not answer Ok.
std::unique_ptr<TCPClient> plainLogOn(int port, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace qvtest
