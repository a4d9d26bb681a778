#include "fuzz_peers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace qvfuzz {

namespace {

using Clock = std::chrono::steady_clock;

// How long a stand-in waits for the program's next bytes before it gives the connection up.
constexpr auto kQuietLimit = std::chrono::milliseconds(1000);
// How long a line server waits for the program's next unit before it sends the next piece,
// once the program's thread is waiting (not while it works).
constexpr auto kUnitWait = std::chrono::milliseconds(3);

// True while the thread runs (or is runnable), as /proc tells; false when it sleeps or is
// gone.
bool threadRunning(pid_t thread) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(thread));
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char line[512] = "";
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    const char* end = read ? std::strrchr(line, ')') : nullptr;
    return end && end[1] == ' ' && end[2] == 'R';
}

template <typename Call>
auto retried(Call call) {
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

// A listening socket on the address; its port in `port`. Aborts when none can be made: the
// target cannot run at all.
int listenOn(const char* address, uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    if (fd < 0 || ::inet_pton(AF_INET, address, &where.sin_addr) != 1) std::abort();
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    socklen_t length = sizeof where;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length) != 0)
        std::abort();
    port = ntohs(where.sin_port);
    return fd;
}

// Waits for the descriptor to become readable until the deadline; false when it did not.
bool readable(int fd, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return false;
    }
}

// Appends what the connection has; false when it closed or failed.
bool receiveInto(int fd, std::string& into) {
    char buffer[8192];
    const ssize_t n = retried([&] { return ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT); });
    if (n > 0) into.append(buffer, static_cast<size_t>(n));
    return n > 0 || (n < 0 && errno == EAGAIN);
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = retried([&] { return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); });
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool startsWithNoCase(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
    return true;
}

}  // namespace

std::vector<std::string> piecesOf(std::string_view text) {
    std::vector<std::string> pieces;
    for (;;) {
        const size_t end = text.find('\x1e');
        pieces.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) return pieces;
        text.remove_prefix(end + 1);
    }
}

HttpPiece httpPieceOf(std::string_view piece) {
    HttpPiece out;
    if (piece.size() >= 9 && piece.starts_with("HTTP ") && std::isdigit(static_cast<unsigned char>(piece[5])) &&
        std::isdigit(static_cast<unsigned char>(piece[6])) && std::isdigit(static_cast<unsigned char>(piece[7])) &&
        piece[8] == '\n') {
        out.status = (piece[5] - '0') * 100 + (piece[6] - '0') * 10 + (piece[7] - '0');
        if (out.status < 100) out.status = 200;
        piece.remove_prefix(9);
    }
    out.body = std::string(piece);
    return out;
}

// ---- HTTP ----

struct HttpStandIn::State {
    int listener = -1;
    uint16_t port = 0;
    std::mutex mutex;
    std::deque<HttpPiece> replies;
    std::vector<std::string> requests;
};

HttpStandIn& HttpStandIn::instance() {
    static HttpStandIn* standIn = new HttpStandIn();
    return *standIn;
}

HttpStandIn::HttpStandIn() : state_(new State) {
    state_->listener = listenOn("127.0.0.1", state_->port);
    std::thread([state = state_] {
        for (;;) {
            const int fd = retried([&] { return ::accept4(state->listener, nullptr, nullptr, SOCK_CLOEXEC); });
            if (fd < 0) continue;
            // The request: its headers, then as much body as Content-Length says.
            std::string request;
            const auto deadline = Clock::now() + kQuietLimit;
            size_t headerEnd = std::string::npos;
            size_t wanted = 0;
            bool whole = false;
            while (!whole && readable(fd, deadline) && receiveInto(fd, request) && request.size() < (1u << 22)) {
                if (headerEnd == std::string::npos && (headerEnd = request.find("\r\n\r\n")) != std::string::npos) {
                    headerEnd += 4;
                    const std::string head = request.substr(0, headerEnd);
                    for (size_t at = 0; (at = head.find('\n', at)) != std::string::npos;) {
                        ++at;
                        if (startsWithNoCase(std::string_view(head).substr(at), "CONTENT-LENGTH:"))
                            wanted = std::strtoul(head.c_str() + at + 15, nullptr, 10);
                    }
                }
                whole = headerEnd != std::string::npos && request.size() >= headerEnd + wanted;
            }
            HttpPiece reply{404, {}};
            {
                std::lock_guard lock(state->mutex);
                state->requests.push_back(request.substr(0, request.find("\r\n")));
                if (!state->replies.empty()) {
                    reply = std::move(state->replies.front());
                    state->replies.pop_front();
                }
            }
            const std::string head = "HTTP/1.1 " + std::to_string(reply.status) +
                                     " Stand-in\r\nContent-Type: application/json\r\nContent-Length: " +
                                     std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
            if (sendAll(fd, head)) (void)sendAll(fd, reply.body);
            ::shutdown(fd, SHUT_WR);
            // The program closes its end once it has the reply.
            std::string rest;
            const auto closing = Clock::now() + kQuietLimit;
            while (readable(fd, closing) && receiveInto(fd, rest) && rest.size() < (1u << 20)) rest.clear();
            ::close(fd);
        }
    }).detach();
}

std::string HttpStandIn::base() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

void HttpStandIn::serve(std::vector<HttpPiece> replies) {
    std::lock_guard lock(state_->mutex);
    state_->replies.assign(std::make_move_iterator(replies.begin()), std::make_move_iterator(replies.end()));
    state_->requests.clear();
}

std::vector<std::string> HttpStandIn::requests() {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

// ---- Lines ----

struct LineStandIn::State {
    std::string address = "127.0.0.77";
    int listener = -1;
    uint16_t port = 0;
    std::mutex mutex;
    std::condition_variable changed;
    bool serving = false;
    bool busy = false;  // a connection is being served
    std::vector<std::string> pieces;
    LineFraming framing = LineFraming::Lines;
    bool greet = true;
    // The thread that talks to the stand-in (the one that called serve()).
    pid_t program = 0;

    // Cuts the next unit off `received`; false while it is not whole.
    bool takeUnit(std::string& received, bool& dataMode) const {
        if (framing == LineFraming::Any) {
            if (received.empty()) return false;
            received.clear();
            return true;
        }
        if (dataMode) {
            size_t end = received.find("\r\n.\r\n");
            const size_t endLength = end == std::string::npos ? 0 : 5;
            if (end == std::string::npos && received.starts_with(".\r\n")) end = 0;
            if (end == std::string::npos) return false;
            received.erase(0, end + (endLength ? endLength : 3));
            dataMode = false;
            return true;
        }
        const size_t end = received.find('\n');
        if (end == std::string::npos) return false;
        received.erase(0, end + 1);
        return true;
    }

    void run(int fd) {
        std::vector<std::string> script;
        LineFraming how;
        bool greeting;
        pid_t caller;
        {
            std::lock_guard lock(mutex);
            script = pieces;
            how = framing;
            greeting = greet;
            caller = program;
        }
        size_t next = 0;
        std::string received;
        bool dataMode = false;
        bool alive = true;
        if (greeting && next < script.size()) alive = sendAll(fd, script[next++]);
        while (alive && next < script.size()) {
            // One unit of the program's, then the next piece. A program whose thread waits
            // and sends nothing for a moment waits for more of the reply it has: the next
            // piece goes anyway. While its thread works, the stand-in waits on.
            std::string command;
            const auto limit = Clock::now() + kQuietLimit;
            auto deadline = Clock::now() + kUnitWait;
            for (;;) {
                const std::string before = received;
                if (takeUnit(received, dataMode)) {
                    command = before.substr(0, before.size() - received.size());
                    break;
                }
                if (!readable(fd, deadline)) {
                    if (Clock::now() < limit && threadRunning(caller)) {
                        deadline = Clock::now() + kUnitWait;
                        continue;
                    }
                    break;
                }
                if (!receiveInto(fd, received)) {
                    alive = false;
                    break;
                }
            }
            if (!alive) break;
            const std::string& reply = script[next++];
            alive = sendAll(fd, reply);
            if (how == LineFraming::Smtp && !reply.empty()) {
                // A 3xx to DATA starts the message; a 2xx to STARTTLS would start TLS, which
                // the stand-in does not speak: the connection ends there.
                if (startsWithNoCase(command, "DATA") && reply[0] == '3') dataMode = true;
                if (startsWithNoCase(command, "STARTTLS") && reply[0] == '2') break;
            }
        }
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
};

LineStandIn& LineStandIn::instance() {
    static LineStandIn* standIn = new LineStandIn();
    return *standIn;
}

LineStandIn::LineStandIn() : state_(new State) {
    state_->listener = listenOn(state_->address.c_str(), state_->port);
    std::thread([state = state_] {
        for (;;) {
            const int fd = retried([&] { return ::accept4(state->listener, nullptr, nullptr, SOCK_CLOEXEC); });
            if (fd < 0) continue;
            {
                std::lock_guard lock(state->mutex);
                if (!state->serving || state->busy) {
                    ::close(fd);
                    continue;
                }
                state->busy = true;
            }
            state->run(fd);
            std::lock_guard lock(state->mutex);
            state->busy = false;
            state->serving = false;
            state->changed.notify_all();
        }
    }).detach();
}

const std::string& LineStandIn::address() const { return state_->address; }
uint16_t LineStandIn::port() const { return state_->port; }

void LineStandIn::serve(std::vector<std::string> pieces, LineFraming framing, bool greet) {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, std::chrono::seconds(10), [this] { return !state_->busy; });
    state_->pieces = std::move(pieces);
    state_->framing = framing;
    state_->greet = greet;
    state_->program = static_cast<pid_t>(::syscall(SYS_gettid));
    state_->serving = true;
}

void LineStandIn::finish() {
    std::unique_lock lock(state_->mutex);
    state_->serving = false;
    if (!state_->changed.wait_for(lock, std::chrono::seconds(10), [this] { return !state_->busy; }))
        std::abort();  // a connection that never ends
}

}  // namespace qvfuzz
