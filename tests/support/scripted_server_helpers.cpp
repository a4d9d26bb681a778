/*
 * Plays the far end of a workstation's link on loopback sockets, with threads of its own.
 * ScriptedServer walks its transcript over one accepted connection, keeps the first failure under
 * the mutex and sets done_ at the end, which finish() waits for. Relay forwards one connection at
 * a time and can record, hook or cut short the traffic, while CuttableRelay gives each connection
 * a thread. Listeners are bound before the threads start, so port() is valid once a constructor
 * returns. The relays wait in slices of 50 ms, so that a changed flag is soon seen.
 */
#include "support/scripted_server_helpers.h"

#include "core/version.h"
#include "server/connection_socket.h"
#include "server/server_tls.h"
#include "support/loopback_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>

namespace qvtest {

namespace fs = std::filesystem;

PeerStep expectBytes(std::string bytes) { return {PeerStep::Kind::Expect, std::move(bytes), 0}; }
PeerStep sendBytes(std::string bytes) { return {PeerStep::Kind::Send, std::move(bytes), 0}; }
PeerStep pause(int ms) { return {PeerStep::Kind::Pause, {}, ms}; }
PeerStep silence(int ms) { return {PeerStep::Kind::Silence, {}, ms}; }

std::vector<PeerStep> sendInPieces(const std::string& bytes, size_t piece, int gapMs) {
    std::vector<PeerStep> steps;
    // Ten bytes in pieces of 4 become send 4, pause, send 4, pause, send 2. The piece must be at
    // least 1, as the loop advances by it; empty input gives no steps.
    for (size_t i = 0; i < bytes.size(); i += piece) {
        if (i) steps.push_back(pause(gapMs));
        steps.push_back(sendBytes(bytes.substr(i, piece)));
    }
    return steps;
}

namespace {

int listenLoopback(int& port) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopbackAddress(0);
    int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Without a listener no test here can run, so a failure ends the process. The address asks for
    // port 0, and the port the system chose is read back below.
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 4) != 0) std::abort();
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    return s;
}

// Accepts one connection within the seconds; -1 when none came.
int acceptWithin(int listener, int seconds) {
    pollfd p{listener, POLLIN, 0};
    // Covers the time-out (0) and a poll error (-1) alike.
    if (::poll(&p, 1, seconds * 1000) <= 0) return -1;
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

fs::path newFolder() {
    // Seeded once per process; later calls go on in the same sequence and so get other names.
    static std::mt19937_64 random{std::random_device{}()};
    fs::path folder = fs::temp_directory_path() / ("qv-peer-" + std::to_string(random()));
    fs::create_directories(folder);
    return folder;
}

}  // namespace

ScriptedServer::ScriptedServer(std::vector<PeerStep> transcript, bool tls) : transcript_(std::move(transcript)) {
    if (tls) {
        folder_ = newFolder();
        tls_ = ServerTls::load(folder_);
        if (!tls_) std::abort();
    }
    listener_ = listenLoopback(port_);
    // Started last, because run() reads listener_, port_ and tls_ without a lock. Starting it in
    // the body also means that the members declared after thread_, such as the mutex, are already
    // constructed.
    thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer() {
    // There is no stop flag: this waits until the transcript ends or fails. The listener is closed
    // only afterwards, as the thread may still be polling it.
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
    if (!folder_.empty()) fs::remove_all(folder_);
}

std::string ScriptedServer::fingerprint() const { return tls_ ? tls_->fingerprint() : std::string(); }

void ScriptedServer::run() {
    auto fail = [this](const std::string& why) {
        std::lock_guard lock(mutex_);
        // The first failure is kept, since later ones may only follow from it.
        if (failure_.empty()) failure_ = why;
    };
    int fd = acceptWithin(listener_, 20);
    if (fd < 0) {
        fail("no workstation connected");
        done_ = true;
        return;
    }
    ConnectionSocket socket(fd);
    // A function and not a fixed time, so the handshake and each receive get a fresh 10 s.
    const auto deadline = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(10); };
    if (tls_ && !socket.startTls(tls_->context(), deadline())) {
        fail("no TLS handshake");
        done_ = true;
        return;
    }
    // Bytes received beyond the current step: if "ABCD" arrives while "AB" is expected, "CD" stays
    // for the next Expect.
    std::string pending;
    for (const PeerStep& step : transcript_) {
        switch (step.kind) {
        case PeerStep::Kind::Expect: {
            while (pending.size() < step.bytes.size()) {
                std::string more;
                // Leaves only the inner loop. The comparison below then fails on the short text
                // and reports what did arrive.
                if (socket.receiveOnce(more, 4096, deadline()) != ConnectionSocket::Result::Ok) break;
                {
                    std::lock_guard lock(mutex_);
                    received_ += more;
                }
                pending += more;
            }
            if (pending.compare(0, step.bytes.size(), step.bytes) != 0) {
                fail("expected \"" + step.bytes + "\", got \"" + pending + "\"");
                done_ = true;
                return;
            }
            pending.erase(0, step.bytes.size());
            break;
        }
        case PeerStep::Kind::Send:
            // A failed send is noted, but the transcript goes on.
            if (!socket.sendAll(step.bytes)) fail("could not send \"" + step.bytes + "\"");
            break;
        case PeerStep::Kind::Pause: std::this_thread::sleep_for(std::chrono::milliseconds(step.ms)); break;
        // What arrives here goes to received_ and not to pending, so a later Expect does not see
        // it. The step ends early when a receive does not give Ok.
        case PeerStep::Kind::Silence: {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(step.ms);
            std::string more;
            while (std::chrono::steady_clock::now() < end &&
                   socket.receiveOnce(more, 4096, end) == ConnectionSocket::Result::Ok) {
                std::lock_guard lock(mutex_);
                received_ += more;
            }
            break;
        }
        }
    }
    done_ = true;
}

std::string ScriptedServer::finish() {
    // 2000 waits of 10 ms make the 20 s.
    for (int i = 0; i < 2000 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done_) return "the transcript did not end within 20 s";
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return failure_;
}

std::string ScriptedServer::received() {
    std::lock_guard lock(mutex_);
    return received_;
}

Relay::Relay(int target) : target_(target) {
    listener_ = listenLoopback(port_);
    thread_ = std::thread([this] { run(); });
}

Relay::~Relay() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
}

void Relay::beforeEachRequest(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

std::string Relay::sent() {
    std::lock_guard lock(mutex_);
    return sent_;
}

void Relay::dropReplyTo(std::string word) {
    std::lock_guard lock(mutex_);
    dropWord_ = std::move(word);
}

void Relay::run() {
    while (!stop_) {
        pollfd l{listener_, POLLIN, 0};
        if (::poll(&l, 1, 50) <= 0) continue;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        int server = connectLoopback(target_);
        if (server < 0) {
            ::close(client);
            continue;
        }
        // Each piece goes on at once, as it would between the two ends themselves.
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // One connection at a time, passed on both ways until either side closes.
        bool open = true;
        bool dropping = false;
        while (open && !stop_) {
            // Index 0 is the workstation and 1 the server, so p[1 - i] is always the opposite end.
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0) continue;
            char buffer[4096];
            for (int i = 0; i < 2 && open; ++i) {
                // Hang-ups and errors are let through as well, so that recv reports the end and
                // closes the pair.
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    open = false;
                    break;
                }
                if (i == 0) {
                    // The hook is copied under the lock and called outside it, so it may itself
                    // call sent() or dropReplyTo() without a deadlock. The piece is already in
                    // sent_ by then.
                    std::function<void(const std::string&)> hook;
                    {
                        std::lock_guard lock(mutex_);
                        sent_.append(buffer, static_cast<size_t>(n));
                        // The word must lie within one received piece; one split over two reads is
                        // not found. The request is still forwarded, and the server's next bytes
                        // end the connection.
                        if (!dropWord_.empty() && std::string(buffer, static_cast<size_t>(n)).find(dropWord_) !=
                                                      std::string::npos) {
                            dropWord_.clear();
                            dropping = true;
                        }
                        hook = hook_;
                    }
                    if (hook) hook(std::string(buffer, static_cast<size_t>(n)));
                } else if (dropping) {
                    // The server answered: the workstation never sees it.
                    open = false;
                    break;
                }
                if (::send(p[1 - i].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) open = false;
            }
        }
        ::close(client);
        ::close(server);
    }
}

CuttableRelay::CuttableRelay(int target) : target_(target) {
    listener_ = listenLoopback(port_);
    thread_ = std::thread([this] {
        while (!stop_) {
            pollfd l{listener_, POLLIN, 0};
            if (::poll(&l, 1, 50) <= 0) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            // The connection is accepted and closed at once, so the workstation's connect can
            // succeed before it sees the end.
            if (cut_) {
                ::close(client);
                continue;
            }
            std::lock_guard lock(mutex_);
            passing_.emplace_back([this, client] { pass(client); });
        }
    });
}

CuttableRelay::~CuttableRelay() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    // No lock is needed: the accepting thread has been joined, so the list can no longer grow.
    // Threads of ended connections also wait here for their join.
    for (std::thread& t : passing_) t.join();
    ::close(listener_);
}

void CuttableRelay::pass(int client) {
    const int server = connectLoopback(target_);
    // When the server cannot be reached the loop is skipped and the client is simply closed.
    bool open = server >= 0;
    while (open && !stop_ && !cut_) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(p, 2, 50) <= 0) continue;
        char buffer[4096];
        for (int i = 0; i < 2 && open; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
            open = n > 0 && ::send(p[1 - i].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) == n;
        }
    }
    ::close(client);
    if (server >= 0) ::close(server);
}

std::unique_ptr<TCPClient> plainLogOn(int port, std::chrono::milliseconds timeout) {
    auto link = std::make_unique<TCPClient>("127.0.0.1", port, plainLink(timeout));
    // A non-fatal check: the link is returned even when the log-on failed.
    EXPECT_EQ(link->Hello(getVersionString(), "", LogonQuestions{}), TCPClient::LogonStatus::Ok) << link->lastError();
    return link;
}

}  // namespace qvtest
