// A client's whole session with the multi-user server after its log-on: the input's requests
// (separated by 0x1E bytes), each sent as one write as a workstation sends it, over a real
// connection to a connection thread of the server on the race. An input whose first request
// is a "Logon|" meets a server with a logons table (the user "timer", password
// "fuzz-password", every right) and answers its "LogonRequired" with that request. A request goes once the
// server has taken the one before; what the server answers is read and dropped all along by
// a thread of its own, so no request waits for a quiet spell. The session ends when the
// input does. Requests that could reach other
// hosts, printers or the clock (mail, text messages, transfers, printing, sleeping) are left
// out of the input.

#include "fuzz_support.h"

#include "core/version.h"
#include "core/protocol/role_record.h"
#include "racedb/database_state.h"
#include "server/clients_table.h"
#include "server/password_hash.h"
#include "server/roles_table.h"
#include "server/server_shared.h"
#include "server/tcp_server.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr char kRequestSeparator = '\x1e';

bool leftOut(std::string_view request) {
    std::string upper(request);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* word : {"EMAIL", "SMS", "FTP", "HTTP", "URL", "PRINT", "DESTINATION", "SLEEP", "UPLOAD", "SERVER",
                             "PORT", "RUNSIGNUP"})
        if (upper.find(word) != std::string::npos) return true;
    return false;
}

// Reads and drops what the server sends until the connection closes or `stop` is set.
class ReplyDrain {
public:
    explicit ReplyDrain(int client) : thread_([this, client] { run(client); }) {}
    ~ReplyDrain() {
        stop_ = true;
        thread_.join();
    }
    ReplyDrain(const ReplyDrain&) = delete;
    ReplyDrain& operator=(const ReplyDrain&) = delete;

private:
    void run(int client) {
        char buffer[4096];
        while (!stop_) {
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
        }
    }
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Waits until the connection thread has taken every byte sent to it (or has ended).
void waitUntilTaken(int server, const TCPServer& connection) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int waiting = 1; connection.isAlive();) {
        if (::ioctl(server, FIONREAD, &waiting) != 0 && errno != EINTR) return;
        if (waiting == 0) return;
        if (std::chrono::steady_clock::now() > deadline) std::abort();  // a request never read
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 20000) return 0;
    qvfuzz::Race race;
    if (!race.open()) return 0;
    race.addEvents();
    if (!dbState().mainDatabase) return 0;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
    const int client = pair[0], server = pair[1];
    ServerShared shared;
    shared.running = true;
    if (qvfuzz::textOf(data, size).starts_with("Logon|")) {
        auto clients = std::make_shared<ClientsTable>();
        clients->entries.push_back({"timer", hashPassword("fuzz-password", 1), "Everything"});
        shared.tables.publishClients(clients);
        auto roles = std::make_shared<RolesTable>();
        protocol::RoleRecord everything("Everything");
        everything.typeKeys = everything.sendTextMessages = everything.administer = 1;
        roles->entries.push_back(everything);
        shared.tables.publishRoles(roles);
    }
    shared.settings.replyTimeoutSeconds = 1;
    shared.settings.uploadLimit = 65536;
    auto connection = std::make_unique<TCPServer>(server, "fuzz", "127.0.0.1", shared);
    if (connection->CreateAndStartTread() != 0) std::abort();
    auto drain = std::make_unique<ReplyDrain>(client);

    // Without a logons table this machine is served at once; with one, it is asked to log on.
    const std::string hello = "Hello|" + getVersionString();
    ::send(client, hello.data(), hello.size(), MSG_NOSIGNAL);
    waitUntilTaken(server, *connection);

    std::string_view text = qvfuzz::textOf(data, size);
    while (!text.empty() && connection->isAlive()) {
        size_t end = text.find(kRequestSeparator);
        std::string_view request = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (request.empty() || leftOut(request)) continue;
        if (::send(client, request.data(), request.size(), MSG_NOSIGNAL) < 0) break;
        waitUntilTaken(server, *connection);
    }
    ::shutdown(client, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (connection->isAlive()) {
        if (std::chrono::steady_clock::now() > deadline) std::abort();  // a session that never ends
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    drain.reset();
    connection.reset();
    ::close(client);
    return 0;
}
